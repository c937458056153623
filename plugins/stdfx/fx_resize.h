// The two passes of "Process - Resize" and the sampling geometry they share.
#pragma once

#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/qor_image.h"

namespace stdfx::resize {

inline constexpr int32_t kResultRefused = 1;  // a zero side, or an unknown algorithm

// Where destination column (or row) d samples a source of `source` columns: lo and hi are x0 and
// x1 (the block under it when shrinking, the two neighbours when enlarging), at is the projected
// position d x source / destination as a single-precision float.
struct Sample {
  uint32_t lo;
  uint32_t hi;
  float at;
};

// One Sample per destination index; source and destination are not 0.
std::vector<Sample> SampleAxis(uint32_t source, uint32_t destination);

// The neighbour nearer to the projected position, lo on a tie.
inline uint32_t Nearest(const Sample& s) {
  float toHi = s.at - static_cast<float>(s.hi);
  float toLo = s.at - static_cast<float>(s.lo);
  return (toHi < 0 ? -toHi : toHi) < (toLo < 0 ? -toLo : toLo) ? s.hi : s.lo;
}

// The 16.16 fixed-point weight l of mix(w, A, B): w x 65536 truncated toward zero, wrapped to 32
// bits (weights far outside [0, 1] only occur between a pixel and itself).
inline uint32_t FixedWeight(double w) {
  double scaled = w * 65536.0;
  if (!(scaled > -9.0e18 && scaled < 9.0e18)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(scaled));
}

// mix(w, A, B) with l = FixedWeight(w): per channel ((A x l) mod 2^32 >> 16) + ((B x m) mod 2^32
// >> 16) with m = 65536 - l, low 16 bits. The two products are truncated separately.
inline uint64_t Mix(uint32_t l, uint64_t a, uint64_t b) {
  uint32_t m = 65536u - l;
  uint64_t out = 0;
  for (int shift = 0; shift < 64; shift += 16) {
    uint32_t ca = static_cast<uint16_t>(a >> shift);
    uint32_t cb = static_cast<uint16_t>(b >> shift);
    uint32_t c = ((ca * l) >> 16) + ((cb * m) >> 16);
    out |= uint64_t{static_cast<uint16_t>(c)} << shift;
  }
  return out;
}

#if defined(__SSE2__)
// mix for two pixels at once, each with its own weight, in 16-bit lanes. The high 16 bits of
// (A x l) mod 2^32 are those of (A x (l mod 2^16)) plus the low 16 bits of A x (l >> 16), taken
// mod 2^16, which is all the result keeps: the same bits as Mix.
struct PairWeight {
  __m128i lLow, lHigh, mLow, mHigh;
};

inline PairWeight WeightPair(uint32_t l0, uint32_t l1) {
  uint32_t m0 = 65536u - l0, m1 = 65536u - l1;
  auto lanes = [](uint32_t first, uint32_t second) {
    auto f = static_cast<int16_t>(first), s = static_cast<int16_t>(second);
    return _mm_set_epi16(s, s, s, s, f, f, f, f);
  };
  return {lanes(l0, l1), lanes(l0 >> 16, l1 >> 16), lanes(m0, m1), lanes(m0 >> 16, m1 >> 16)};
}

inline __m128i MixPair(const PairWeight& w, __m128i a, __m128i b) {
  __m128i fromA = _mm_add_epi16(_mm_mulhi_epu16(a, w.lLow), _mm_mullo_epi16(a, w.lHigh));
  __m128i fromB = _mm_add_epi16(_mm_mulhi_epu16(b, w.mLow), _mm_mullo_epi16(b, w.mHigh));
  return _mm_add_epi16(fromA, fromB);
}

inline __m128i PixelPair(uint64_t first, uint64_t second) {
  return _mm_set_epi64x(static_cast<int64_t>(second), static_cast<int64_t>(first));
}
#endif

// Copies to every destination pixel the source pixel nearest to its projected position.
void CopyNearest(const ns_qorlib::qor_Image& source, ns_qorlib::qor_Image& destination,
                 const std::vector<Sample>& columns, const std::vector<Sample>& rows);

// Fill `destination` (already sized, no zero side) from `source` by the shrink or enlarge
// algorithm number; kResultRefused for an unknown number, before any pixel is written.
int32_t Shrink(const ns_qorlib::qor_Image& source, ns_qorlib::qor_Image& destination,
               int32_t algorithm);
int32_t Enlarge(const ns_qorlib::qor_Image& source, ns_qorlib::qor_Image& destination,
                int32_t algorithm);

}  // namespace stdfx::resize
