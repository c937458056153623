#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/inifile.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/jpeg_codec.h"
#include "plugins/codecs/jpegfx/jpegfx_functions.h"
#include "plugins/stdfx/option_reader.h"

namespace jpegfx {
namespace {

using pxb::codecs::JpegEncodeOptions;

constexpr char kSection[] = "Save - JPEG";

// An option key outside its range; the reason names it.
constexpr int32_t kBadOption = 22;

// The reason when a key is refused, else "". Quality, restart interval and smoothing are clamped
// to what the encoder takes, as a number past either end plainly means that end; a negative
// interval or memory limit are refused.
std::string ReadOptions(const char* optionsFile, JpegEncodeOptions* options) {
  using pxb::options::OutOfRange;
  pxb::IniDocument file = pxb::IniFile(optionsFile).Snapshot();
  pxb::options::OptionReader reader(file, kSection);
  options->quality = reader.Integer("Quality", 50, 0, 100, OutOfRange::kClamp);
  options->grayscale = file.ReadBool(kSection, "Grayscale", false);
  options->optimized = file.ReadBool(kSection, "Optimized", false);
  options->progressive = file.ReadBool(kSection, "Progressive", false);
  // An unknown method name gives the exact int method: the picture is the same either way.
  options->dct = pxb::codecs::ParseDctMethod(file.ReadString(kSection, "DCT", "int"));
  // libjpeg takes at most 65535 rows between restart markers.
  options->restartRows =
      std::min(reader.Integer("Restart Rows", 0, 0, INT32_MAX, OutOfRange::kRefuse), 65535);
  options->smoothFactor = reader.Integer("Smooth Factor", 0, 0, 100, OutOfRange::kClamp);
  options->memoryMegabytes = reader.Integer("Memory", 0, 0, INT32_MAX, OutOfRange::kRefuse);
  return reader.Reason();
}

int32_t Run(void** values, const int32_t*, int32_t) {
  pxb::codecs::SaveCall call = pxb::codecs::SaveArguments(values);
  pxb::plugin::ReplacingFile file;
  JpegEncodeOptions options;
  std::string refused = ReadOptions(call.optionsFile, &options);
  if (!refused.empty() && call.image != nullptr && call.path[0] != '\0') {
    return pxb::plugin::Fail(call.image, kBadOption, refused.c_str());
  }
  int32_t result = pxb::codecs::BeginSave(call, ".jpg", "image/jpeg", &file);
  if (result != pxb::codecs::kOk) return result;
  std::string reason;
  result = pxb::codecs::EncodeJpeg(*call.image, options, file.Stream(), &reason);
  if (result != pxb::codecs::kOk) return pxb::codecs::FailSave(call.image, result, reason);
  return pxb::codecs::CommitSave(&file, call.image);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_SaveJpegDeclaration = pxb::codecs::SaverDeclaration(
    "Save - Save JPEG", "Save JPEG", "Saves an image as a JPEG file", "*.jpg;");

int32_t PXB_STDCALL Fnc_SaveJpeg(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_SaveJpegDeclaration, &Run, values, types, count);
}

}  // namespace jpegfx
