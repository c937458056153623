// The text watermark: one line of text drawn with Pango and Cairo into an image, on an opaque
// background that the overlay then leaves out as its key colour.
#pragma once

#include <cstdint>
#include <string>

#include "core/qor_image.h"

namespace stdfx {

// A font in the terms the watermark options use. The defaults are the library's default font;
// the option keys are applied to it one by one.
struct WatermarkFont {
  std::string name = "Sans";
  int32_t pixelsPerInch = 96;
  int32_t charset = 1;  // a Windows character set; only steers the choice of fallback fonts
  uint32_t color = 0;   // 0x00BBGGRR
  // In pixels: negative gives the character height (em size), positive the cell height
  // (ascent plus descent), 0 the default size.
  int32_t height = -11;
  int32_t pitch = 0;        // 0 default, 1 variable, 2 fixed
  int32_t orientation = 0;  // tenths of a degree, counter-clockwise
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;

  // Size in points and the height it gives at pixelsPerInch, rounded like a Windows MulDiv.
  int32_t Size() const;
  void SetSize(int32_t points);
};

inline constexpr int32_t kTextRendered = 0;
inline constexpr int32_t kTextTooLarge = 3;  // the line would exceed a drawing surface or the
                                             // pixel limit, or the font size is absurd
inline constexpr int32_t kTextNoMemory = 12;

// Draws `text` (UTF-8; other bytes are read as Windows-1252) on black when the colour is exactly
// white and on white otherwise, into `image` as 8-bit channels x 256 with the fourth channel 0.
// *background receives the background pixel. Safe to call from several threads at once.
int32_t RenderTextWatermark(const WatermarkFont& font, const std::string& text,
                            ns_qorlib::qor_Image& image, uint64_t* background);

}  // namespace stdfx
