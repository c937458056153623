// The font size arithmetic of the watermark options, which the plugin needs without drawing.
#include <cstdlib>

#include "plugins/stdfx/fx_textwatermark.h"

namespace stdfx {
namespace {

// a x b / c rounded to nearest, halves away from zero; -1 when c is 0 (as Windows' MulDiv).
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t n = int64_t{a} * b;
  int64_t q = n / c, r = n % c;
  if (2 * std::llabs(r) >= std::llabs(int64_t{c})) q += ((n < 0) == (c < 0)) ? 1 : -1;
  if (q > INT32_MAX || q <= INT32_MIN) return -1;  // callers negate the result
  return static_cast<int32_t>(q);
}

}  // namespace

int32_t WatermarkFont::Size() const { return -MulDiv(height, 72, pixelsPerInch); }

void WatermarkFont::SetSize(int32_t points) { height = -MulDiv(points, pixelsPerInch, 72); }

}  // namespace stdfx
