// "Process - Overimpose": the watermark (a bitmap file or a line of text), where it goes and how
// it is blended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

struct OverimposeOptions {
  static constexpr char kSection[] = "Process - Overimpose";
  // Colours are Windows colour values 0x00BBGGRR.
  static constexpr int32_t kMaxWindowsColor = 0xFFFFFF;
  // A watermark is at most 65535 pixels on a side, so a spacing beyond that either way only ever
  // comes from a typing error (or -2147483648 from a wrapped number).
  static constexpr int32_t kMaxSpacing = 65535;

  // The watermark's opacity; past either end plainly means that end.
  static constexpr FloatKey kTransparency = {"Transparency", 1.0, 0.0, 1.0, OutOfRange::kClamp};
  // The colour of a watermark bitmap that is left out.
  static constexpr RangeKey kTransparentColor = {"Transparent Color", kMaxWindowsColor, 0,
                                                 kMaxWindowsColor, OutOfRange::kRefuse};
  // The area the watermarks are placed in, in pixels of the picture; Bottom and Right are
  // exclusive, and without them the area reaches the picture's edge.
  static constexpr RangeKey kAreaTop = {"Area Top", 0, INT32_MIN, INT32_MAX, OutOfRange::kRefuse};
  static constexpr RangeKey kAreaLeft = {"Area Left", 0, INT32_MIN, INT32_MAX, OutOfRange::kRefuse};
  static constexpr OptionalRangeKey kAreaBottom = {"Area Bottom", INT32_MIN, INT32_MAX,
                                                   OutOfRange::kRefuse};
  static constexpr OptionalRangeKey kAreaRight = {"Area Right", INT32_MIN, INT32_MAX,
                                                  OutOfRange::kRefuse};
  // Between tiled watermarks; negative spacings overlap them.
  static constexpr RangeKey kHSpacing = {"H Spacing", 20, -kMaxSpacing, kMaxSpacing,
                                         OutOfRange::kRefuse};
  static constexpr RangeKey kVSpacing = {"V Spacing", 20, -kMaxSpacing, kMaxSpacing,
                                         OutOfRange::kRefuse};
  // A named bitmap file wins over the text.
  static constexpr TextKey kWatermarkFile = {"Watermark File", ""};
  static constexpr TextKey kWatermarkText = {"Watermark Text", ""};
  // Tiles the area instead of placing one watermark at its top left corner.
  static constexpr BoolKey kMultiple = {"Multiple watermarks", false};

  // The font of the text, in the terms of a Windows font description.
  static constexpr TextKey kFontName = {"Font Name", "Sans"};
  // 0 or less gives the default.
  static constexpr RangeKey kFontPixelsPerInch = {"Font PPI", 96, INT32_MIN, INT32_MAX,
                                                  OutOfRange::kRefuse};
  // A Windows character set; it only steers the choice of fallback fonts.
  static constexpr RangeKey kFontCharset = {"Font Charset", 1, 0, 255, OutOfRange::kRefuse};
  static constexpr RangeKey kFontColor = {"Font Color", 0, 0, kMaxWindowsColor,
                                          OutOfRange::kRefuse};
  // In pixels: negative gives the character height (em size), positive the cell height (ascent
  // plus descent), 0 the default size.
  static constexpr RangeKey kFontHeight = {"Font Height", -11, INT32_MIN, INT32_MAX,
                                           OutOfRange::kRefuse};
  static constexpr ChoiceKey<3> kFontPitch = {
      "Font Pitch", 0, {0, 1, 2}, "0 (default), 1 (variable), 2 (fixed)"};
  // Tenths of a degree, counter-clockwise.
  static constexpr RangeKey kFontOrientation = {"Font Orientation", 0, INT32_MIN, INT32_MAX,
                                                OutOfRange::kRefuse};
  // In points; without it the size follows from Font Height at Font PPI.
  static constexpr OptionalRangeKey kFontSize = {"Font Size", INT32_MIN, INT32_MAX,
                                                 OutOfRange::kRefuse};
  static constexpr BoolKey kFontBold = {"Font Style Bold", false};
  static constexpr BoolKey kFontItalic = {"Font Style Italic", false};
  static constexpr BoolKey kFontUnderline = {"Font Style Underline", false};
  static constexpr BoolKey kFontStrikeout = {"Font Style Strikeout", false};

