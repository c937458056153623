#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "process_test_support.h"

namespace fx_test {
namespace {

using ns_qorlib::qor_PixelBlue;
using ns_qorlib::qor_PixelFourth;
using ns_qorlib::qor_PixelGreen;
using ns_qorlib::qor_PixelRed;

constexpr char kResize[] = "Process - Resize";

std::string Algorithms(int enlarge, int shrink) {
  return "Enlarge Algorithm=" + std::to_string(enlarge) +
         "\r\nShrink Algorithm=" + std::to_string(shrink) + "\r\n";
}

// Sources hold one value in all four channels, so every channel must come out the same.
struct ResizeCase {
  const char* name;
  uint32_t rows, columns;
  uint16_t source[16];
  uint32_t toRows, toColumns;
  int enlarge, shrink;
  uint32_t expected[16];
};

constexpr ResizeCase kResizeCases[] = {
    // Shrinking one row 0, FF00, 0, FF00 to two columns. Cubic: weights 256 and 205 (D2 = 5),
    // (205 x 65280 + 461 / 2) / 461 = 29029.
    {"AverageOfOneRow", 1, 4, {0, 0xFF00, 0, 0xFF00}, 1, 2, 0, 1, {32640, 32640}},
    {"CubicOfOneRow", 1, 4, {0, 0xFF00, 0, 0xFF00}, 1, 2, 0, 2, {29029, 29029}},
    // wx = 1 - 0.5 / 1.0001 as a float gives l = 32771, m = 32765: 65280 x 32765 >> 16 = 32637.
    // The last column mixes a pixel with itself at weight -4999 and still gives 65280.
    {"LinearEnlargementOfOneRow", 1, 2, {0, 0xFF00}, 1, 4, 1, 0, {0, 32637, 65280, 65280}},
    {"CubicEnlargementOfOneRow", 1, 2, {0, 0xFF00}, 1, 4, 2, 0, {0, 32640, 65280, 65280}},
    // Blocks of 3 columns shrunk to 2 are columns 0-1 and 1-2; halves round up: 15.5 and 30.5.
    {"OverlappingBlocks", 1, 3, {10, 21, 40}, 1, 2, 0, 1, {16, 31}},
    {"NearestRepeatsEachPixel",
     2,
     2,
     {1, 2, 3, 4},
     4,
     4,
     0,
     0,
     {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
    // 5 to 3 columns: positions 0, 1.67, 3.33 pick columns 0, 2 and 3.
    {"NearestShrinkPicksCloserNeighbour", 1, 5, {1, 2, 3, 4, 5}, 1, 3, 0, 0, {1, 3, 4}},
    // Sums 10, 18, 42, 50 over four pixels each, rounded.
    {"AverageOf2x2Blocks",
     4,
     4,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     2,
     2,
     0,
     1,
     {3, 5, 11, 13}},
    // D2 = 8, weights 256, 224, 224, 192: (192 x 65280 + 448) / 896 = 13989.
    {"CubicOf2x2Block", 2, 2, {0, 0, 0, 0xFF00}, 1, 1, 0, 2, {13989}},
    // At (0, 1): wL = wR = 1 - 0.5 / (0.5 + sqrt(1.25)), l = 45284, then wx = 0.5.
    {"CubicEnlargementOf2x2",
     2,
     2,
     {0, 0, 0, 0xFF00},
     4,
     4,
     2,
     0,
     {0, 10086, 0, 20172, 0, 16320, 32640, 32640, 0, 32640, 65280, 65280, 0, 32640, 65280, 65280}},
    // Odd widths: the last column of each row is mixed on its own.
    {"CubicEnlargementToOddWidth",
     2,
     2,
     {0, 0, 0, 0xFF00},
     3,
     5,
     2,
     0,
     {0, 8871, 8563, 10704, 22177, 0, 14792, 33508, 41886, 36980, 0, 26112, 52224, 65280, 65280}},
    {"LinearEnlargementToOddWidth",
     2,
     2,
     {0, 0, 0, 0xFF00},
     3,
     5,
     1,
     0,
     {0, 0, 0, 0, 0, 0, 17404, 34809, 43515, 43516, 0, 26109, 52218, 65278, 65279}},
    // Pure white from 8-bit data is never strictly below 3 x FF00: the start pixel stays.
    {"MinimumOfWhiteIsFFFF", 2, 2, {0xFF00, 0xFF00, 0xFF00, 0xFF00}, 1, 1, 0, 3, {0xFFFF}},
    {"MaximumOfBlackIsZero", 2, 2, {0, 0, 0, 0}, 1, 1, 0, 4, {0}},
    {"MinimumOfBlock", 2, 2, {9, 4, 7, 5}, 1, 1, 0, 3, {4}},
    {"MaximumOfBlock", 2, 2, {9, 4, 70, 5}, 1, 1, 0, 4, {70}},
    // Wider but lower: enlarge to 2 x 4 first (columns 0, 0, 1, 1), then shrink the rows; the
    // shrink of an unchanged width averages neighbouring columns.
    {"WiderButLowerEnlargesFirst", 2, 2, {0, 100, 200, 300}, 1, 4, 0, 1, {100, 150, 200, 200}},
    {"NarrowerButHigherEnlargesFirst", 2, 2, {0, 200, 100, 300}, 4, 1, 0, 1, {100, 150, 200, 200}},
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class ResizeTest : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeTest, FillsTheDestinationToTheLastBit) {
  const ResizeCase& c = GetParam();
  qor_Image64bitRGB source, destination;
  Fill(source, c.rows, c.columns,
       [&](uint32_t r, uint32_t col) { return Gray4(c.source[r * c.columns + col]); });
  ASSERT_TRUE(destination.SetSize(c.toRows, c.toColumns));
  OptionFile options("Process - Resize", Algorithms(c.enlarge, c.shrink));
  ASSERT_EQ(Process(kResize, destination, source, options), 0);
  ASSERT_EQ(destination.Height(), c.toRows);
  ASSERT_EQ(destination.Width(), c.toColumns);
  for (uint32_t r = 0; r < c.toRows; ++r) {
    for (uint32_t col = 0; col < c.toColumns; ++col) {
      uint64_t p = destination.GetPixel(r, col);
      uint32_t want = c.expected[r * c.toColumns + col];
      EXPECT_EQ(qor_PixelRed(p), want) << "row " << r << " column " << col;
      EXPECT_EQ(qor_PixelGreen(p), want);
      EXPECT_EQ(qor_PixelBlue(p), want);
      EXPECT_EQ(qor_PixelFourth(p), want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WorkedNumbers, ResizeTest, testing::ValuesIn(kResizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Of several pixels with the same red + green + blue the first in scan order wins; a sum equal to
// the starting value does not replace the starting pixel.
TEST(ResizeTest, MinimumAndMaximumKeepTheFirstOfEqualSums) {
  struct Case {
    int shrink;
    uint64_t pixels[2];
    uint64_t expected;
  };
  constexpr uint64_t kReddish = qor_MakePixel(100, 0, 0, 1);
  constexpr uint64_t kGreenish = qor_MakePixel(0, 100, 0, 2);
  constexpr uint64_t kAlmostWhite = qor_MakePixel(0xFFFF, 0xFF00, 0xFE01, 3);  // sum 3 x FF00
  constexpr Case kCases[] = {
      {3, {kReddish, kGreenish}, kReddish},        {3, {kGreenish, kReddish}, kGreenish},
      {4, {kGreenish, kReddish}, kGreenish},       {3, {kAlmostWhite, kAlmostWhite}, ~uint64_t{0}},
      {4, {kAlmostWhite, kReddish}, kAlmostWhite},
  };
  for (const Case& c : kCases) {
    qor_Image64bitRGB source, destination;
    Fill(source, 1, 2, [&](uint32_t, uint32_t col) { return c.pixels[col]; });
    ASSERT_TRUE(destination.SetSize(1, 1));
    OptionFile options("Process - Resize", Algorithms(1, c.shrink));
    ASSERT_EQ(Process(kResize, destination, source, options), 0);
    EXPECT_EQ(destination.GetPixel(0, 0), c.expected) << "shrink " << c.shrink;
  }
}

// The two products of a mix are truncated separately, so white comes out slightly below white.
TEST(ResizeTest, LinearEnlargementOfWhiteStaysWithinOneStepOfWhite) {
  qor_Image64bitRGB source, destination;
  Fill(source, 3, 3, [](uint32_t, uint32_t) { return ns_qorlib::qor_MakePixel8(255, 255, 255); });
  ASSERT_TRUE(destination.SetSize(7, 7));
  OptionFile options("Process - Resize", Algorithms(1, 0));
  ASSERT_EQ(Process(kResize, destination, source, options), 0);
  bool belowWhite = false;
  for (const auto& row : RedChannel(destination)) {
    for (uint32_t v : row) {
      EXPECT_GE(v, 0xFEFEu);
      EXPECT_LE(v, 0xFF00u);
      belowWhite = belowWhite || v < 0xFF00;
    }
  }
  EXPECT_TRUE(belowWhite);
}

// Blocks of more pixels than a 32-bit channel sum can take. Half black, half 0xFFFF averages to
// 32767.5, rounded up; a uniform block keeps its value under any weights.
TEST(ResizeTest, LargeBlocksAreSummedWithoutOverflow) {
  struct Case {
    uint32_t rows, columns;
    int shrink;
    uint16_t left, right;  // the values of the left and right half
    uint32_t expected;
  };
  constexpr Case kCases[] = {
      {1, 70000, 1, 0, 0xFFFF, 32768},        // one block row wider than a lane can hold
      {300, 300, 1, 0, 0xFFFF, 32768},        // 90000 pixels over many rows
      {300, 300, 2, 0xFFFF, 0xFFFF, 0xFFFF},  // weighted sums far beyond 32 bits
  };
  for (const Case& c : kCases) {
    qor_Image64bitRGB source, destination;
    Fill(source, c.rows, c.columns,
         [&](uint32_t, uint32_t col) { return Gray4(col < c.columns / 2 ? c.left : c.right); });
    ASSERT_TRUE(destination.SetSize(1, 1));
    OptionFile options("Process - Resize", Algorithms(1, c.shrink));
    ASSERT_EQ(Process(kResize, destination, source, options), 0);
    EXPECT_EQ(qor_PixelRed(destination.GetPixel(0, 0)), c.expected)
        << c.rows << " x " << c.columns << " shrink " << c.shrink;
    EXPECT_EQ(qor_PixelFourth(destination.GetPixel(0, 0)), c.expected);
  }
}

// 69999 x 70000 does not fit 32 bits; the block positions must still be the exact quotients.
TEST(ResizeTest, WideImagesKeepExactPositions) {
  qor_Image64bitRGB source, destination;
  Fill(source, 1, 70000, [](uint32_t, uint32_t col) {
    return qor_MakePixel(static_cast<uint16_t>(col), static_cast<uint16_t>(col >> 16), 0, 0);
  });
  ASSERT_TRUE(destination.SetSize(1, 69999));
  OptionFile options("Process - Resize", Algorithms(1, 0));
  ASSERT_EQ(Process(kResize, destination, source, options), 0);
  // Column x projects to x + x / 69999: the left neighbour well below the middle, the right one
  // well above it (near the middle the float position rounds to a tie). From x = 61356 on,
  // x x 70000 overflows 32 bits.
  for (uint32_t x : {0u, 1u, 30000u, 40000u, 65000u, 69998u}) {
    uint32_t picked = x < 35000 ? x : x + 1;
    uint64_t p = destination.GetPixel(0, x);
    EXPECT_EQ(qor_PixelRed(p) | uint32_t{qor_PixelGreen(p)} << 16, picked) << "column " << x;
  }
}

TEST(ResizeTest, SameSizeCopiesEveryChannelAndKeepsTheDestinationsOtherParts) {
  qor_Image64bitRGB source, destination;
  Fill(source, 3, 2, [](uint32_t r, uint32_t c) { return qor_MakePixel(1, 2, 3, 10 * r + c); });
  ASSERT_TRUE(destination.SetSize(3, 2));
  destination.SetInfoText(ns_qorlib::qor_InfoWrittenPath, "/kept");
  destination.SetKeyPixelValue(42);
  OptionFile options("Process - Resize", Algorithms(1, 2));
  ASSERT_EQ(Process(kResize, destination, source, options), 0);
  EXPECT_TRUE(SamePixels(destination, source));
  EXPECT_STREQ(destination.GetInfoText(ns_qorlib::qor_InfoWrittenPath), "/kept");
  EXPECT_EQ(destination.KeyPixelValue(), 42u);
  EXPECT_EQ(destination.InfoCount(), 1u);
}

// Missing or unreadable keys give linear enlarging and cubic shrinking.
TEST(ResizeTest, DefaultsAreLinearAndCubic) {
  const std::string kOptionTexts[] = {"", "Enlarge Algorithm=fast\r\nShrink Algorithm=\r\n"};
  for (const std::string& text : kOptionTexts) {
    OptionFile options("Process - Resize", text);
    qor_Image64bitRGB row4, row2, shrunk, enlarged;
    Fill(row4, 1, 4, [](uint32_t, uint32_t c) { return Gray4(c % 2 ? 0xFF00 : 0); });
    Fill(row2, 1, 2, [](uint32_t, uint32_t c) { return Gray4(c ? 0xFF00 : 0); });
    ASSERT_TRUE(shrunk.SetSize(1, 2));
    ASSERT_TRUE(enlarged.SetSize(1, 4));
    ASSERT_EQ(Process(kResize, shrunk, row4, options), 0);
    ASSERT_EQ(Process(kResize, enlarged, row2, options), 0);
    EXPECT_EQ(qor_PixelRed(shrunk.GetPixel(0, 0)), 29029u) << text;
    EXPECT_EQ(qor_PixelRed(enlarged.GetPixel(0, 1)), 32637u) << text;
  }
}

// Unknown algorithms and empty sides give 1; a single pass refuses before writing any pixel.
TEST(ResizeTest, RefusesUnknownAlgorithmsAndEmptySides) {
  struct Case {
    const char* what;
    uint32_t sourceRows, sourceColumns, toRows, toColumns;
    int enlarge, shrink;
    bool untouched;
  };
  constexpr Case kCases[] = {
      {"enlarge 3", 2, 2, 4, 4, 3, 0, true},
      {"enlarge -1", 2, 2, 4, 4, -1, 0, true},
      {"shrink 5", 4, 4, 2, 2, 0, 5, true},
      {"shrink 65536, not wrapped to 0", 4, 4, 2, 2, 0, 65536, true},
      {"second pass of a mixed case", 2, 2, 1, 4, 0, 7, false},
      {"source without pixels", 0, 0, 3, 3, 0, 0, true},
  };
  constexpr uint64_t kUntouched = 0x1234567890ABCDEFull;
  for (const Case& c : kCases) {
    qor_Image64bitRGB source, destination;
    Fill(source, c.sourceRows, c.sourceColumns, [](uint32_t, uint32_t) { return Gray4(7); });
    Fill(destination, c.toRows, c.toColumns, [](uint32_t, uint32_t) { return kUntouched; });
    OptionFile options("Process - Resize", Algorithms(c.enlarge, c.shrink));
    EXPECT_EQ(Process(kResize, destination, source, options), 1) << c.what;
    ASSERT_EQ(destination.Height(), c.toRows) << c.what;
    if (c.untouched) {
      EXPECT_EQ(destination.GetPixel(0, 0), kUntouched) << c.what;
    }
  }
  qor_Image64bitRGB source, empty;
  Fill(source, 2, 2, [](uint32_t, uint32_t) { return Gray4(7); });
  EXPECT_EQ(Process(kResize, empty, source, OptionFile("Process - Resize", "")), 1);
}

// Extreme ratios. Growing one side while shrinking the other once went through an intermediate of
// the larger of each side: 1 column x 5,000,000 rows from 640 x 480 needed 5,000,000 x 640 pixels,
// failed beyond the pixel limit and left a black destination behind. A uniform picture must stay
// uniform at every size, within the step each of the two linear mixes may lose.
TEST(ResizeTest, ExtremeRatiosGiveTheRightPicture) {
  struct Case {
    uint32_t rows, columns, toRows, toColumns;
  };
  constexpr Case kCases[] = {
      {480, 640, 5000000, 1},
      {480, 640, 1, 5000000},
      {3000, 4000, 1, 1},
      {1, 1, 3000, 2000},
  };
  constexpr uint16_t kGray = 0x8000;
  for (const Case& c : kCases) {
    qor_Image64bitRGB source, destination;
    Fill(source, c.rows, c.columns, [](uint32_t, uint32_t) { return Gray4(kGray); });
    ASSERT_TRUE(destination.SetSize(c.toRows, c.toColumns));
    OptionFile options("Process - Resize", "");
    ASSERT_EQ(Process(kResize, destination, source, options), 0)
        << c.rows << " x " << c.columns << " -> " << c.toRows << " x " << c.toColumns << ": "
        << destination.GetInfoText(pxb::plugin::kInfoFailureReason);
    const uint64_t* pixel = destination.Row(0);
    const size_t count = size_t{c.toRows} * c.toColumns;
    size_t off = 0;
    for (size_t i = 0; i < count; ++i) {
      uint16_t red = qor_PixelRed(pixel[i]);
      if (red + 2 < kGray || red > kGray) ++off;
    }
    EXPECT_EQ(off, 0u) << c.rows << " x " << c.columns << " -> " << c.toRows << " x "
                       << c.toColumns;
  }
}

// A refusal says why: the key and its value, or the empty side.
TEST(ResizeTest, RefusalsGiveTheirReason) {
  qor_Image64bitRGB source, destination, empty;
  Fill(source, 2, 2, [](uint32_t, uint32_t) { return Gray4(7); });
  ASSERT_TRUE(destination.SetSize(4, 4));
  EXPECT_EQ(Process(kResize, destination, source,
                    OptionFile("Process - Resize", "Enlarge Algorithm=-2147483648\r\n")),
            1);
  EXPECT_STREQ(destination.GetInfoText(pxb::plugin::kInfoFailureReason),
               "Enlarge Algorithm -2147483648 is not one of 0 (nearest), 1 (linear), 2 (cubic)");
  EXPECT_EQ(Process(kResize, empty, source, OptionFile("Process - Resize", "")), 1);
  EXPECT_STREQ(empty.GetInfoText(pxb::plugin::kInfoFailureReason),
               "cannot resize 2 x 2 to 0 x 0: a side is 0");
}

// The cubic shrink on noise in all four channels, against the weight rule worked out pixel by
// pixel: w = 256 - trunc(256 x ((sx - fx)^2 + (sy - fy)^2) / D2) in single precision, never below
// 0, and the weighted mean rounded half up. Odd sizes leave tails of one pixel after every pair;
// the wide block crosses the 256-pixel flush of the channel sums.
TEST(ResizeTest, CubicShrinkFollowsTheWeightRuleOnNoise) {
  // The rows of 2 x 2 blocks have an AVX2 form, used where the processor has it, and the SSE2
  // form it stands for; PXB_NO_AVX2 selects the latter, so both are held to the rule here.
  for (bool baseline : {false, true}) {
    SCOPED_TRACE(baseline ? "SSE2 rows" : "AVX2 rows where available");
    if (baseline) {
      setenv("PXB_NO_AVX2", "1", 1);
    } else {
      unsetenv("PXB_NO_AVX2");
    }
    struct Size {
      uint32_t rows, columns, toRows, toColumns;
    };
    constexpr Size kSizes[] = {
        {53, 37, 7, 11}, {750, 1125, 533, 800}, {5, 300, 2, 7}, {3, 1000, 1, 3}, {9, 9, 8, 8},
        {6, 13, 5, 7}};  // the last: 2 x 2 blocks in an odd number of columns
    std::mt19937_64 random(7);
    auto axis = [](uint32_t source, uint32_t d, uint32_t destination) {
      auto lo = static_cast<uint32_t>(uint64_t{d} * source / destination);
      auto hi = static_cast<uint32_t>(uint64_t{d + 1} * source / destination);
      if (hi > 0) --hi;
      if (hi <= lo) hi = lo < source - 1 ? lo + 1 : lo;
      auto at = static_cast<float>(static_cast<double>(d) * source / destination);
      return std::tuple{lo, hi, at};
    };
    for (const Size& size : kSizes) {
      qor_Image64bitRGB source, destination;
      Fill(source, size.rows, size.columns, [&](uint32_t, uint32_t) { return random(); });
      ASSERT_TRUE(destination.SetSize(size.toRows, size.toColumns));
      OptionFile options("Process - Resize", Algorithms(1, 2));
      ASSERT_EQ(Process(kResize, destination, source, options), 0);
      uint32_t wrong = 0;
      for (uint32_t y = 0; y < size.toRows; ++y) {
        auto [top, bottom, fy] = axis(size.rows, y, size.toRows);
        for (uint32_t x = 0; x < size.toColumns; ++x) {
          auto [left, right, fx] = axis(size.columns, x, size.toColumns);
          uint32_t width = right - left + 1, height = bottom - top + 1;
          auto d2 = static_cast<float>(static_cast<double>(width) * width + static_cast<double>(height) * height);
          uint64_t sums[4] = {}, total = 0;
          for (uint32_t sy = top; sy <= bottom; ++sy) {
            for (uint32_t sx = left; sx <= right; ++sx) {
              float dx = static_cast<float>(sx) - fx, dy = static_cast<float>(sy) - fy;
              float scaled = 256.0f * (dx * dx + dy * dy) / d2;
              auto w = static_cast<uint64_t>(std::max(0, 256 - static_cast<int32_t>(scaled)));
              for (int c = 0; c < 4; ++c) sums[c] += w * ((source.GetPixel(sy, sx) >> 16 * c) & 0xFFFF);
              total += w;
            }
          }
          uint64_t expected = source.GetPixel(top, left);
          if (total != 0) {
            expected = 0;
            for (int c = 0; c < 4; ++c) expected |= ((sums[c] + total / 2) / total & 0xFFFF) << 16 * c;
          }
          if (destination.GetPixel(y, x) != expected && ++wrong <= 3) {
            ADD_FAILURE() << size.columns << " x " << size.rows << " to " << size.toColumns << " x "
                          << size.toRows << ": pixel " << x << "," << y;
          }
        }
      }
      EXPECT_EQ(wrong, 0u);
    }
    // The ends of the 16-bit range and the middle, where a signed packing of the means would
    // saturate or wrap.
    for (uint64_t pixel : {~uint64_t{0}, uint64_t{0}, uint64_t{0x8000'7FFF'8001'FFFF}}) {
      qor_Image64bitRGB source, destination;
      Fill(source, 9, 9, [&](uint32_t, uint32_t) { return pixel; });
      ASSERT_TRUE(destination.SetSize(8, 8));
      ASSERT_EQ(Process(kResize, destination, source, OptionFile("Process - Resize", Algorithms(1, 2))), 0);
      for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(destination.GetPixel(y, x), pixel) << x << "," << y;
      }
    }
  }
  unsetenv("PXB_NO_AVX2");
}

}  // namespace
}  // namespace fx_test
