// The shrink pass: every destination pixel combines the block of source pixels under it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "plugins/stdfx/fx_resize.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace stdfx::resize {
namespace {

using ns_qorlib::qor_Image;

enum ShrinkAlgorithm : int32_t {
  kNearest = 0,
  kAverage = 1,
  kCubic = 2,
  kMinimum = 3,
  kMaximum = 4
};

// Channel sums of a block, indexed like the pixel's channels from bit 0: fourth, blue, green, red.
struct ChannelSums {
  uint64_t channel[4] = {};
};

// Two channels per 64-bit word (one in bits 0-31, one in bits 32-63), so that one addition sums
// two channels. A lane holds up to 65537 x 65535 = 2^32 - 1, so weighted pixels are added in
// chunks whose weights stay below that and then flushed into 64-bit sums.
class LaneSums {
 public:
  static constexpr uint64_t kLaneMask = 0x0000FFFF0000FFFFull;
  static constexpr uint32_t kLaneWeight = 65537;

  void Flush(ChannelSums& sums) {
    sums.channel[0] += fourthGreen_ & 0xFFFFFFFFu;
    sums.channel[2] += fourthGreen_ >> 32;
    sums.channel[1] += blueRed_ & 0xFFFFFFFFu;
    sums.channel[3] += blueRed_ >> 32;
    fourthGreen_ = blueRed_ = 0;
  }

  void Add(uint64_t pixel) {
    fourthGreen_ += pixel & kLaneMask;
    blueRed_ += (pixel >> 16) & kLaneMask;
  }

  // weight is at most 256, so a product never crosses into the next lane.
  void Add(uint64_t pixel, uint32_t weight) {
    fourthGreen_ += (pixel & kLaneMask) * weight;
    blueRed_ += ((pixel >> 16) & kLaneMask) * weight;
  }

