// Size checks made before any pixel memory is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pxb::codecs {

// True when a picture of width x height is not empty and stays within the core's pixel limit.
bool FitsPixelLimit(uint64_t width, uint64_t height);

// a * b, or false when the product does not fit a size_t.
bool MultiplySize(size_t a, size_t b, size_t* product);

// The pixel allowance of one decoded file: the picture and all its frames together stay within the
// pixel limit, so a file of many pages cannot multiply the memory it claims.
class PixelBudget {
 public:
  PixelBudget();
  // Takes width x height from the allowance; false (nothing taken) when it does not fit.
  bool Take(uint64_t width, uint64_t height);

 private:
  uint64_t remaining_;
};

// Frames of one image are capped as well: a file of thousands of tiny pages is refused.
inline constexpr uint32_t kMaxFrames = 4096;

}  // namespace pxb::codecs
