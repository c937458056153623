// "Save - JPEG": how the JPEG saver encodes.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/options/jpeg_load_options.h"
#include "plugins/options/option_reader.h"

namespace pxb::options {

// Quality, restart interval and smoothing are clamped to what the encoder takes, as a number past
// either end plainly means that end; a negative interval or memory limit is refused.
struct JpegSaveOptions {
  static constexpr char kSection[] = "Save - JPEG";
  // 0 worst .. 100 best.
  static constexpr RangeKey kQuality = {"Quality", 50, 0, 100, OutOfRange::kClamp};
  // A monochrome file.
  static constexpr BoolKey kGrayscale = {"Grayscale", false};
  // Optimised entropy coding: a little smaller, slower.
  static constexpr BoolKey kOptimized = {"Optimized", false};
  static constexpr BoolKey kProgressive = {"Progressive", false};
  static constexpr const WordKey<3>& kDct = kJpegDct;
  // Rows between restart markers, 0 for none; libjpeg takes at most 65535.
  static constexpr RangeKey kRestartRows = {"Restart Rows", 0, 0, INT32_MAX, OutOfRange::kRefuse};
  // 0 no smoothing .. 100.
  static constexpr RangeKey kSmoothFactor = {"Smooth Factor", 0, 0, 100, OutOfRange::kClamp};
  // The encoder's working-memory limit in millions of bytes; 0 no limit.
  static constexpr RangeKey kMemory = {"Memory", 0, 0, INT32_MAX, OutOfRange::kRefuse};

  int32_t quality = kQuality.def;
  bool grayscale = kGrayscale.def;
  bool optimized = kOptimized.def;
  bool progressive = kProgressive.def;
  std::string dct = kDct.def;
  int32_t restartRows = kRestartRows.def;
  int32_t smoothFactor = kSmoothFactor.def;
  int32_t memory = kMemory.def;

  bool operator==(const JpegSaveOptions&) const = default;

  // Why the first key in this order was refused, "" when none was.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    quality = reader.Read(kQuality);
    grayscale = reader.Read(kGrayscale);
    optimized = reader.Read(kOptimized);
    progressive = reader.Read(kProgressive);
    dct = reader.Read(kDct);
    restartRows = reader.Read(kRestartRows);
    smoothFactor = reader.Read(kSmoothFactor);
    memory = reader.Read(kMemory);
    return reader.Reason();
  }

  // Every key, in the order the option editor has always written them.
  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kQuality, quality);
    writer.Write(kGrayscale, grayscale);
    writer.Write(kOptimized, optimized);
    writer.Write(kProgressive, progressive);
    writer.Write(kDct, dct);
    writer.Write(kRestartRows, restartRows);
    writer.Write(kSmoothFactor, smoothFactor);
    writer.Write(kMemory, memory);
    return writer.Written();
  }
};

}  // namespace pxb::options
