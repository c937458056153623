/*
 * Checks picture sizes against the core image's pixel limit before any allocation, and keeps a
 * running per-file allowance that each frame draws down through the same check.
 */
#include "plugins/codecs/common/image_limits.h"

#include "core/qor_image.h"

namespace pxb::codecs {

bool FitsPixelLimit(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return false;
  if (width > UINT32_MAX || height > UINT32_MAX) return false;
  return width * height <= ns_qorlib::qor_Image::PixelLimit();  // both below 2^32: no overflow
}

bool MultiplySize(size_t a, size_t b, size_t* product) {
  return !__builtin_mul_overflow(a, b, product);
}

PixelBudget::PixelBudget() : remaining_(ns_qorlib::qor_Image::PixelLimit()) {}

bool PixelBudget::Take(uint64_t width, uint64_t height) {
  if (!FitsPixelLimit(width, height)) return false;
  uint64_t pixels = width * height;
  // Checking before subtracting keeps remaining_ from wrapping below zero, and a refused frame
  // leaves the allowance unchanged.
  if (pixels > remaining_) return false;
  remaining_ -= pixels;
  return true;
}

}  // namespace pxb::codecs
