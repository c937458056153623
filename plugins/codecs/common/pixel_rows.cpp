#include "plugins/codecs/common/pixel_rows.h"

#include <bit>
#include <cstring>

#include "core/qor_image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pxb::codecs {

using ns_qorlib::qor_MakePixel;
using ns_qorlib::qor_MakePixel8;

uint32_t SampleCount(SampleLayout layout) {
  switch (layout) {
    case SampleLayout::kGray:
      return 1;
    case SampleLayout::kGrayAlpha:
      return 2;
    case SampleLayout::kRgb:
      return 3;
    case SampleLayout::kRgba:
      return 4;
  }
  return 1;
}

void StoreRow8(const uint8_t* s, SampleLayout layout, uint32_t width, uint64_t* row) {
  switch (layout) {
    case SampleLayout::kGray:
      for (uint32_t x = 0; x < width; ++x, s += 1) row[x] = qor_MakePixel8(s[0], s[0], s[0]);
      break;
    case SampleLayout::kGrayAlpha:
      for (uint32_t x = 0; x < width; ++x, s += 2) {
        uint8_t v = FlattenOnWhite8(s[0], s[1]);
        row[x] = qor_MakePixel8(v, v, v);
      }
      break;
    case SampleLayout::kRgb: {
      // Four bytes at once (red, green, blue and the next pixel's red) moved into place with
      // shifts, instead of three bytes taken one by one; the last pixel reads only its own.
      uint32_t x = 0;
      for (; x + 1 < width; ++x, s += 3) {
        uint32_t v;
        std::memcpy(&v, s, sizeof v);
        if constexpr (std::endian::native == std::endian::little) {
          row[x] = (uint64_t{v & 0xFF} << 56) | (uint64_t{v & 0xFF00} << 32) |
                   (uint64_t{v & 0xFF0000} << 8);
        } else {
          row[x] = qor_MakePixel8(s[0], s[1], s[2]);
        }
      }
      if (x < width) row[x] = qor_MakePixel8(s[0], s[1], s[2]);
      break;
    }
    case SampleLayout::kRgba:
      for (uint32_t x = 0; x < width; ++x, s += 4) {
        row[x] = qor_MakePixel8(FlattenOnWhite8(s[0], s[3]), FlattenOnWhite8(s[1], s[3]),
                                FlattenOnWhite8(s[2], s[3]));
      }
      break;
  }
}

void StoreRowXbgr8(const uint8_t* xbgr, uint32_t width, uint64_t* row) {
  uint32_t x = 0;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    // Four pixels at a time: x cleared, then every byte becomes the high byte of a 16-bit
    // channel (fourth, blue, green, red from the low end, as a pixel lies in memory).
    const __m128i zero = _mm_setzero_si128();
    const __m128i noFiller = _mm_set1_epi32(static_cast<int>(0xFFFFFF00u));
    for (; x + 4 <= width; x += 4) {
      __m128i v = _mm_and_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(xbgr + size_t{4} * x)), noFiller);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_unpacklo_epi8(zero, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 2), _mm_unpackhi_epi8(zero, v));
    }
  }
#endif
  for (; x < width; ++x) {
    const uint8_t* s = xbgr + size_t{4} * x;
    row[x] = qor_MakePixel8(s[3], s[2], s[1]);
  }
}

void StoreRow16(const uint16_t* s, SampleLayout layout, uint32_t width, uint64_t* row) {
  switch (layout) {
    case SampleLayout::kGray:
      for (uint32_t x = 0; x < width; ++x, s += 1) row[x] = qor_MakePixel(s[0], s[0], s[0]);
      break;
    case SampleLayout::kGrayAlpha:
      for (uint32_t x = 0; x < width; ++x, s += 2) {
        uint16_t v = FlattenOnWhite16(s[0], s[1]);
        row[x] = qor_MakePixel(v, v, v);
      }
      break;
    case SampleLayout::kRgb:
      for (uint32_t x = 0; x < width; ++x, s += 3) row[x] = qor_MakePixel(s[0], s[1], s[2]);
      break;
    case SampleLayout::kRgba:
      for (uint32_t x = 0; x < width; ++x, s += 4) {
        row[x] = qor_MakePixel(FlattenOnWhite16(s[0], s[3]), FlattenOnWhite16(s[1], s[3]),
                               FlattenOnWhite16(s[2], s[3]));
      }
      break;
  }
}

void LoadRowRgb8(const uint64_t* row, uint32_t width, uint8_t* samples) {
  uint32_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // The high bytes of red, green and blue in one 32-bit store; each store's fourth byte is
    // overwritten by the next pixel, and the last pixel is written byte by byte below.
    for (; x + 1 < width; ++x, samples += 3) {
      uint64_t p = row[x];
      auto rgb = static_cast<uint32_t>((p >> 56) | ((p >> 32) & 0xFF00) | ((p >> 8) & 0xFF0000));
      std::memcpy(samples, &rgb, sizeof rgb);
    }
  }
  for (; x < width; ++x, samples += 3) {
    uint64_t p = row[x];
    samples[0] = static_cast<uint8_t>(ns_qorlib::qor_PixelRed(p) >> 8);
    samples[1] = static_cast<uint8_t>(ns_qorlib::qor_PixelGreen(p) >> 8);
    samples[2] = static_cast<uint8_t>(ns_qorlib::qor_PixelBlue(p) >> 8);
  }
}

void LoadRowXbgr8(const uint64_t* row, uint32_t width, uint8_t* xbgr) {
  uint32_t x = 0;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    // Four pixels at a time: the high byte of every 16-bit channel, packed in memory order.
    for (; x + 4 <= width; x += 4) {
      __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), 8);
      __m128i b =
          _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 2)), 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(xbgr + size_t{4} * x), _mm_packus_epi16(a, b));
    }
  }
#endif
  for (; x < width; ++x) {
    uint64_t p = row[x];
    uint8_t* d = xbgr + size_t{4} * x;
    d[0] = static_cast<uint8_t>(ns_qorlib::qor_PixelFourth(p) >> 8);
    d[1] = static_cast<uint8_t>(ns_qorlib::qor_PixelBlue(p) >> 8);
    d[2] = static_cast<uint8_t>(ns_qorlib::qor_PixelGreen(p) >> 8);
    d[3] = static_cast<uint8_t>(ns_qorlib::qor_PixelRed(p) >> 8);
  }
}

void LoadRowRgb16(const uint64_t* row, uint32_t width, uint16_t* samples) {
  for (uint32_t x = 0; x < width; ++x, samples += 3) {
    uint64_t p = row[x];
    samples[0] = ns_qorlib::qor_PixelRed(p);
    samples[1] = ns_qorlib::qor_PixelGreen(p);
    samples[2] = ns_qorlib::qor_PixelBlue(p);
  }
}

}  // namespace pxb::codecs
