// The enlarge pass: every destination pixel interpolates between the four source pixels around
// its projected position.
#include <cmath>

#include "plugins/stdfx/fx_resize.h"

namespace stdfx::resize {
namespace {

using ns_qorlib::qor_Image;

enum EnlargeAlgorithm : int32_t { kNearest = 0, kLinear = 1, kCubic = 2 };

#if defined(__SSE2__)
// The weights of neighbouring destination columns in pairs, for weights that hold for all rows.
std::vector<PairWeight> WeightPairs(const std::vector<uint32_t>& weights) {
  std::vector<PairWeight> pairs;
  for (size_t x = 0; x + 2 <= weights.size(); x += 2) {
    pairs.push_back(WeightPair(weights[x], weights[x + 1]));
  }
  return pairs;
}
#endif

// w = 1 - (at - lo) / ((hi - lo) + 0.0001), held as a single-precision float before it becomes a
// fixed-point weight; the 0.0001 keeps the last row and column finite.
uint32_t LinearWeight(const Sample& s) {
  auto w = static_cast<float>(1.0 - (static_cast<double>(s.at) - s.lo) / ((s.hi - s.lo) + 0.0001));
  return FixedWeight(w);
}

void EnlargeLinear(const qor_Image& source, qor_Image& destination,
                   const std::vector<Sample>& columns, const std::vector<Sample>& rows) {
  std::vector<uint32_t> columnWeight(columns.size());
  for (size_t x = 0; x < columns.size(); ++x) columnWeight[x] = LinearWeight(columns[x]);
#if defined(__SSE2__)
  std::vector<PairWeight> columnPairs = WeightPairs(columnWeight);
#endif
  // The vertical mix depends on the row and the source column only, so each destination row
  // mixes every source column once and the columns then pick from that.
  std::vector<uint64_t> vertical(source.Width());
  for (uint32_t y = 0; y < destination.Height(); ++y) {
    const Sample& row = rows[y];
    uint32_t rowWeight = LinearWeight(row);
    const uint64_t* top = source.Row(row.lo);
    const uint64_t* bottom = source.Row(row.hi);
    for (uint32_t sx = 0; sx < source.Width(); ++sx) {
      vertical[sx] = Mix(rowWeight, top[sx], bottom[sx]);
    }
    uint64_t* out = destination.Row(y);
    size_t x = 0;
#if defined(__SSE2__)
    for (; x + 2 <= columns.size(); x += 2) {
      const Sample& c0 = columns[x];
      const Sample& c1 = columns[x + 1];
      __m128i mixed = MixPair(columnPairs[x / 2], PixelPair(vertical[c0.lo], vertical[c1.lo]),
                              PixelPair(vertical[c0.hi], vertical[c1.hi]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), mixed);
    }
#endif
    for (; x < columns.size(); ++x) {
      out[x] = Mix(columnWeight[x], vertical[columns[x].lo], vertical[columns[x].hi]);
    }
  }
}

// For every column: 1 - near / (near + far) as a fixed-point weight, where near and far are the
// distances from the projected position to the upper and lower neighbour in that column; 0 when
// both are 0. Both can only be 0 in a row that lies exactly on its neighbours, so every other row
// runs a loop free of branches, which vectorises.
void DistanceWeights(const std::vector<double>& along2, double up2, double down2,
                     std::vector<uint32_t>& weights) {
  const size_t n = along2.size();
  // w lies in [0, 1], where the cast is FixedWeight.
  auto weight = [](double near, double far) {
    return static_cast<uint32_t>(static_cast<int32_t>((1.0 - near / (near + far)) * 65536.0));
  };
  if (up2 == 0 && down2 == 0) {
    for (size_t x = 0; x < n; ++x) {
      double d = std::sqrt(along2[x]);
      weights[x] = d == 0 ? 0 : weight(d, d);
    }
    return;
  }
  for (size_t x = 0; x < n; ++x) {
    weights[x] = weight(std::sqrt(along2[x] + up2), std::sqrt(along2[x] + down2));
  }
}

void EnlargeCubic(const qor_Image& source, qor_Image& destination,
                  const std::vector<Sample>& columns, const std::vector<Sample>& rows) {
  const size_t n = columns.size();
  // Squared offsets from the left and right neighbour, and the weight between the two columns.
  std::vector<double> toLeft2(n), toRight2(n);
  std::vector<uint32_t> across(n);
  for (size_t x = 0; x < n; ++x) {
    const Sample& c = columns[x];
    double toLo = static_cast<double>(c.at) - c.lo;
    double toHi = static_cast<double>(c.at) - c.hi;
    toLeft2[x] = toLo * toLo;
    toRight2[x] = toHi * toHi;
    across[x] = FixedWeight(c.hi == c.lo ? 0.0 : 1.0 - toLo / (c.hi - c.lo));
  }
#if defined(__SSE2__)
  std::vector<PairWeight> acrossPairs = WeightPairs(across);
#endif
  std::vector<uint32_t> leftWeight(n), rightWeight(n);
  for (uint32_t y = 0; y < destination.Height(); ++y) {
    const Sample& row = rows[y];
    double up = static_cast<double>(row.at) - row.lo;
    double down = static_cast<double>(row.at) - row.hi;
    DistanceWeights(toLeft2, up * up, down * down, leftWeight);    // dA and dC
    DistanceWeights(toRight2, up * up, down * down, rightWeight);  // dB and dD
    const uint64_t* top = source.Row(row.lo);
    const uint64_t* bottom = source.Row(row.hi);
    uint64_t* out = destination.Row(y);
    size_t x = 0;
#if defined(__SSE2__)
    for (; x + 2 <= n; x += 2) {
      const uint32_t lo0 = columns[x].lo, hi0 = columns[x].hi;
      const uint32_t lo1 = columns[x + 1].lo, hi1 = columns[x + 1].hi;
      __m128i left = MixPair(WeightPair(leftWeight[x], leftWeight[x + 1]),
                             PixelPair(top[lo0], top[lo1]), PixelPair(bottom[lo0], bottom[lo1]));
      __m128i right = MixPair(WeightPair(rightWeight[x], rightWeight[x + 1]),
                              PixelPair(top[hi0], top[hi1]), PixelPair(bottom[hi0], bottom[hi1]));
      __m128i mixed = MixPair(acrossPairs[x / 2], left, right);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), mixed);
    }
#endif
    for (; x < n; ++x) {
      uint32_t lo = columns[x].lo, hi = columns[x].hi;
      uint64_t left = Mix(leftWeight[x], top[lo], bottom[lo]);
      uint64_t right = Mix(rightWeight[x], top[hi], bottom[hi]);
      out[x] = Mix(across[x], left, right);
    }
  }
}

}  // namespace

int32_t Enlarge(const qor_Image& source, qor_Image& destination, int32_t algorithm) {
  if (algorithm < kNearest || algorithm > kCubic) return kResultRefused;
  std::vector<Sample> columns = SampleAxis(source.Width(), destination.Width());
  std::vector<Sample> rows = SampleAxis(source.Height(), destination.Height());
  switch (algorithm) {
    case kNearest:
      CopyNearest(source, destination, columns, rows);
      break;
    case kLinear:
      EnlargeLinear(source, destination, columns, rows);
      break;
    default:
      EnlargeCubic(source, destination, columns, rows);
      break;
  }
  return 0;
}

}  // namespace stdfx::resize
