// Conversions between the sample rows of the codec libraries and the 64-bit pixels of the core
// image. No processing step carries transparency, so alpha is flattened onto white on the way in.
#pragma once

#include <cstdint>

namespace pxb::codecs {

enum class SampleLayout : uint8_t { kGray, kGrayAlpha, kRgb, kRgba };

// Samples per pixel of a layout.
uint32_t SampleCount(SampleLayout layout);

// 8-bit samples: a value v becomes v * 256 in its channel.
void StoreRow8(const uint8_t* samples, SampleLayout layout, uint32_t width, uint64_t* row);
// Four bytes a pixel in the order x, blue, green, red (libjpeg-turbo's XBGR, whose x is filler):
// laid out like the high bytes of a pixel in memory, so a row widens without any shuffling. The
// fourth channel becomes 0.
void StoreRowXbgr8(const uint8_t* xbgr, uint32_t width, uint64_t* row);
// 16-bit samples in the machine's byte order, kept at full precision.
void StoreRow16(const uint16_t* samples, SampleLayout layout, uint32_t width, uint64_t* row);

// The colour over white for straight (not premultiplied) alpha.
inline uint8_t FlattenOnWhite8(uint32_t value, uint32_t alpha) {
  return static_cast<uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}
inline uint16_t FlattenOnWhite16(uint32_t value, uint32_t alpha) {
  uint64_t mixed = uint64_t{value} * alpha + uint64_t{65535} * (65535u - alpha) + 32767u;
  return static_cast<uint16_t>(mixed / 65535u);
}

// Interleaved RGB rows for the savers: the high byte of each channel (8-bit output, so 8-bit
// pictures round-trip exactly), or the full channel in the machine's byte order (16-bit output).
void LoadRowRgb8(const uint64_t* row, uint32_t width, uint8_t* samples);
void LoadRowRgb16(const uint64_t* row, uint32_t width, uint16_t* samples);
// The high bytes as XBGR, four bytes a pixel; x is the fourth channel's, for the encoder to skip.
void LoadRowXbgr8(const uint64_t* row, uint32_t width, uint8_t* xbgr);

}  // namespace pxb::codecs