 private:
  uint64_t fourthGreen_ = 0;
  uint64_t blueRed_ = 0;
};

uint64_t RoundedQuotient(const ChannelSums& sums, uint64_t divisor) {
  uint64_t pixel = 0;
  if (divisor < (uint64_t{1} << 32)) {
    // Each sum is at most 65535 x divisor, so the quotient is below 2^16 and the divisor below
    // 2^32: an exact quotient and the next integer lie at least 2^-48 apart relative to their
    // size, far beyond the 2^-53 a double rounds by, so the truncated double quotient is the
    // integer one (and an integer division costs several times as much).
    const auto d = static_cast<double>(divisor);
    for (int c = 0; c < 4; ++c) {
      auto value = static_cast<uint64_t>(static_cast<double>(sums.channel[c] + divisor / 2) / d);
      pixel |= (value & 0xFFFF) << (16 * c);
    }
    return pixel;
  }
  for (int c = 0; c < 4; ++c) {
    uint64_t value = (sums.channel[c] + divisor / 2) / divisor;
    pixel |= (value & 0xFFFF) << (16 * c);
  }
  return pixel;
}

// Mean of the block, rounded to nearest with halves up.
uint64_t BlockMean(const qor_Image& source, const Sample& column, const Sample& row) {
  ChannelSums sums;
  LaneSums lanes;
  uint32_t width = column.hi - column.lo + 1;
  uint32_t inLanes = 0;
  for (uint32_t sy = row.lo; sy <= row.hi; ++sy) {
    const uint64_t* pixel = source.Row(sy) + column.lo;
    for (uint32_t left = width; left > 0;) {
      if (inLanes == LaneSums::kLaneWeight) {
        lanes.Flush(sums);
        inLanes = 0;
      }
      uint32_t chunk = std::min(left, LaneSums::kLaneWeight - inLanes);
      for (uint32_t i = 0; i < chunk; ++i) lanes.Add(pixel[i]);
      pixel += chunk;
      left -= chunk;
      inLanes += chunk;
    }
  }
  lanes.Flush(sums);
  uint64_t count = uint64_t{width} * (row.hi - row.lo + 1);
  return RoundedQuotient(sums, count);
}

void ShrinkAverage(const qor_Image& source, qor_Image& destination,
                   const std::vector<Sample>& columns, const std::vector<Sample>& rows) {
  for (uint32_t y = 0; y < destination.Height(); ++y) {
    uint64_t* out = destination.Row(y);
    for (size_t x = 0; x < columns.size(); ++x) out[x] = BlockMean(source, columns[x], rows[y]);
  }
}

// Squared single-precision distances (s - at)^2 of every source index of every block along one
// axis, stored block after block; offset[d] is where block d starts.
struct SquaredDistances {
  std::vector<float> value;
  std::vector<size_t> offset;
};

SquaredDistances SquaredDistancesOf(const std::vector<Sample>& samples) {
  SquaredDistances d;
  d.offset.reserve(samples.size());
  for (const Sample& s : samples) {
    d.offset.push_back(d.value.size());
    for (uint32_t i = s.lo; i <= s.hi; ++i) {
      float delta = static_cast<float>(i) - s.at;
      d.value.push_back(delta * delta);
    }
  }
  // Four-wide loads of the last block read up to three entries past its end.
  d.value.insert(d.value.end(), 3, 0.0f);
  return d;
}

// The weights of one row of a block: w = 256 - trunc(256 x ((sx - fx)^2 + (sy - fy)^2) / D2) in
// single precision, never below 0 (rounding can push a far corner under). Returns their sum.
// dx2 and weights have room for width rounded up to a multiple of 4.
uint64_t RowWeights(const float* dx2, float rowDistance, float d2, uint32_t width,
                    uint32_t* weights) {
#if defined(__SSE2__)
  // The same single-precision operations in the same order, four at a time: the weights are
  // bit for bit those of the scalar loop.
  const __m128 scale = _mm_set1_ps(256.0f);
  const __m128 row = _mm_set1_ps(rowDistance);
  const __m128 divisor = _mm_set1_ps(d2);
  const __m128i full = _mm_set1_epi32(256);
  for (uint32_t i = 0; i < width; i += 4) {
    __m128 scaled = _mm_div_ps(_mm_mul_ps(scale, _mm_add_ps(_mm_loadu_ps(dx2 + i), row)), divisor);
    __m128i w = _mm_sub_epi32(full, _mm_cvttps_epi32(scaled));
    w = _mm_and_si128(w, _mm_cmpgt_epi32(w, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights + i), w);
  }
#else
  for (uint32_t i = 0; i < width; ++i) {
    float scaled = 256.0f * (dx2[i] + rowDistance) / d2;
    weights[i] = static_cast<uint32_t>(std::max(0, 256 - static_cast<int32_t>(scaled)));
  }
#endif
  uint64_t sum = 0;
  for (uint32_t k = 0; k < width; ++k) sum += weights[k];
  return sum;
}

#if defined(__SSE2__)
// Channel sums of weighted pixels in four 32-bit lanes (channels from bit 0, as ChannelSums). A
// lane takes 256 products of 65535 x 256 before it could overflow; then it is flushed.
class WeightedLanes {
 public:
  explicit WeightedLanes(ChannelSums& sums) : sums_(sums) {}
  ~WeightedLanes() { Flush(); }
  WeightedLanes(const WeightedLanes&) = delete;
  WeightedLanes& operator=(const WeightedLanes&) = delete;

  void AddRow(const uint64_t* pixel, const uint32_t* weights, uint32_t count) {
    uint32_t i = 0;
    for (; i + 2 <= count; i += 2) {
      Room(2);
      Add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + i)),
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + i)));
    }
    if (i < count) {
      Room(1);  // the second pixel of the pair is 0 with weight 0
      Add(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + i)),
          _mm_cvtsi32_si128(static_cast<int>(weights[i])));
    }
  }

 private:
  // Two pixels times their weights (32-bit, at most 256): 16-bit channels times 16-bit weights
  // give 32-bit products, the low and high halves interleaved.
  void Add(__m128i pair, __m128i weights) {
    __m128i w = _mm_packs_epi32(weights, weights);  // w0 w1 w0 w1 ... (16-bit)
    w = _mm_unpacklo_epi16(w, w);                   // w0 w0 w1 w1 ...
    w = _mm_unpacklo_epi32(w, w);                   // w0 x4, w1 x4
    __m128i low = _mm_mullo_epi16(pair, w);
    __m128i high = _mm_mulhi_epu16(pair, w);
    lanes_ = _mm_add_epi32(lanes_, _mm_unpacklo_epi16(low, high));
    lanes_ = _mm_add_epi32(lanes_, _mm_unpackhi_epi16(low, high));
  }

  void Room(uint32_t products) {
    if (inLanes_ + products > kCapacity) Flush();
    inLanes_ += products;
  }

  void Flush() {
    alignas(16) uint32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), lanes_);
    for (int c = 0; c < 4; ++c) sums_.channel[c] += lane[c];
    lanes_ = _mm_setzero_si128();
    inLanes_ = 0;
  }

  static constexpr uint32_t kCapacity = LaneSums::kLaneWeight / 256;
  ChannelSums& sums_;
  __m128i lanes_ = _mm_setzero_si128();
  uint32_t inLanes_ = 0;
};
#else
// The portable form: two channels per 64-bit word.
class WeightedLanes {
 public:
  explicit WeightedLanes(ChannelSums& sums) : sums_(sums) {}
  ~WeightedLanes() { lanes_.Flush(sums_); }
  WeightedLanes(const WeightedLanes&) = delete;
  WeightedLanes& operator=(const WeightedLanes&) = delete;

