// The text watermark: one line of text drawn with Pango and Cairo into an image, on an opaque
// background that the overlay then leaves out as its key colour.
#pragma once

#include <cstdint>
#include <string>

#include "core/qor_image.h"
#include "plugins/options/overimpose_options.h"

namespace stdfx {

// A font in the terms the watermark options use, with their defaults.
struct WatermarkFont {
  using Keys = pxb::options::OverimposeOptions;
  std::string name = Keys::kFontName.def;
  int32_t pixelsPerInch = Keys::kFontPixelsPerInch.def;
  int32_t charset = Keys::kFontCharset.def;  // a Windows character set; only steers fallbacks
  uint32_t color = Keys::kFontColor.def;     // 0x00BBGGRR
  // In pixels: negative gives the character height (em size), positive the cell height
  // (ascent plus descent), 0 the default size.
  int32_t height = Keys::kFontHeight.def;
  int32_t pitch = Keys::kFontPitch.def;              // 0 default, 1 variable, 2 fixed
  int32_t orientation = Keys::kFontOrientation.def;  // tenths of a degree, counter-clockwise
  bool bold = Keys::kFontBold.def;
  bool italic = Keys::kFontItalic.def;
  bool underline = Keys::kFontUnderline.def;
  bool strikeout = Keys::kFontStrikeout.def;

  // Size in points and the height it gives at pixelsPerInch, rounded like a Windows MulDiv.
  int32_t Size() const;
  void SetSize(int32_t points);
};

inline constexpr int32_t kTextRendered = 0;
inline constexpr int32_t kTextUnavailable = 5;  // the text renderer module cannot be loaded
inline constexpr int32_t kTextTooLarge = 3;  // the line would exceed a drawing surface or the
                                             // pixel limit, or the font size is absurd
inline constexpr int32_t kTextNoMemory = 12;

// Draws `text` (UTF-8; other bytes are read as Windows-1252) on black when the colour is exactly
// white and on white otherwise, into `image` as 8-bit channels x 256 with the fourth channel 0.
// *background receives the background pixel. Safe to call from several threads at once.
// The drawing is done by a module beside the engine libraries, loaded at the first call; when it
// cannot be, the result is kTextUnavailable and *problem says why.
int32_t RenderTextWatermark(const WatermarkFont& font, const std::string& text,
                            ns_qorlib::qor_Image& image, uint64_t* background,
                            std::string* problem);

}  // namespace stdfx
