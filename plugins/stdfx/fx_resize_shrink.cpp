// The shrink pass: every destination pixel combines the block of source pixels under it.
#include <algorithm>

#include "plugins/stdfx/fx_resize.h"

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
  return d;
}

// Weighted mean with w = 256 - trunc(256 x ((sx - fx)^2 + (sy - fy)^2) / D2), single precision.
uint64_t BlockCubic(const qor_Image& source, const Sample& column, const float* dx2,
                    const Sample& row, const float* dy2) {
  constexpr uint32_t kMaxWeight = 256;
  constexpr uint32_t kChunk = LaneSums::kLaneWeight / kMaxWeight;
  uint32_t width = column.hi - column.lo + 1;
  uint32_t height = row.hi - row.lo + 1;
  auto d2 =
      static_cast<float>(static_cast<double>(width) * width + static_cast<double>(height) * height);
  ChannelSums sums;
  LaneSums lanes;
  uint64_t totalWeight = 0;
  uint32_t inLanes = 0;
  for (uint32_t j = 0; j < height; ++j) {
    const uint64_t* pixel = source.Row(row.lo + j) + column.lo;
    const float rowDistance = dy2[j];
    for (uint32_t start = 0; start < width;) {
      if (inLanes == kChunk) {
        lanes.Flush(sums);
        inLanes = 0;
      }
      uint32_t end = std::min(width, start + (kChunk - inLanes));
      for (uint32_t i = start; i < end; ++i) {
        float scaled = 256.0f * (dx2[i] + rowDistance) / d2;
        // Never below 0: a block pixel lies closer than the block's diagonal.
        auto weight = static_cast<uint32_t>(std::max(0, 256 - static_cast<int32_t>(scaled)));
        lanes.Add(pixel[i], weight);
        totalWeight += weight;
      }
      inLanes += end - start;
      start = end;
    }
  }
  lanes.Flush(sums);
  // Rounding can only zero the weight of a far corner; a block of zero weight keeps its first
  // pixel.
  if (totalWeight == 0) return source.Row(row.lo)[column.lo];
  return RoundedQuotient(sums, totalWeight);
}

void ShrinkCubic(const qor_Image& source, qor_Image& destination,
                 const std::vector<Sample>& columns, const std::vector<Sample>& rows) {
  SquaredDistances dx2 = SquaredDistancesOf(columns);
  SquaredDistances dy2 = SquaredDistancesOf(rows);
  for (uint32_t y = 0; y < destination.Height(); ++y) {
    uint64_t* out = destination.Row(y);
    const float* rowDistances = dy2.value.data() + dy2.offset[y];
    for (size_t x = 0; x < columns.size(); ++x) {
      out[x] =
          BlockCubic(source, columns[x], dx2.value.data() + dx2.offset[x], rows[y], rowDistances);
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
