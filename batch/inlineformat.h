// Turns pixbrook-batch's inline operations into an output format: the same operations, option
// sections and indices the format wizard and the processing editor write, so the engine runs it
// like any .pbf file and the main window can open it once it is saved.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "batch/inlinerecipe.h"
#include "outputformat/Outputformat.h"

class PXBPluginRegistry;

namespace pxb::batch {

// A --to word and the save function behind it.
struct InlineSaver {
  const char* word;
  const char* function;
  int32_t index;
  bool takesQuality;
};

// In the order --help lists them; the first one is the default.
std::span<const InlineSaver> InlineSavers();
// The saver of a --to word (any case), or nullptr.
const InlineSaver* FindInlineSaver(std::string_view word);
// The function behind each grayscale rule word of --grayscale (luminance, ..., red, green, blue).
std::span<const char* const> GrayscaleRules();
bool FindGrayscaleRule(std::string_view word, int32_t* algorithm, int32_t* channel);

// What the recipe needs from the machine, checked before any file is touched: the output folder
// (made when missing, refused when something else has its name), the watermark file, the place of
// --write-format and the plugin functions of its operations. "" or why not.
std::string CheckInlineRecipe(const InlineRecipe& recipe, const PXBPluginRegistry& registry);

// The brightness step's Black Level for a brightness (fraction of full scale) and a contrast
// factor that turns around mid-gray.
double InlineBlackLevel(double brightness, double factor);

// Builds the recipe's operations, output folder and settings into an empty format.
void BuildInlineFormat(const InlineRecipe& recipe, PXBOutputFormat* format);

// The format folder pixbrook-batch runs an inline format from: a private folder below $TMPDIR,
// or when that is not set below $XDG_RUNTIME_DIR or else /tmp, removed with everything in it
// when the run is over.
class TemporaryFormat {
 public:
  TemporaryFormat() = default;
  TemporaryFormat(const TemporaryFormat&) = delete;
  TemporaryFormat& operator=(const TemporaryFormat&) = delete;
  ~TemporaryFormat();

  // Saves the format there; "" or why it could not be.
  std::string Save(PXBOutputFormat& format);
  const std::string& Path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace pxb::batch