  void AddRow(const uint64_t* pixel, const uint32_t* weights, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      if (inLanes_ == kCapacity) {
        lanes_.Flush(sums_);
        inLanes_ = 0;
      }
      lanes_.Add(pixel[i], weights[i]);
      ++inLanes_;
    }
  }

 private:
  static constexpr uint32_t kCapacity = LaneSums::kLaneWeight / 256;
  ChannelSums& sums_;
  LaneSums lanes_;
  uint32_t inLanes_ = 0;
};
#endif

// Weighted mean with w = 256 - trunc(256 x ((sx - fx)^2 + (sy - fy)^2) / D2), single precision.
// `weights` has room for a block row rounded up to a multiple of 4.
uint64_t BlockCubic(const qor_Image& source, const Sample& column, const float* dx2,
                    const Sample& row, const float* dy2, uint32_t* weights) {
  uint32_t width = column.hi - column.lo + 1;
  uint32_t height = row.hi - row.lo + 1;
  auto d2 =
      static_cast<float>(static_cast<double>(width) * width + static_cast<double>(height) * height);
  ChannelSums sums;
  uint64_t totalWeight = 0;
  {
    WeightedLanes lanes(sums);
    for (uint32_t j = 0; j < height; ++j) {
      totalWeight += RowWeights(dx2, dy2[j], d2, width, weights);
      lanes.AddRow(source.Row(row.lo + j) + column.lo, weights, width);
    }
  }
  // Rounding can only zero the weight of a far corner; a block of zero weight keeps its first
  // pixel.
  if (totalWeight == 0) return source.Row(row.lo)[column.lo];
  return RoundedQuotient(sums, totalWeight);
}

#if defined(__SSE2__)
// 1 / t for every total t of four weights (each at most 256), rounded up to the next double.
// For a sum n < 2^27 the product n x r is then never below n / t, and above it by less than
// 2^-33, while a quotient that is not whole lies at least 1 / t >= 2^-10 below the next integer:
// truncating the product gives floor(n / t) exactly, at the cost of a multiplication instead
// of a division. (At a whole quotient k, rounding to nearest cannot take n x r below k, which
// a double holds exactly.)
class TotalReciprocals {
 public:
  static constexpr uint32_t kLargestTotal = 4 * 256;
  TotalReciprocals() {
    value_[0] = 0.0;
    for (uint32_t t = 1; t <= kLargestTotal; ++t) {
      value_[t] = std::nextafter(1.0 / static_cast<double>(t), 2.0);
    }
  }
  double operator[](uint32_t total) const { return value_[total]; }

 private:
  double value_[kLargestTotal + 1];
};

const TotalReciprocals& Reciprocals() {
  static const TotalReciprocals reciprocals;
  return reciprocals;
}

