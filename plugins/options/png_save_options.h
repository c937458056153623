// "Save - PNG": how the PNG saver encodes.
#pragma once

#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

struct PngSaveOptions {
  static constexpr char kSection[] = "Save - PNG";
  // zlib's levels 0 (none) .. 9 (smallest); a level past either end plainly means that end.
  static constexpr RangeKey kCompressionLevel = {"Compression Level", 6, 0, 9, OutOfRange::kClamp};
  // 16 bits per sample instead of the channels' high bytes.
  static constexpr BoolKey kSixteenBit = {"16 Bit Output", false};
  // Adam7.
  static constexpr BoolKey kInterlaced = {"Interlaced", false};

  int32_t compressionLevel = kCompressionLevel.def;
  bool sixteenBit = kSixteenBit.def;
  bool interlaced = kInterlaced.def;

  bool operator==(const PngSaveOptions&) const = default;

  // Nothing is refused: "" always.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    compressionLevel = reader.Read(kCompressionLevel);
    sixteenBit = reader.Read(kSixteenBit);
    interlaced = reader.Read(kInterlaced);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kCompressionLevel, compressionLevel);
    writer.Write(kSixteenBit, sixteenBit);
    writer.Write(kInterlaced, interlaced);
    return writer.Written();
  }
};

}  // namespace pxb::options
