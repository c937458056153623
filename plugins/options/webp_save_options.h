// "Save - WebP": how the WebP saver encodes.
#pragma once

#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

// Every number past either end of its range plainly means that end, so nothing is refused.
struct WebpSaveOptions {
  static constexpr char kSection[] = "Save - WebP";
  // 0 smallest .. 100 best; lossless, how hard the encoder tries to shrink the file.
  static constexpr RangeKey kQuality = {"Quality", 80, 0, 100, OutOfRange::kClamp};
  // Every pixel kept exactly.
  static constexpr BoolKey kLossless = {"Lossless", false};
  // libwebp's method: 0 fastest .. 6 smallest file.
  static constexpr RangeKey kEffort = {"Effort", 4, 0, 6, OutOfRange::kClamp};

  int32_t quality = kQuality.def;
  bool lossless = kLossless.def;
  int32_t effort = kEffort.def;

  bool operator==(const WebpSaveOptions&) const = default;

  // Nothing is refused: "" always.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    quality = reader.Read(kQuality);
    lossless = reader.Read(kLossless);
    effort = reader.Read(kEffort);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kQuality, quality);
    writer.Write(kLossless, lossless);
    writer.Write(kEffort, effort);
    return writer.Written();
  }
};

}  // namespace pxb::options