// One 2 x 2 block of BlockCubic, the block of every shrink by less than half: the four weights
// at once (D2 = 8, and 256 x d / 8 is 32 x d bit for bit: both scale by powers of two), the
// weighted channels in 32-bit lanes (four products of at most 65535 x 256 each) and the rounded
// means by the reciprocals above. rows holds y0 y0 y1 y1.
inline uint64_t BlockCubic2x2(const uint64_t* top, const uint64_t* bottom, const float* dx2,
                              __m128 rows, const TotalReciprocals& reciprocal) {
  // Two floats, loaded as 64 bits with no alignment asked of them.
  const __m128 columnPair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dx2)));
  const __m128 distances =
      _mm_add_ps(_mm_movelh_ps(columnPair, columnPair), rows);  // x0y0 x1y0 x0y1 x1y1
  __m128i w = _mm_sub_epi32(_mm_set1_epi32(256),
                            _mm_cvttps_epi32(_mm_mul_ps(_mm_set1_ps(32.0f), distances)));
  w = _mm_and_si128(w, _mm_cmpgt_epi32(w, _mm_setzero_si128()));
  __m128i totals = _mm_add_epi32(w, _mm_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 3, 2)));
  totals = _mm_add_epi32(totals, _mm_shuffle_epi32(totals, _MM_SHUFFLE(2, 3, 0, 1)));
  const auto total = static_cast<uint32_t>(_mm_cvtsi128_si32(totals));
  if (total == 0) return top[0];  // rounding zeroed every weight: the block keeps its first pixel
  __m128i w16 = _mm_packs_epi32(w, w);                 // w0 w1 w2 w3 w0 w1 w2 w3
  w16 = _mm_unpacklo_epi16(w16, w16);                  // w0 w0 w1 w1 w2 w2 w3 w3
  const __m128i upper = _mm_unpacklo_epi32(w16, w16);  // w0 x4, w1 x4
  const __m128i lower = _mm_unpackhi_epi32(w16, w16);  // w2 x4, w3 x4
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
  const __m128i aLow = _mm_mullo_epi16(a, upper), aHigh = _mm_mulhi_epu16(a, upper);
  const __m128i bLow = _mm_mullo_epi16(b, lower), bHigh = _mm_mulhi_epu16(b, lower);
  __m128i sum = _mm_add_epi32(_mm_unpacklo_epi16(aLow, aHigh), _mm_unpackhi_epi16(aLow, aHigh));
  sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_unpacklo_epi16(bLow, bHigh),
                                         _mm_unpackhi_epi16(bLow, bHigh)));
  sum = _mm_add_epi32(sum, _mm_srli_epi32(totals, 1));
  const __m128d r = _mm_set1_pd(reciprocal[total]);
  const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(sum), r));
  const __m128i high = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(sum, 8)), r));
  // Means up to 65535 do not fit the signed 16-bit packing: shifted down by 0x8000 they do, and
  // the same shift on 16 bits brings them back.
  __m128i mean = _mm_sub_epi32(_mm_unpacklo_epi64(low, high), _mm_set1_epi32(0x8000));
  mean = _mm_xor_si128(_mm_packs_epi32(mean, mean), _mm_set1_epi16(static_cast<int16_t>(0x8000)));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(mean));
}

