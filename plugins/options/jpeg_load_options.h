// "Load - JPEG": how the JPEG loader decodes.
#pragma once

#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

// libjpeg's discrete cosine transform: "int" exact, "fast" much faster and less accurate, "float"
// slightly more accurate than int. An unknown method is "int": the picture is the same either way.
// Both JPEG sections have it.
inline constexpr WordKey<3> kJpegDct = {"DCT", "int", {"int", "fast", "float"}};

struct JpegLoadOptions {
  static constexpr char kSection[] = "Load - JPEG";
  static constexpr const WordKey<3>& kDct = kJpegDct;

  std::string dct = kDct.def;

  bool operator==(const JpegLoadOptions&) const = default;

  // Nothing is refused: "" always.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    dct = reader.Read(kDct);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kDct, dct);
    return writer.Written();
  }
};

}  // namespace pxb::options
