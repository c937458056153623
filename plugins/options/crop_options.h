// "Process - Crop": the part of the picture the crop function keeps, either a rectangle in pixels
// or the largest centred rectangle of a width:height ratio. Both are taken as the picture is seen
// once its orientation mark has turned it upright, also when the rotate step comes later.
#pragma once

#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

struct CropOptions {
  static constexpr char kSection[] = "Process - Crop";
  static constexpr int32_t kRectangle = 0;  // Width x Height from Left, Top
  static constexpr int32_t kAspect = 1;     // the largest centred Aspect Width : Aspect Height
  // No picture the core holds has a side this long; a larger number is a typing error.
  static constexpr int32_t kMaxSide = 1 << 30;

  static constexpr ChoiceKey<2> kMode = {
      "Mode", kRectangle, {kRectangle, kAspect}, "0 (rectangle), 1 (centred aspect ratio)"};
  // 0 reaches to the right or bottom edge of the picture.
  static constexpr RangeKey kWidth = {"Width", 0, 0, kMaxSide, OutOfRange::kRefuse};
  static constexpr RangeKey kHeight = {"Height", 0, 0, kMaxSide, OutOfRange::kRefuse};
  // May lie left of or above the picture: the rectangle is clipped to the picture.
  static constexpr RangeKey kLeft = {"Left", 0, -kMaxSide, kMaxSide, OutOfRange::kRefuse};
  static constexpr RangeKey kTop = {"Top", 0, -kMaxSide, kMaxSide, OutOfRange::kRefuse};
  static constexpr RangeKey kAspectWidth = {"Aspect Width", 1, 1, 65535, OutOfRange::kRefuse};
  static constexpr RangeKey kAspectHeight = {"Aspect Height", 1, 1, 65535, OutOfRange::kRefuse};

  int32_t mode = kMode.def;
  int32_t width = kWidth.def;
  int32_t height = kHeight.def;
  int32_t left = kLeft.def;
  int32_t top = kTop.def;
  int32_t aspectWidth = kAspectWidth.def;
  int32_t aspectHeight = kAspectHeight.def;

  bool operator==(const CropOptions&) const = default;

  // Why the first key in this order was refused, "" when none was.
  std::string Read(const IniDocument& file, ReadMode readMode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, readMode);
    mode = reader.Read(kMode);
    width = reader.Read(kWidth);
    height = reader.Read(kHeight);
    left = reader.Read(kLeft);
    top = reader.Read(kTop);
    aspectWidth = reader.Read(kAspectWidth);
    aspectHeight = reader.Read(kAspectHeight);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kMode, mode);
    writer.Write(kWidth, width);
    writer.Write(kHeight, height);
    writer.Write(kLeft, left);
    writer.Write(kTop, top);
    writer.Write(kAspectWidth, aspectWidth);
    writer.Write(kAspectHeight, aspectHeight);
    return writer.Written();
  }
};

}  // namespace pxb::options
