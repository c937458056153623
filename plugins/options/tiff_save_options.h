// "Save - TIFF": how the TIFF saver encodes.
#pragma once

#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

struct TiffSaveOptions {
  static constexpr char kSection[] = "Save - TIFF";
  // An unknown method is LZW.
  static constexpr WordKey<3> kCompression = {"Compression", "lzw", {"none", "lzw", "deflate"}};
  // 16 bits per sample instead of the channels' high bytes.
  static constexpr BoolKey kSixteenBit = {"16 Bit Output", false};

  std::string compression = kCompression.def;
  bool sixteenBit = kSixteenBit.def;

  bool operator==(const TiffSaveOptions&) const = default;

  // Nothing is refused: "" always.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    compression = reader.Read(kCompression);
    sixteenBit = reader.Read(kSixteenBit);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kCompression, compression);
    writer.Write(kSixteenBit, sixteenBit);
    return writer.Written();
  }
};

}  // namespace pxb::options