  double transparency = kTransparency.def;
  int32_t transparentColor = kTransparentColor.def;
  int32_t areaTop = kAreaTop.def;
  int32_t areaLeft = kAreaLeft.def;
  std::optional<int32_t> areaBottom;
  std::optional<int32_t> areaRight;
  int32_t hSpacing = kHSpacing.def;
  int32_t vSpacing = kVSpacing.def;
  std::string watermarkFile = kWatermarkFile.def;
  std::string watermarkText = kWatermarkText.def;
  bool multiple = kMultiple.def;
  std::string fontName = kFontName.def;
  int32_t fontPixelsPerInch = kFontPixelsPerInch.def;
  int32_t fontCharset = kFontCharset.def;
  int32_t fontColor = kFontColor.def;
  int32_t fontHeight = kFontHeight.def;
  int32_t fontPitch = kFontPitch.def;
  int32_t fontOrientation = kFontOrientation.def;
  std::optional<int32_t> fontSize;
  bool fontBold = kFontBold.def;
  bool fontItalic = kFontItalic.def;
  bool fontUnderline = kFontUnderline.def;
  bool fontStrikeout = kFontStrikeout.def;

  bool operator==(const OverimposeOptions&) const = default;

  // Why the first key in this order was refused, "" when none was.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    transparency = reader.Read(kTransparency);
    transparentColor = reader.Read(kTransparentColor);
    areaTop = reader.Read(kAreaTop);
    areaLeft = reader.Read(kAreaLeft);
    areaBottom = reader.Read(kAreaBottom);
    areaRight = reader.Read(kAreaRight);
    hSpacing = reader.Read(kHSpacing);
    vSpacing = reader.Read(kVSpacing);
    watermarkFile = reader.Read(kWatermarkFile);
    watermarkText = reader.Read(kWatermarkText);
    multiple = reader.Read(kMultiple);
    fontName = reader.Read(kFontName);
    fontPixelsPerInch = reader.Read(kFontPixelsPerInch);
    fontCharset = reader.Read(kFontCharset);
    fontColor = reader.Read(kFontColor);
    fontHeight = reader.Read(kFontHeight);
    fontPitch = reader.Read(kFontPitch);
    fontOrientation = reader.Read(kFontOrientation);
    fontSize = reader.Read(kFontSize);
    fontBold = reader.Read(kFontBold);
    fontItalic = reader.Read(kFontItalic);
    fontUnderline = reader.Read(kFontUnderline);
    fontStrikeout = reader.Read(kFontStrikeout);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kTransparency, transparency);
    writer.Write(kTransparentColor, transparentColor);
    writer.Write(kAreaTop, areaTop);
    writer.Write(kAreaLeft, areaLeft);
    writer.Write(kAreaBottom, areaBottom);
    writer.Write(kAreaRight, areaRight);
    writer.Write(kHSpacing, hSpacing);
    writer.Write(kVSpacing, vSpacing);
    writer.Write(kWatermarkFile, watermarkFile);
    writer.Write(kWatermarkText, watermarkText);
    writer.Write(kMultiple, multiple);
    writer.Write(kFontName, fontName);
    writer.Write(kFontPixelsPerInch, fontPixelsPerInch);
    writer.Write(kFontCharset, fontCharset);
    writer.Write(kFontColor, fontColor);
    writer.Write(kFontHeight, fontHeight);
    writer.Write(kFontPitch, fontPitch);
    writer.Write(kFontOrientation, fontOrientation);
    writer.Write(kFontSize, fontSize);
    writer.Write(kFontBold, fontBold);
    writer.Write(kFontItalic, fontItalic);
    writer.Write(kFontUnderline, fontUnderline);
    writer.Write(kFontStrikeout, fontStrikeout);
    return writer.Written();
  }
};

}  // namespace pxb::options
