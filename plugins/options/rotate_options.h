// "Process - Rotate": the turn the rotate function makes, as an EXIF orientation code.
#pragma once

#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

struct RotateOptions {
  static constexpr char kSection[] = "Process - Rotate";
  // The picture's own orientation mark decides the turn, and the result is marked upright.
  static constexpr int32_t kAutomatic = -1;
  // 1 as is, 2 mirrored, 3 turned 180 degrees, 4 flipped, 5 transposed, 6 turned clockwise,
  // 7 turned counter-clockwise and mirrored, 8 turned counter-clockwise.
  static constexpr ChoiceKey<9> kDirection = {
      "Direction", kAutomatic, {kAutomatic, 1, 2, 3, 4, 5, 6, 7, 8}, "-1 (automatic), 1..8"};

  int32_t direction = kDirection.def;

  bool operator==(const RotateOptions&) const = default;

  // Why the key was refused, "" when it was not.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    direction = reader.Read(kDirection);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kDirection, direction);
    return writer.Written();
  }
};

}  // namespace pxb::options
