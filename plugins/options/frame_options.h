// "Process - Frame": the colour, bands and mode of the frame.
#pragma once

#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

struct FrameOptions {
  static constexpr char kSection[] = "Process - Frame";
  static constexpr int32_t kOverPicture = 0;    // bands blended over the picture's edges
  static constexpr int32_t kAroundPicture = 1;  // bands added outside, the picture grows
  // A band is at most this wide: no picture needs a wider frame, and a band of a billion pixels
  // is a typing error, not a frame.
  static constexpr int32_t kMaxBand = 65535;

  // 16-bit channels; a value past either end plainly means that end.
  static constexpr RangeKey kRed = {"Frame Red", 0, 0, 65535, OutOfRange::kClamp};
  static constexpr RangeKey kGreen = {"Frame Green", 0, 0, 65535, OutOfRange::kClamp};
  static constexpr RangeKey kBlue = {"Frame Blue", 0, 0, 65535, OutOfRange::kClamp};
  // The opacity of the bands over the picture.
  static constexpr FloatKey kAlpha = {"Frame Alpha", 0.0, 0.0, 1.0, OutOfRange::kClamp};
  // Of the left and right bands, and of the top and bottom bands.
  static constexpr RangeKey kWidth = {"Frame Width", 10, 0, kMaxBand, OutOfRange::kRefuse};
  static constexpr RangeKey kHeight = {"Frame Height", 10, 0, kMaxBand, OutOfRange::kRefuse};
  static constexpr ChoiceKey<2> kMode = {"Frame Mode",
                                         kOverPicture,
                                         {kOverPicture, kAroundPicture},
                                         "0 (over the picture), 1 (around it)"};

  int32_t red = kRed.def;
  int32_t green = kGreen.def;
  int32_t blue = kBlue.def;
  double alpha = kAlpha.def;
  int32_t width = kWidth.def;
  int32_t height = kHeight.def;
  int32_t mode = kMode.def;

  bool operator==(const FrameOptions&) const = default;

  // Why the first key in this order was refused, "" when none was.
  std::string Read(const IniDocument& file, ReadMode readMode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, readMode);
    red = reader.Read(kRed);
    green = reader.Read(kGreen);
    blue = reader.Read(kBlue);
    alpha = reader.Read(kAlpha);
    width = reader.Read(kWidth);
    height = reader.Read(kHeight);
    mode = reader.Read(kMode);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kRed, red);
    writer.Write(kGreen, green);
    writer.Write(kBlue, blue);
    writer.Write(kAlpha, alpha);
    writer.Write(kWidth, width);
    writer.Write(kHeight, height);
    writer.Write(kMode, mode);
    return writer.Written();
  }
};

}  // namespace pxb::options
