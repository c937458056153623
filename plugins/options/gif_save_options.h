// "Save - GIF": whether the GIF saver writes one file per picture or collects the pictures of a
// run into one animation. The host's output mode on the image, when it is there, decides instead.
#pragma once

#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

struct GifSaveOptions {
  static constexpr char kSection[] = "Save - GIF";
  static constexpr int32_t kOneFilePerPicture = 0;
  // Every picture into one file; any other number writes one file per picture.
  static constexpr int32_t kManyToOne = 1;
  static constexpr IntegerKey kOutputMode = {"OutputMode", kOneFilePerPicture};

  int32_t outputMode = kOutputMode.def;

  bool operator==(const GifSaveOptions&) const = default;

  // Nothing is refused: "" always.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    outputMode = reader.Read(kOutputMode);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kOutputMode, outputMode);
    return writer.Written();
  }
};

}  // namespace pxb::options
