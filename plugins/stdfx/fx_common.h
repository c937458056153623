// Pieces shared by the processing functions of the library: result codes, option files, the
// checks every function makes on its images, whole-image copies and the compositing rule.
#pragma once

#include <cstdint>
#include <string>

#include "core/qor_image.h"
#include "platform/inifile.h"
#include "pluginhost/plugininterface.h"
#include "plugins/options/option_reader.h"

namespace stdfx {

// Null images, the same object passed twice, or pixels of another size than 8 bytes.
inline constexpr int32_t kResultUnusableImages = -1;
// An image could not be sized: beyond the core's pixel limit, or memory ran out.
inline constexpr int32_t kResultOutOfMemory = 12;

// An option key outside its range, refused with a reason that names it.
using pxb::options::kResultBadOption;

// Leaves the reason on the destination and returns code, so that a function can
// `return Failed(...)`; the host shows the reason with the failed picture.
inline int32_t Failed(ns_qorlib::qor_Image* destination, int32_t code, const std::string& reason) {
  return pxb::plugin::Fail(destination, code, reason.c_str());
}

// The result of a processing body, given its reason when the body left none: no failure may
// reach the host as a bare number.
int32_t WithReason(ns_qorlib::qor_Image* destination, int32_t result);

// The whole option file in memory; a missing or unreadable file reads as empty (all defaults).
pxb::IniDocument ReadOptionFile(const char* path);

// True when both images exist, are distinct objects and hold 64-bit pixels.
bool UsableImages(const ns_qorlib::qor_Image* destination, const ns_qorlib::qor_Image* source);

// The opacity of a watermark: 0 below 0, 65535 above 1, else fraction x 65535 truncated.
uint16_t ClampedOpacity(double fraction);

// Makes the destination rows x columns for a caller that writes every pixel. An image that
// already has that size keeps its block: the work images of a conversion alternate at one size,
// and a fresh block of a large photo costs more in page faults than most operations do.
bool SizeForOverwrite(ns_qorlib::qor_Image& destination, uint32_t rows, uint32_t columns);

// Size and pixels of source into destination, which loses its old pixels. False when the
// destination cannot take that size.
bool CopyPixels(ns_qorlib::qor_Image& destination, const ns_qorlib::qor_Image& source);

// Appends a copy of every frame of source (pixels, key pixel, information, its own frames) to the
// group of destination. False when memory ran out.
bool AppendFrameCopies(ns_qorlib::qor_Image& destination, const ns_qorlib::qor_Image& source);

// Appends source's information items and frames to destination and copies its key pixel. When
// there are frames to copy the destination's pixels are dropped first, so that the clones the
// copies start from are cheap. The caller then gives the destination its pixels. False when
// memory ran out.
bool AdoptDetailsOf(ns_qorlib::qor_Image& destination, const ns_qorlib::qor_Image& source);

// The colour of a Windows colour value 0x00BBGGRR as a pixel (8-bit channels x 256, fourth 0).
inline uint64_t PixelOfWindowsColor(uint32_t color) {
  return ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                                   static_cast<uint8_t>(color >> 16));
}

// (g x d + f x o) / 65535 with g = 65535 - f, exact for every 16-bit d, o and f: the sum never
// exceeds 65535^2, for which x / 65535 == (x + (x >> 16) + 1) >> 16.
inline uint32_t BlendChannel(uint32_t d, uint32_t o, uint32_t f) {
  uint32_t x = (65535u - f) * d + f * o;
  return (x + (x >> 16) + 1) >> 16;
}

// The overlay pixel o over the image pixel d with the opacity in o's fourth channel. Red, green
// and blue are blended; d's fourth channel stays.
inline uint64_t Composite(uint64_t d, uint64_t o) {
  uint32_t f = static_cast<uint16_t>(o);
  uint64_t r = BlendChannel(static_cast<uint16_t>(d >> 48), static_cast<uint16_t>(o >> 48), f);
  uint64_t g = BlendChannel(static_cast<uint16_t>(d >> 32), static_cast<uint16_t>(o >> 32), f);
  uint64_t b = BlendChannel(static_cast<uint16_t>(d >> 16), static_cast<uint16_t>(o >> 16), f);
  return (r << 48) | (g << 32) | (b << 16) | (d & 0xFFFF);
}

// Red, green and blue of a pixel, without the fourth channel.
inline constexpr uint64_t kColorMask = ~uint64_t{0xFFFF};

}  // namespace stdfx