// A row of 2 x 2 blocks; dy2 holds the row's two squared distances.
void ShrinkRowCubic2x2(const uint64_t* top, const uint64_t* bottom,
                       const std::vector<Sample>& columns, const SquaredDistances& dx2,
                       const float* dy2, uint64_t* out, size_t from = 0) {
  const TotalReciprocals& reciprocal = Reciprocals();
  const __m128 rowPair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dy2)));
  const __m128 rows = _mm_unpacklo_ps(rowPair, rowPair);
  for (size_t x = from; x < columns.size(); ++x) {
    const uint32_t lo = columns[x].lo;
    out[x] = BlockCubic2x2(top + lo, bottom + lo, dx2.value.data() + dx2.offset[x], rows,
                           reciprocal);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PXB_SHRINK_AVX2 1
// The same row two blocks at a time in the two halves of 256-bit registers: every operation is
// the one of BlockCubic2x2 on the same values (the maximum with 0 equals its masking), so the
// pixels are bit for bit the same; only fewer instructions carry them.
__attribute__((target("avx2"))) void ShrinkRowCubic2x2Avx2(const uint64_t* top,
                                                           const uint64_t* bottom,
                                                           const std::vector<Sample>& columns,
                                                           const SquaredDistances& dx2,
                                                           const float* dy2, uint64_t* out) {
  const TotalReciprocals& reciprocal = Reciprocals();
  const __m128 rowPair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dy2)));
  const __m128 rows = _mm_unpacklo_ps(rowPair, rowPair);
  const __m256 bothRows = _mm256_set_m128(rows, rows);
  const __m256 scale = _mm256_set1_ps(32.0f);
  const __m256i full = _mm256_set1_epi32(256);
  const __m128i bias = _mm_set1_epi32(0x8000);
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  size_t x = 0;
  for (; x + 2 <= columns.size(); x += 2) {
    const __m128 a = _mm_castsi128_ps(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dx2.value.data() + dx2.offset[x])));
    const __m128 b = _mm_castsi128_ps(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dx2.value.data() + dx2.offset[x + 1])));
    const __m256 distances =
        _mm256_add_ps(_mm256_set_m128(_mm_movelh_ps(b, b), _mm_movelh_ps(a, a)), bothRows);
    __m256i w = _mm256_sub_epi32(full, _mm256_cvttps_epi32(_mm256_mul_ps(scale, distances)));
    w = _mm256_max_epi32(w, _mm256_setzero_si256());
    __m256i totals = _mm256_add_epi32(w, _mm256_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 3, 2)));
    totals = _mm256_add_epi32(totals, _mm256_shuffle_epi32(totals, _MM_SHUFFLE(2, 3, 0, 1)));
    const auto totalA = static_cast<uint32_t>(_mm256_cvtsi256_si32(totals));
    const auto totalB =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(totals, 1)));
    const uint32_t loA = columns[x].lo, loB = columns[x + 1].lo;
    if (totalA == 0 || totalB == 0) {  // a block of zero weight keeps its first pixel
      out[x] = BlockCubic2x2(top + loA, bottom + loA, dx2.value.data() + dx2.offset[x], rows,
                             reciprocal);
      out[x + 1] = BlockCubic2x2(top + loB, bottom + loB, dx2.value.data() + dx2.offset[x + 1],
                                 rows, reciprocal);
      continue;
    }
    __m256i w16 = _mm256_packs_epi32(w, w);
    w16 = _mm256_unpacklo_epi16(w16, w16);
    const __m256i upper = _mm256_unpacklo_epi32(w16, w16);
    const __m256i lower = _mm256_unpackhi_epi32(w16, w16);
    const __m256i p = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(top + loB),
                                          reinterpret_cast<const __m128i*>(top + loA));
    const __m256i q = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(bottom + loB),
                                          reinterpret_cast<const __m128i*>(bottom + loA));
    const __m256i pLow = _mm256_mullo_epi16(p, upper), pHigh = _mm256_mulhi_epu16(p, upper);
    const __m256i qLow = _mm256_mullo_epi16(q, lower), qHigh = _mm256_mulhi_epu16(q, lower);
    __m256i sum =
        _mm256_add_epi32(_mm256_unpacklo_epi16(pLow, pHigh), _mm256_unpackhi_epi16(pLow, pHigh));
    sum = _mm256_add_epi32(sum, _mm256_add_epi32(_mm256_unpacklo_epi16(qLow, qHigh),
                                                 _mm256_unpackhi_epi16(qLow, qHigh)));
    sum = _mm256_add_epi32(sum, _mm256_srli_epi32(totals, 1));
    const __m128i meanA = _mm256_cvttpd_epi32(_mm256_mul_pd(
        _mm256_cvtepi32_pd(_mm256_castsi256_si128(sum)), _mm256_set1_pd(reciprocal[totalA])));
    const __m128i meanB = _mm256_cvttpd_epi32(_mm256_mul_pd(
        _mm256_cvtepi32_pd(_mm256_extracti128_si256(sum, 1)), _mm256_set1_pd(reciprocal[totalB])));
    const __m128i means = _mm_xor_si128(
        _mm_packs_epi32(_mm_sub_epi32(meanA, bias), _mm_sub_epi32(meanB, bias)), flip);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), means);
  }
  if (x < columns.size()) ShrinkRowCubic2x2(top, bottom, columns, dx2, dy2, out, x);
}

// AVX2 where the processor has it; PXB_NO_AVX2 in the environment keeps the SSE2 rows, so that
// both can be checked on one machine.
bool UseAvx2() {
  static const bool available = __builtin_cpu_supports("avx2") != 0;
  return available && std::getenv("PXB_NO_AVX2") == nullptr;
}
#endif
#endif

