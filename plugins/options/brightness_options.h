// "Process - Brightness": the offset and factor applied to every channel.
#pragma once

#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

// Outside their ranges the values make no picture anyone asked for (a negative factor turns
// everything black), so they are refused.
struct BrightnessOptions {
  static constexpr char kSection[] = "Process - Brightness";
  // An offset in full-scale units.
  static constexpr FloatKey kBlackLevel = {"Black Level", 0.0, -1.0, 1.0, OutOfRange::kRefuse};
  // The factor over 65535: the neutral value leaves every channel as it is.
  static constexpr FloatKey kPicture = {"Picture", 1.0 / 65535.0, 0.0, 1.0, OutOfRange::kRefuse};

  double blackLevel = kBlackLevel.def;
  double picture = kPicture.def;

  bool operator==(const BrightnessOptions&) const = default;

  // Why a key was refused, "" when none was.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    blackLevel = reader.Read(kBlackLevel);
    picture = reader.Read(kPicture);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kBlackLevel, blackLevel);
    writer.Write(kPicture, picture);
    return writer.Written();
  }
};

}  // namespace pxb::options
