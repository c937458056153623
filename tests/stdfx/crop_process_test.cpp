// "Process - Crop" through the built stdfx.so: the kept part of the picture, clipped rectangles,
// centred aspect ratios on odd sizes, and the values that leave nothing or are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_test_support.h"

namespace fx_test {
namespace {

constexpr char kCrop[] = "Process - Crop";

// Row and column in the pixel, so that any picked pixel shows where it came from.
uint64_t SourcePixel(uint32_t r, uint32_t c) { return qor_MakePixel(r, c, 500, 0x1111); }

struct KeptCase {
  const char* name;
  uint32_t columns, rows;  // the source
  const char* keys;
  uint32_t left, top, keptColumns, keptRows;
};

const KeptCase kKeptCases[] = {
    // Rectangles, Width x Height from Left, Top.
    {"Inside", 10, 8, "Width=4\r\nHeight=3\r\nLeft=2\r\nTop=1\r\n", 2, 1, 4, 3},
    {"WholePicture", 10, 8, "Width=10\r\nHeight=8\r\n", 0, 0, 10, 8},
    {"NoKeysKeepsAll", 10, 8, "", 0, 0, 10, 8},
    {"ZeroReachesTheFarEdges", 10, 8, "Left=7\r\nTop=5\r\n", 7, 5, 3, 3},
    {"ClippedRightAndBottom", 10, 8, "Width=50\r\nHeight=50\r\nLeft=6\r\nTop=6\r\n", 6, 6, 4, 2},
    // -3 + 5 = 2 columns of the picture are left of the rectangle's end.
    {"ClippedLeftAndTop", 10, 8, "Width=5\r\nHeight=4\r\nLeft=-3\r\nTop=-1\r\n", 0, 0, 2, 3},
    {"OnePixel", 10, 8, "Width=1\r\nHeight=1\r\nLeft=9\r\nTop=7\r\n", 9, 7, 1, 1},
    // The 64-bit ends must not wrap.
    {"NearTheKeyLimits", 10, 8, "Width=1073741824\r\nHeight=1073741824\r\nLeft=-5\r\nTop=-5\r\n", 0,
     0, 10, 8},
    {"LongSidesFromFarLeft", 10, 8,
     "Width=1073741824\r\nHeight=1073741824\r\nLeft=-1073741820\r\nTop=-1073741820\r\n", 0, 0, 4,
     4},
    // Centred aspect ratios: the largest of the ratio, the odd pixel to the right or bottom.
    {"SquareOfLandscape", 11, 6, "Mode=1\r\nAspect Width=1\r\nAspect Height=1\r\n", 2, 0, 6, 6},
    {"SquareOfPortrait", 6, 11, "Mode=1\r\nAspect Width=1\r\nAspect Height=1\r\n", 0, 2, 6, 6},
    // 10 x 9 / 16 = 5.6: five rows, (8 - 5) / 2 = 1 above.
    {"WideOfLandscape", 10, 8, "Mode=1\r\nAspect Width=16\r\nAspect Height=9\r\n", 0, 1, 10, 5},
    // 10 x 2 <= 8 x 3: all ten columns, 10 x 2 / 3 = 6 rows, one above.
    {"ThreeToTwo", 10, 8, "Mode=1\r\nAspect Width=3\r\nAspect Height=2\r\n", 0, 1, 10, 6},
    {"TallOfLandscape", 10, 8, "Mode=1\r\nAspect Width=9\r\nAspect Height=16\r\n", 3, 0, 4, 8},
    {"SameRatioKeepsAll", 12, 9, "Mode=1\r\nAspect Width=4\r\nAspect Height=3\r\n", 0, 0, 12, 9},
    {"ExtremeRatioKeepsOneRow", 7, 3, "Mode=1\r\nAspect Width=65535\r\nAspect Height=1\r\n", 0, 1,
     7, 1},
    {"AspectIgnoresTheRectangle", 11, 6,
     "Mode=1\r\nWidth=2\r\nHeight=2\r\nAspect Width=1\r\nAspect Height=1\r\n", 2, 0, 6, 6},
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class CropKeptTest : public testing::TestWithParam<KeptCase> {};

TEST_P(CropKeptTest, KeepsThatPartOfThePicture) {
  const KeptCase& c = GetParam();
  qor_Image64bitRGB source, destination;
  Fill(source, c.rows, c.columns, SourcePixel);
  ASSERT_TRUE(destination.SetSize(3, 3));  // an earlier size of the work image does not matter
  ASSERT_EQ(Process(kCrop, destination, source, OptionFile(kCrop, c.keys)), 0);
  EXPECT_LT(destination.FindInfo(pxb::plugin::kInfoFailureReason), 0);
  ASSERT_EQ(destination.Width(), c.keptColumns);
  ASSERT_EQ(destination.Height(), c.keptRows);
  for (uint32_t r = 0; r < c.keptRows; ++r) {
    for (uint32_t col = 0; col < c.keptColumns; ++col) {
      ASSERT_EQ(destination.GetPixel(r, col), SourcePixel(c.top + r, c.left + col))
          << "row " << r << " column " << col;
    }
  }
  EXPECT_EQ(source.Width(), c.columns);  // the source is only read
}

INSTANTIATE_TEST_SUITE_P(Areas, CropKeptTest, testing::ValuesIn(kKeptCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  const char* keys;
  int32_t result;
  const char* reason;  // the whole reason
};

// The source of every case is 10 x 8.
const RefusedCase kRefusedCases[] = {
    {"RightOfThePicture", "Width=5\r\nHeight=5\r\nLeft=10\r\n", 33,
     "the crop rectangle 5x5+10+0 leaves nothing of the 10 x 8 picture"},
    {"BelowThePicture", "Width=5\r\nHeight=5\r\nTop=8\r\n", 33,
     "the crop rectangle 5x5+0+8 leaves nothing of the 10 x 8 picture"},
    {"LeftOfThePicture", "Width=3\r\nHeight=5\r\nLeft=-3\r\n", 33,
     "the crop rectangle 3x5-3+0 leaves nothing of the 10 x 8 picture"},
    {"AboveThePicture", "Width=3\r\nHeight=2\r\nTop=-2\r\n", 33,
     "the crop rectangle 3x2+0-2 leaves nothing of the 10 x 8 picture"},
    {"NegativeWidth", "Width=-4\r\nHeight=5\r\n", 22, "Width -4 is outside 0..1073741824"},
    {"HeightBeyond32Bits", "Height=4294967296\r\n", 22,
     "Height 4294967296 is outside 0..1073741824"},
    {"UnknownMode", "Mode=2\r\n", 22,
     "Mode 2 is not one of 0 (rectangle), 1 (centred aspect ratio)"},
    {"AspectOfZero", "Mode=1\r\nAspect Width=0\r\nAspect Height=9\r\n", 22,
     "Aspect Width 0 is outside 1..65535"},
    {"NegativeAspect", "Mode=1\r\nAspect Width=4\r\nAspect Height=-3\r\n", 22,
     "Aspect Height -3 is outside 1..65535"},
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class CropRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(CropRefusedTest, FailsWithTheReason) {
  const RefusedCase& c = GetParam();
  qor_Image64bitRGB source, destination;
  Fill(source, 8, 10, SourcePixel);
  EXPECT_EQ(Process(kCrop, destination, source, OptionFile(kCrop, c.keys)), c.result);
  const char* reason = destination.GetInfoText(pxb::plugin::kInfoFailureReason);
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(std::string(reason).rfind(c.reason, 0), 0u) << reason;
  EXPECT_TRUE(source.Width() == 10 && source.Height() == 8);
}

INSTANTIATE_TEST_SUITE_P(Values, CropRefusedTest, testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The crop is given as the picture is seen: cropping and then turning upright by the orientation
// mark gives the crop of the upright picture, for every EXIF code.
struct OrientedCase {
  int32_t orientation;
  const char* keys;
};

void PrintTo(const OrientedCase& c, std::ostream* out) {
  *out << c.orientation << (std::string(c.keys).find("Mode=1") == 0 ? " aspect" : " rectangle");
}

std::vector<OrientedCase> OrientedCases() {
  std::vector<OrientedCase> cases;
  for (int32_t orientation = 1; orientation <= 8; ++orientation) {
    cases.push_back({orientation, "Width=2\r\nHeight=3\r\nLeft=1\r\nTop=4\r\n"});
    cases.push_back({orientation, "Mode=1\r\nAspect Width=16\r\nAspect Height=9\r\n"});
  }
  return cases;
}

class CropOrientedTest : public testing::TestWithParam<OrientedCase> {};

TEST_P(CropOrientedTest, CropsThePictureAsItIsSeen) {
  const OrientedCase& c = GetParam();
  OptionFile crop(kCrop, c.keys);
  OptionFile upright("Process - Rotate", "Direction=-1\r\n");
  qor_Image64bitRGB source;
  Fill(source, 8, 11, SourcePixel);
  SetOrientationItem(source, c.orientation);

  qor_Image64bitRGB seen, expected;
  ASSERT_EQ(Process("Process - Rotate", seen, source, upright), 0);
  ASSERT_EQ(Process(kCrop, expected, seen, crop), 0);

  // The host hands the orientation mark on to the next step, which turns the picture upright.
  qor_Image64bitRGB cropped, turned;
  ASSERT_EQ(Process(kCrop, cropped, source, crop), 0);
  SetOrientationItem(cropped, c.orientation);
  ASSERT_EQ(Process("Process - Rotate", turned, cropped, upright), 0);
  EXPECT_TRUE(SamePixels(turned, expected))
      << turned.Width() << " x " << turned.Height() << " against " << expected.Width() << " x "
      << expected.Height();
}

INSTANTIATE_TEST_SUITE_P(Orientations, CropOrientedTest, testing::ValuesIn(OrientedCases()));

TEST(CropTest, AnEmptyPictureHasNothingToKeep) {
  qor_Image64bitRGB source, destination;
  EXPECT_EQ(Process(kCrop, destination, source, OptionFile(kCrop, "Mode=1\r\n")), 33);
  const char* reason = destination.GetInfoText(pxb::plugin::kInfoFailureReason);
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason, "the aspect ratio 1:1 leaves nothing of the 0 x 0 picture");
}

TEST(CropTest, FramesAreCutLikeThePicture) {
  qor_Image64bitRGB source, destination;
  Fill(source, 4, 6, SourcePixel);
  source.AddFrame();
  ASSERT_EQ(source.FrameCount(), 1u);
  auto* frame = static_cast<qor_Image64bitRGB*>(source.Frame(0));
  Fill(*frame, 4, 6, [](uint32_t r, uint32_t c) { return SourcePixel(r + 100, c); });
  ASSERT_EQ(Process(kCrop, destination, source,
                    OptionFile(kCrop, "Width=2\r\nHeight=2\r\nLeft=3\r\nTop=1\r\n")),
            0);
  ASSERT_EQ(destination.FrameCount(), 1u);
  auto* cut = static_cast<qor_Image64bitRGB*>(destination.Frame(0));
  ASSERT_TRUE(cut->Width() == 2 && cut->Height() == 2);
  EXPECT_EQ(cut->GetPixel(0, 0), SourcePixel(101, 3));
  EXPECT_EQ(destination.GetPixel(1, 1), SourcePixel(2, 4));
}

}  // namespace
}  // namespace fx_test
