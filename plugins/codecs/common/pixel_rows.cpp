#include "plugins/codecs/common/pixel_rows.h"

#include "core/qor_image.h"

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
    case SampleLayout::kRgb:
      for (uint32_t x = 0; x < width; ++x, s += 3) row[x] = qor_MakePixel8(s[0], s[1], s[2]);
      break;
    case SampleLayout::kRgba:
      for (uint32_t x = 0; x < width; ++x, s += 4) {
        row[x] = qor_MakePixel8(FlattenOnWhite8(s[0], s[3]), FlattenOnWhite8(s[1], s[3]),
                                FlattenOnWhite8(s[2], s[3]));
      }
      break;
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
  for (uint32_t x = 0; x < width; ++x, samples += 3) {
    uint64_t p = row[x];
    samples[0] = static_cast<uint8_t>(ns_qorlib::qor_PixelRed(p) >> 8);
    samples[1] = static_cast<uint8_t>(ns_qorlib::qor_PixelGreen(p) >> 8);
    samples[2] = static_cast<uint8_t>(ns_qorlib::qor_PixelBlue(p) >> 8);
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
