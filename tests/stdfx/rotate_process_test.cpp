#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_test_support.h"

namespace fx_test {
namespace {

constexpr char kRotate[] = "Process - Rotate";

using Rows = std::vector<std::vector<uint32_t>>;

std::string Direction(int direction) { return "Direction=" + std::to_string(direction) + "\r\n"; }

// 2 rows x 3 columns holding 1..6 in the red channel (row-major), so every mapping is visible.
void FillAsymmetric(qor_Image64bitRGB& image) {
  Fill(image, 2, 3, [](uint32_t r, uint32_t c) { return qor_MakePixel(3 * r + c + 1, 0, 0, 0); });
}

struct DirectionCase {
  int direction;
  std::vector<std::vector<uint32_t>> expected;
};

const DirectionCase kDirectionCases[] = {
    {1, {{1, 2, 3}, {4, 5, 6}}},   {2, {{3, 2, 1}, {6, 5, 4}}},  // mirror left to right
    {3, {{6, 5, 4}, {3, 2, 1}}},                                 // 180 degrees
    {4, {{4, 5, 6}, {1, 2, 3}}},                                 // mirror top to bottom
    {5, {{1, 4}, {2, 5}, {3, 6}}},                               // transpose
    {6, {{4, 1}, {5, 2}, {6, 3}}},                               // clockwise
    {7, {{6, 3}, {5, 2}, {4, 1}}},                               // counter-clockwise, then mirrored
    {8, {{3, 6}, {2, 5}, {1, 4}}},                               // counter-clockwise
};

class RotateDirectionTest : public testing::TestWithParam<DirectionCase> {};

TEST_P(RotateDirectionTest, MapsEveryPixelAndMarksAnExplicitDirection) {
  const DirectionCase& c = GetParam();
  qor_Image64bitRGB source, destination;
  FillAsymmetric(source);
  source.SetKeyPixelValue(qor_MakePixel(7, 8, 9, 10));
  ASSERT_TRUE(destination.SetSize(5, 5));
  OptionFile options("Process - Rotate", Direction(c.direction));
  ASSERT_EQ(Process(kRotate, destination, source, options), 0);
  EXPECT_EQ(RedChannel(destination), c.expected);
  EXPECT_EQ(OrientationItem(destination), 9);
  EXPECT_EQ(destination.KeyPixelValue(), qor_MakePixel(7, 8, 9, 10));
}

INSTANTIATE_TEST_SUITE_P(Codes, RotateDirectionTest, testing::ValuesIn(kDirectionCases),
                         [](const auto& info) {
                           int d = info.param.direction;
                           return (d < 0 ? "minus" : "") + std::to_string(d < 0 ? -d : d);
                         });

// Other codes used to give an unturned copy marked as turned; they are refused with the key's
// name.
TEST(RotateTest, RefusesUnknownDirections) {
  for (int direction : {0, 9, 12, -2}) {
    qor_Image64bitRGB source, destination;
    FillAsymmetric(source);
    OptionFile options("Process - Rotate", Direction(direction));
    EXPECT_EQ(Process(kRotate, destination, source, options), 22) << direction;
    std::string reason = destination.GetInfoText(pxb::plugin::kInfoFailureReason);
    EXPECT_EQ(reason.rfind("Direction " + std::to_string(direction) + " is not one of", 0), 0u)
        << reason;
  }
}

// Images larger than the copy's tiles, with sides that are no multiple of them: turning there and
// back (or mirroring twice) must give the image back.
TEST(RotateTest, TurnsUndoEachOtherOnLargeImages) {
  struct Case {
    int first, second;
  };
  constexpr Case kCases[] = {{6, 8}, {8, 6}, {5, 5}, {7, 7}, {3, 3}, {2, 2}, {4, 4}};
  const uint32_t kSizes[][2] = {{45, 70}, {70, 45}, {131, 129}, {1, 67}};
  for (const auto& size : kSizes) {
    qor_Image64bitRGB source;
    Fill(source, size[0], size[1],
         [](uint32_t r, uint32_t c) { return qor_MakePixel(r, c, r * c, r + c); });
    for (const Case& c : kCases) {
      qor_Image64bitRGB turned, back;
      ASSERT_EQ(
          Process(kRotate, turned, source, OptionFile("Process - Rotate", Direction(c.first))), 0);
      ASSERT_EQ(Process(kRotate, back, turned, OptionFile("Process - Rotate", Direction(c.second))),
                0);
      EXPECT_TRUE(SamePixels(back, source))
          << size[0] << " x " << size[1] << ": " << c.first << " then " << c.second;
    }
  }
  qor_Image64bitRGB source;
  Fill(source, 45, 70, [](uint32_t r, uint32_t c) { return qor_MakePixel(r, c, r * c, r + c); });
  // Four clockwise quarter turns.
  qor_Image64bitRGB a, b;
  OptionFile clockwise("Process - Rotate", Direction(6));
  ASSERT_EQ(Process(kRotate, a, source, clockwise), 0);
  ASSERT_EQ(Process(kRotate, b, a, clockwise), 0);
  ASSERT_EQ(Process(kRotate, a, b, clockwise), 0);
  ASSERT_EQ(Process(kRotate, b, a, clockwise), 0);
  EXPECT_TRUE(SamePixels(b, source));
}

// The quarter turns on an image of odd sides larger than the copy's tiles, against the table:
// the destination pixel (d, e) for the source pixel (r, c).
TEST(RotateTest, QuarterTurnsOfLargeImagesFollowTheTable) {
  constexpr uint32_t R = 131, C = 129;
  struct Case {
    int direction;
    uint32_t (*row)(uint32_t r, uint32_t c);
    uint32_t (*column)(uint32_t r, uint32_t c);
  };
  const Case kCases[] = {
      {5, [](uint32_t, uint32_t c) { return c; }, [](uint32_t r, uint32_t) { return r; }},
      {6, [](uint32_t, uint32_t c) { return c; }, [](uint32_t r, uint32_t) { return R - 1 - r; }},
      {7, [](uint32_t, uint32_t c) { return C - 1 - c; },
       [](uint32_t r, uint32_t) { return R - 1 - r; }},
      {8, [](uint32_t, uint32_t c) { return C - 1 - c; }, [](uint32_t r, uint32_t) { return r; }},
  };
  qor_Image64bitRGB source;
  Fill(source, R, C, [](uint32_t r, uint32_t c) { return qor_MakePixel(r, c, 0, 0); });
  for (const Case& t : kCases) {
    qor_Image64bitRGB turned;
    ASSERT_EQ(
        Process(kRotate, turned, source, OptionFile("Process - Rotate", Direction(t.direction))),
        0);
    ASSERT_EQ(turned.Height(), C);
    ASSERT_EQ(turned.Width(), R);
    for (uint32_t r = 0; r < R; ++r) {
      for (uint32_t c = 0; c < C; ++c) {
        ASSERT_EQ(turned.GetPixel(t.row(r, c), t.column(r, c)), source.GetPixel(r, c))
            << "direction " << t.direction << ", source row " << r << " column " << c;
      }
    }
  }
}

TEST(RotateTest, ClockwiseMovesTheTopLeftPixelToTheLastColumn) {
  qor_Image64bitRGB source, destination;
  Fill(source, 4, 2, [](uint32_t r, uint32_t c) { return qor_MakePixel(10 * r + c, 0, 0, 0); });
  source.SetPixel(0, 0, qor_MakePixel(99, 98, 97, 96));
  ASSERT_EQ(Process(kRotate, destination, source, OptionFile("Process - Rotate", Direction(6))), 0);
  ASSERT_EQ(destination.Height(), 2u);
  ASSERT_EQ(destination.Width(), 4u);
  EXPECT_EQ(destination.GetPixel(0, 3), qor_MakePixel(99, 98, 97, 96));
}

// Without a Direction the source's orientation item decides, and the result is marked upright,
// so a second automatic rotation changes nothing.
TEST(RotateTest, AutomaticDirectionFollowsTheOrientationItem) {
  qor_Image64bitRGB source, once, twice;
  FillAsymmetric(source);
  SetOrientationItem(source, 6);
  OptionFile automatic("Process - Rotate", "");
  ASSERT_EQ(Process(kRotate, once, source, automatic), 0);
  EXPECT_EQ(RedChannel(once), (Rows{{4, 1}, {5, 2}, {6, 3}}));
  EXPECT_EQ(OrientationItem(once), 1);
  EXPECT_EQ(once.InfoCount(), 1u);

  twice.CopyInfoFrom(once);  // as the conversion does before every operation
  ASSERT_EQ(Process(kRotate, twice, once, automatic), 0);
  EXPECT_TRUE(SamePixels(twice, once));
  EXPECT_EQ(OrientationItem(twice), 1);
}

TEST(RotateTest, AutomaticWithoutOrientationCopiesAndAddsNoItem) {
  qor_Image64bitRGB source, destination;
  FillAsymmetric(source);
  ASSERT_EQ(Process(kRotate, destination, source, OptionFile("Process - Rotate", "Direction=-1")),
            0);
  EXPECT_TRUE(SamePixels(destination, source));
  EXPECT_EQ(destination.FindInfo(ns_qorlib::qor_InfoOrientation), -1);
}

// Frames are appended to the destination's group, each turned like the image: the direction
// resolved for the image, an explicit mark 9, and the frame's own key pixel.
TEST(RotateTest, FramesAreTurnedWithTheImage) {
  qor_Image64bitRGB source, destination;
  FillAsymmetric(source);
  SetOrientationItem(source, 8);
  source.AddFrame();
  source.AddFrame();
  auto* first = static_cast<qor_Image64bitRGB*>(source.Frame(0));
  auto* second = static_cast<qor_Image64bitRGB*>(source.Frame(1));
  Fill(*first, 1, 2, [](uint32_t, uint32_t c) { return qor_MakePixel(20 + c, 0, 0, 0); });
  Fill(*second, 3, 1, [](uint32_t r, uint32_t) { return qor_MakePixel(30 + r, 0, 0, 0); });
  second->SetKeyPixelValue(77);

  ASSERT_EQ(Process(kRotate, destination, source, OptionFile("Process - Rotate", "")), 0);
  EXPECT_EQ(RedChannel(destination), (Rows{{3, 6}, {2, 5}, {1, 4}}));
  EXPECT_EQ(OrientationItem(destination), 1);
  ASSERT_EQ(destination.FrameCount(), 2u);
  auto* turnedFirst = static_cast<qor_Image64bitRGB*>(destination.Frame(0));
  auto* turnedSecond = static_cast<qor_Image64bitRGB*>(destination.Frame(1));
  EXPECT_EQ(RedChannel(*turnedFirst), (Rows{{21}, {20}}));
  EXPECT_EQ(RedChannel(*turnedSecond), (Rows{{30, 31, 32}}));
  EXPECT_EQ(OrientationItem(*turnedFirst), 9);
  EXPECT_EQ(OrientationItem(*turnedSecond), 9);
  EXPECT_EQ(turnedSecond->KeyPixelValue(), 77u);
  EXPECT_EQ(source.FrameCount(), 2u);
  EXPECT_EQ(RedChannel(*first), (Rows{{20, 21}}));
}

}  // namespace
}  // namespace fx_test