void ShrinkCubic(const qor_Image& source, qor_Image& destination,
                 const std::vector<Sample>& columns, const std::vector<Sample>& rows) {
  SquaredDistances dx2 = SquaredDistancesOf(columns);
  SquaredDistances dy2 = SquaredDistancesOf(rows);
  uint32_t widest = 0;
  bool columnPairs = true;
  for (const Sample& column : columns) {
    widest = std::max(widest, column.hi - column.lo + 1);
    columnPairs = columnPairs && column.hi == column.lo + 1;
  }
  std::vector<uint32_t> weights(size_t{widest} + 3);  // four-wide stores of a block row
#if defined(PXB_SHRINK_AVX2)
  const bool avx2 = UseAvx2();
#endif
  for (uint32_t y = 0; y < destination.Height(); ++y) {
    uint64_t* out = destination.Row(y);
    const float* rowDistances = dy2.value.data() + dy2.offset[y];
#if defined(__SSE2__)
    if (columnPairs && rows[y].hi == rows[y].lo + 1) {
#if defined(PXB_SHRINK_AVX2)
      if (avx2) {
        ShrinkRowCubic2x2Avx2(source.Row(rows[y].lo), source.Row(rows[y].hi), columns, dx2,
                              rowDistances, out);
        continue;
      }
#endif
      ShrinkRowCubic2x2(source.Row(rows[y].lo), source.Row(rows[y].hi), columns, dx2,
                        rowDistances, out);
      continue;
    }
#endif
    for (size_t x = 0; x < columns.size(); ++x) {
      out[x] = BlockCubic(source, columns[x], dx2.value.data() + dx2.offset[x], rows[y],
                          rowDistances, weights.data());
    }
  }
}

inline uint32_t ColorSum(uint64_t p) {
  return uint32_t{ns_qorlib::qor_PixelRed(p)} + ns_qorlib::qor_PixelGreen(p) +
         ns_qorlib::qor_PixelBlue(p);
}

// Scans each block row by row, left to right; the first pixel with the strictly smallest (or
// largest) red + green + blue wins over the starting choice.
template <bool kMinimum>
void ShrinkExtreme(const qor_Image& source, qor_Image& destination,
                   const std::vector<Sample>& columns, const std::vector<Sample>& rows) {
  const uint64_t startPixel = kMinimum ? ~uint64_t{0} : 0;
  const uint32_t startSum = kMinimum ? 3 * 0xFF00 : 0;
  for (uint32_t y = 0; y < destination.Height(); ++y) {
    uint64_t* out = destination.Row(y);
    for (size_t x = 0; x < columns.size(); ++x) {
      uint64_t best = startPixel;
      uint32_t bestSum = startSum;
      for (uint32_t sy = rows[y].lo; sy <= rows[y].hi; ++sy) {
        const uint64_t* in = source.Row(sy);
        for (uint32_t sx = columns[x].lo; sx <= columns[x].hi; ++sx) {
          uint32_t sum = ColorSum(in[sx]);
          if (kMinimum ? sum < bestSum : sum > bestSum) {
            bestSum = sum;
            best = in[sx];
          }
        }
      }
      out[x] = best;
    }
  }
}

}  // namespace

void CopyNearest(const qor_Image& source, qor_Image& destination,
                 const std::vector<Sample>& columns, const std::vector<Sample>& rows) {
  std::vector<uint32_t> pick(columns.size());
  for (size_t x = 0; x < columns.size(); ++x) pick[x] = Nearest(columns[x]);
  for (uint32_t y = 0; y < destination.Height(); ++y) {
    const uint64_t* in = source.Row(Nearest(rows[y]));
    uint64_t* out = destination.Row(y);
    for (size_t x = 0; x < pick.size(); ++x) out[x] = in[pick[x]];
  }
}

int32_t Shrink(const qor_Image& source, qor_Image& destination, int32_t algorithm) {
  if (algorithm < kNearest || algorithm > kMaximum) return kResultRefused;
  std::vector<Sample> columns = SampleAxis(source.Width(), destination.Width());
  std::vector<Sample> rows = SampleAxis(source.Height(), destination.Height());
  switch (algorithm) {
    case kNearest:
      CopyNearest(source, destination, columns, rows);
      break;
    case kAverage:
      ShrinkAverage(source, destination, columns, rows);
      break;
    case kCubic:
      ShrinkCubic(source, destination, columns, rows);
      break;
    case kMinimum:
      ShrinkExtreme<true>(source, destination, columns, rows);
      break;
    default:
      ShrinkExtreme<false>(source, destination, columns, rows);
      break;
  }
  return 0;
}

}  // namespace stdfx::resize
