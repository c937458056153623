// The value syntaxes of pixbrook-batch's inline operations: sizes in ImageMagick's geometry
// habits, crop rectangles, ratios, numbers and colours. Each parser returns "" and fills *out, or
// says what is wrong with the text (the caller names the option).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "batch/inlinerecipe.h"

namespace pxb::batch {

// The largest side in pixels a size may ask for; the engine checks memory on top of this.
inline constexpr int32_t kMaxPixels = 1 << 20;
inline constexpr int32_t kMaxPercent = 10000;

// "800x", "x600", "800" (the width), "50%", "50x25%", "800x600" (fits inside, keeping the shape),
// "800x600!" (exactly that size), a trailing ">" shrinks only.
std::string ParseResize(std::string_view text, ResizeGeometry* out);
// "WxH+X+Y" or "WxH" (from the top left corner).
std::string ParseCrop(std::string_view text, CropRectangle* out);
// "W:H".
std::string ParseAspect(std::string_view text, AspectRatio* out);
// "WIDTH:COLOR", the colour as a name, "#RGB" or "#RRGGBB".
std::string ParseFrame(std::string_view text, FrameSpec* out);
std::string ParseColor(std::string_view text, FrameColor* out);
// A decimal integer within low..high, nothing else around it.
std::string ParseNumber(std::string_view text, int32_t low, int32_t high, int32_t* out);

}  // namespace pxb::batch
