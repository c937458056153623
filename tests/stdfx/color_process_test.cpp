/*
 * Runs the grayscale and brightness effects through the Process helper with option files built
 * from key lines, and checks the output pixels against worked values. Grayscale cases give a
 * source pixel and the gray level each rule must write to red, green and blue. Out-of-range rule
 * or channel numbers must be refused and leave the destination untouched. Brightness cases give
 * one channel value and its adjusted result, and a full sweep checks that the neutral setting
 * keeps every 16-bit value.
 */
#include <gtest/gtest.h>

#include <string>

#include "process_test_support.h"

namespace fx_test {
namespace {

using ns_qorlib::qor_MakePixel8;

constexpr char kGrayscale[] = "Process - Grayscale";
constexpr char kBrightness[] = "Process - Brightness";

// ---- grayscale

struct GrayCase {
  const char* name;
  const char* options;
  uint64_t pixel;
  uint32_t expected;
};

// Red 1000, green 2000, blue 4000, so minimum, maximum and each channel rule pick a different
// value.
constexpr uint64_t kMixed = qor_MakePixel(1000, 2000, 4000, 0x1234);

// qor_MakePixel8 puts 255 in the high byte, giving 65280. (1 + 1 + 2) / 3 truncates to 1, sRGB
// weights summing to 100 keep white at 65535, and an unreadable Algorithm gives the luminance of
// kMixed, 1920.
constexpr GrayCase kGrayCases[] = {
    {"LuminanceOfRed", "Algorithm=0\r\n", qor_MakePixel8(255, 0, 0), 19584},  // 30 x 65280 / 100
    {"LuminanceByDefault", "", qor_MakePixel8(255, 0, 0), 19584},
    {"AverageTruncates", "Algorithm=1\r\n", qor_MakePixel(1, 1, 2, 0), 1},
    {"Minimum", "Algorithm=2\r\n", kMixed, 1000},
    {"Maximum", "Algorithm=3\r\n", kMixed, 4000},
    {"SrgbOfFullWhite", "Algorithm=4\r\n", qor_MakePixel(65535, 65535, 65535, 0), 65535},
    {"Srgb", "Algorithm=4\r\n", kMixed, 1950},  // (21000 + 142000 + 32000) / 100
    {"RedChannel", "Algorithm=5\r\nChannel=0\r\n", kMixed, 1000},
    {"GreenChannelByDefault", "Algorithm=5\r\n", kMixed, 2000},
    {"BlueChannel", "Algorithm=5\r\nChannel=2\r\n", kMixed, 4000},
    {"UnreadableAlgorithmIsLuminance", "Algorithm=gray\r\n", kMixed, 1920},
};

void PrintTo(const GrayCase& c, std::ostream* out) { *out << c.name; }

class GrayscaleTest : public testing::TestWithParam<GrayCase> {};

TEST_P(GrayscaleTest, WritesOneValueToRedGreenAndBlue) {
  const GrayCase& c = GetParam();
  qor_Image64bitRGB source, destination;
  Fill(source, 2, 3, [&](uint32_t, uint32_t) { return c.pixel; });
  ASSERT_EQ(Process(kGrayscale, destination, source, OptionFile("Process - Grayscale", c.options)),
            0);
  ASSERT_EQ(destination.Height(), 2u);
  ASSERT_EQ(destination.Width(), 3u);
  // The result's fourth channel must be 0 whatever the source held.
  auto v = static_cast<uint16_t>(c.expected);
  EXPECT_EQ(destination.GetPixel(1, 2), qor_MakePixel(v, v, v, 0));
  EXPECT_EQ(destination.GetPixel(0, 0), qor_MakePixel(v, v, v, 0));
}

INSTANTIATE_TEST_SUITE_P(Rules, GrayscaleTest, testing::ValuesIn(kGrayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Algorithm values outside 0..5 and channels outside 0..2 give 1 with a reason naming the key and
// leave the destination as it was; a channel below 0 must not count down into the other rules.
TEST(GrayscaleTest, RefusesRuleNumbersOutsideTheSix) {
  const char* kRefused[] = {
      "Algorithm=6\r\n",
      "Algorithm=7\r\n",
      "Algorithm=-1\r\n",
      "Algorithm=5\r\nChannel=3\r\n",
      "Algorithm=5\r\nChannel=-6\r\n",
      "Algorithm=5\r\nChannel=-1\r\n",
      "Algorithm=5\r\nChannel=-5\r\n",
      "Algorithm=5\r\nChannel=2147483647\r\n",  // must not wrap into the valid rules
  };
  for (const char* options : kRefused) {
    qor_Image64bitRGB source, destination;
    Fill(source, 2, 2, [](uint32_t, uint32_t) { return kMixed; });
    // A 1 x 1 destination holding 42 shows whether a refused run touched it.
    Fill(destination, 1, 1, [](uint32_t, uint32_t) { return uint64_t{42}; });
    EXPECT_EQ(Process(kGrayscale, destination, source, OptionFile("Process - Grayscale", options)),
              1)
        << options;
    ASSERT_EQ(destination.Height(), 1u);
    EXPECT_EQ(destination.GetPixel(0, 0), 42u);
    std::string reason = destination.GetInfoText(pxb::plugin::kInfoFailureReason);
    // The reason must start with the refused key's name.
    EXPECT_TRUE(reason.rfind("Algorithm ", 0) == 0 || reason.rfind("Channel ", 0) == 0) << reason;
  }
}

// ---- brightness and contrast

struct BrightnessCase {
  const char* name;
  const char* options;
  // Set in red and blue of every source pixel, with green 0 and fourth 7.
  uint16_t channel;
  // For example, Black Level 0.5 on 0 gives 0.5 x 65535 = 32767.5, truncated to 32767, and results
  // clip to 0..65535.
  uint16_t expected;
};

// "Picture" is the factor divided by 65535, written as the editor writes floats.
constexpr BrightnessCase kBrightnessCases[] = {
    {"NeutralKeepsColors", "Black Level=0\r\nPicture=1.52590218966964E-5\r\n", 0xFF00, 0xFF00},
    {"NeutralKeepsOdd", "Black Level=0\r\nPicture=1.52590218966964E-5\r\n", 12345, 12345},
    {"NoPictureIsFactorOne", "Black Level=0\r\n", 54321, 54321},
    {"HalfOffsetClips", "Black Level=0.5\r\n", 40000, 65535},
    {"HalfOffsetOfBlack", "Black Level=0.5\r\n", 0, 32767},  // 32767.5 truncated
    {"FullNegativeOffset", "Black Level=-1\r\n", 0xFF00, 0},
    {"FactorTwoClips", "Picture=3.05180437933928E-5\r\n", 0x8000, 65535},
    {"FactorTwo", "Picture=3.05180437933928E-5\r\n", 0x4000, 0x8000},
    // Offset before factor: (0.25 x 65535 + 1000) x 2 = 34767.5, truncated.
    {"OffsetBeforeFactor", "Black Level=0.25\r\nPicture=3.05180437933928E-5\r\n", 1000, 34767},
    {"CommaDecimal", "Black Level=0,5\r\n", 0, 32767},
};

void PrintTo(const BrightnessCase& c, std::ostream* out) { *out << c.name; }

class BrightnessTest : public testing::TestWithParam<BrightnessCase> {};

TEST_P(BrightnessTest, AdjustsEachColorChannelAndClearsTheFourth) {
  const BrightnessCase& c = GetParam();
  qor_Image64bitRGB source, destination;
  // Three pixels: the library may take pixels in pairs and the last one alone.
  Fill(source, 1, 3, [&](uint32_t, uint32_t) { return qor_MakePixel(c.channel, 0, c.channel, 7); });
  ASSERT_EQ(
      Process(kBrightness, destination, source, OptionFile("Process - Brightness", c.options)), 0);
  ASSERT_EQ(destination.Width(), 3u);
  // If pixels are taken two at a time, column 1 ends a pair and column 2 stands alone, so both
  // paths are checked.
  for (uint32_t column : {1u, 2u}) {
    uint64_t p = destination.GetPixel(0, column);
    EXPECT_EQ(ns_qorlib::qor_PixelRed(p), c.expected) << "column " << column;
    EXPECT_EQ(ns_qorlib::qor_PixelBlue(p), c.expected) << "column " << column;
    EXPECT_EQ(ns_qorlib::qor_PixelFourth(p), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, BrightnessTest, testing::ValuesIn(kBrightnessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every 16-bit value survives the neutral setting, so the factor is exactly 1.
TEST(BrightnessTest, NeutralSettingKeepsEveryValue) {
  // 256 rows of 257 columns give r x 256 + c from 0 to 65536, which the cast wraps to 0, so every
  // 16-bit value appears, and it appears inverted in green.
  qor_Image64bitRGB source, destination;
  Fill(source, 256, 257, [](uint32_t r, uint32_t c) {
    auto v = static_cast<uint16_t>(r * 256 + c);
    return qor_MakePixel(v, static_cast<uint16_t>(~v), v, 0);
  });
  ASSERT_EQ(Process(kBrightness, destination, source, OptionFile("Process - Brightness", "")), 0);
  // The fourth channel is compared too, which the source keeps at 0 since the effect clears it.
  EXPECT_TRUE(SamePixels(destination, source));
}

}  // namespace
}  // namespace fx_test
