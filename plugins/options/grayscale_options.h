// "Process - Grayscale": the rule that turns a pixel gray.
#pragma once

#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

struct GrayscaleOptions {
  static constexpr char kSection[] = "Process - Grayscale";
  // The one Algorithm that reads Channel: the gray is that channel alone.
  static constexpr int32_t kOneChannel = 5;
  // The two rules that pick a channel per pixel rather than weigh them.
  static constexpr int32_t kMinimum = 2;
  static constexpr int32_t kMaximum = 3;
  static constexpr ChoiceKey<6> kAlgorithm = {
      "Algorithm",
      0,
      {0, 1, 2, 3, 4, kOneChannel},
      "0 (luminance), 1 (average), 2 (minimum), 3 (maximum), 4 (sRGB), 5 (one channel)"};
  static constexpr ChoiceKey<3> kChannel = {
      "Channel", 1, {0, 1, 2}, "0 (red), 1 (green), 2 (blue)"};

  int32_t algorithm = kAlgorithm.def;
  int32_t channel = kChannel.def;

  bool operator==(const GrayscaleOptions&) const = default;

  // Why a key was refused, "" when none was. Checked, Channel is read (and can be refused) only
  // for the one-channel algorithm.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    algorithm = reader.Read(kAlgorithm);
    channel = algorithm == kOneChannel || mode == ReadMode::kAsStored ? reader.Read(kChannel)
                                                                      : kChannel.def;
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kAlgorithm, algorithm);
    writer.Write(kChannel, channel);
    return writer.Written();
  }
};

}  // namespace pxb::options
