// The enlarge pass: every destination pixel interpolates between the four source pixels around
// its projected position.
#include <cmath>

#include "plugins/stdfx/fx_resize.h"

namespace stdfx::resize {
namespace {

using ns_qorlib::qor_Image;

enum EnlargeAlgorithm : int32_t { kNearest = 0, kLinear = 1, kCubic = 2 };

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
    for (size_t x = 0; x < columns.size(); ++x) {
      out[x] = Mix(columnWeight[x], vertical[columns[x].lo], vertical[columns[x].hi]);
    }
  }
}

// 1 - near / (near + far), or 0 when both distances are 0.
uint32_t DistanceWeight(double near, double far) {
  double total = near + far;
  return FixedWeight(total == 0 ? 0.0 : 1.0 - near / total);
}

void EnlargeCubic(const qor_Image& source, qor_Image& destination,
                  const std::vector<Sample>& columns, const std::vector<Sample>& rows) {
  // Offsets from the two neighbours along each axis, and the weight between the two columns.
  struct Offsets {
    double toLo2;
    double toHi2;
    uint32_t weight;
  };
  std::vector<Offsets> across(columns.size());
  for (size_t x = 0; x < columns.size(); ++x) {
    const Sample& c = columns[x];
    double toLo = static_cast<double>(c.at) - c.lo;
    double toHi = static_cast<double>(c.at) - c.hi;
    double w = c.hi == c.lo ? 0.0 : 1.0 - toLo / (c.hi - c.lo);
    across[x] = {toLo * toLo, toHi * toHi, FixedWeight(w)};
  }
  for (uint32_t y = 0; y < destination.Height(); ++y) {
    const Sample& row = rows[y];
    double up = static_cast<double>(row.at) - row.lo;
    double down = static_cast<double>(row.at) - row.hi;
    double up2 = up * up, down2 = down * down;
    const uint64_t* top = source.Row(row.lo);
    const uint64_t* bottom = source.Row(row.hi);
    uint64_t* out = destination.Row(y);
    for (size_t x = 0; x < columns.size(); ++x) {
      const Offsets& o = across[x];
      double dA = std::sqrt(o.toLo2 + up2);
      double dB = std::sqrt(o.toHi2 + up2);
      double dC = std::sqrt(o.toLo2 + down2);
      double dD = std::sqrt(o.toHi2 + down2);
      uint32_t lo = columns[x].lo, hi = columns[x].hi;
      uint64_t left = Mix(DistanceWeight(dA, dC), top[lo], bottom[lo]);
      uint64_t right = Mix(DistanceWeight(dB, dD), top[hi], bottom[hi]);
      out[x] = Mix(o.weight, left, right);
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
