/*
 * Tests the frame processing function. Each test fills a source image, runs it through Process
 * with an option file built from key text, and checks every destination pixel. Mode 1 grows the
 * picture by solid bands, and each pixel is compared with the source shifted by the band sizes.
 * Mode 0 keeps the size and blends the bands in place, and the result is checked through a
 * row-by-row map of blended and unchanged pixels. Further tests cover refused modes, empty bands,
 * clamped values, and the copying of the source's information items, key pixel and group frames.
 */
#include <gtest/gtest.h>

#include <string>

#include "process_test_support.h"

namespace fx_test {
namespace {

constexpr char kFrame[] = "Process - Frame";

// Red and green hold the pixel's own row and column, so a pixel that lands in the wrong place
// fails by value.
uint64_t SourcePixel(uint32_t r, uint32_t c) { return qor_MakePixel(r, c, 500, 0x1111); }

// The colour and opacity keys are fixed and only the band sizes and mode vary; any extra text in
// more goes after the mode line.
std::string FrameKeys(int width, int height, int mode, const char* more = "") {
  return "Frame Red=1000\r\nFrame Green=2000\r\nFrame Blue=3000\r\nFrame Alpha=0.5\r\n" +
         std::string("Frame Width=") + std::to_string(width) +
         "\r\nFrame Height=" + std::to_string(height) + "\r\nFrame Mode=" + std::to_string(mode) +
         "\r\n" + more;
}

constexpr uint64_t kFramePixel = qor_MakePixel(1000, 2000, 3000, 32767);  // alpha 0.5 x 65535

// Mode 1 puts bands around the image; a band of more than half a side covers half, rounded up.
struct AddCase {
  const char* name;
  int width, height;  // the options
  uint32_t rows, columns;
  // band applies to the left and right sides and bandRows to the top and bottom. In
  // OddSideRoundsUp, height 40 on 51 rows is limited to half rounded up, which is 26, so the
  // destination has 51 + 2 x 26 = 103 rows.
  uint32_t band, bandRows;  // the limited band widths
};

constexpr AddCase kAddCases[] = {
    {"TenAround100x50", 10, 10, 50, 100, 10, 10},
    {"HeightLimitedToHalf", 10, 40, 50, 100, 10, 25},
    {"OddSideRoundsUp", 10, 40, 51, 100, 10, 26},
    {"WideBandIsLimited", 500, 10, 50, 100, 50, 10},
    {"OnlyTopAndBottom", 0, 5, 50, 100, 0, 5},
};

void PrintTo(const AddCase& c, std::ostream* out) { *out << c.name; }

class FrameAddTest : public testing::TestWithParam<AddCase> {};

TEST_P(FrameAddTest, PutsTheSourceInsideTheBands) {
  const AddCase& c = GetParam();
  qor_Image64bitRGB source, destination;
  Fill(source, c.rows, c.columns, SourcePixel);
  ASSERT_EQ(Process(kFrame, destination, source,
                    OptionFile("Process - Frame", FrameKeys(c.width, c.height, 1))),
            0);
  ASSERT_EQ(destination.Height(), c.rows + 2 * c.bandRows);
  // Each side gets one band. In WideBandIsLimited, width 500 on 100 columns is limited to 50,
  // which gives 100 + 2 x 50 = 200 columns.
  ASSERT_EQ(destination.Width(), c.columns + 2 * c.band);
  for (uint32_t r = 0; r < destination.Height(); ++r) {
    for (uint32_t col = 0; col < destination.Width(); ++col) {
      bool inside =
          r >= c.bandRows && r < c.bandRows + c.rows && col >= c.band && col < c.band + c.columns;
      // Inside the source area, the expected pixel is the source pixel after removing the band
      // offsets; everywhere else it is the solid frame colour, with the opacity stored as its
      // fourth channel.
      uint64_t want = inside ? SourcePixel(r - c.bandRows, col - c.band) : kFramePixel;
      ASSERT_EQ(destination.GetPixel(r, col), want) << "row " << r << " column " << col;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, FrameAddTest, testing::ValuesIn(kAddCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Mode 0 blends the bands over a white image with black at opacity 0.5: a pixel blended once is
// (32768 x 65280) / 65535 = 32640, twice 16320. Where bands meet or overlap, still once.
struct OverimposeCase {
  const char* name;
  int width, height;
  uint32_t rows, columns;
  const char* expected;  // row by row: '#' blended, '.' unchanged
};

// In BandsOfOneAndTwo, height 1 blends the first and last rows and width 2 blends two columns on
// each side. In OverlappingRows, three-row bands on five rows overlap in the middle row, which is
// still blended only once.
constexpr OverimposeCase kOverimposeCases[] = {
    {"BandsOfOneAndTwo", 2, 1, 5, 7, "#######|##...##|##...##|##...##|#######"},
    {"OverlappingRows", 0, 3, 5, 4, "####|####|####|####|####"},
    {"OverlappingColumns", 3, 0, 3, 5, "#####|#####|#####"},
    {"BandsMeetInTheMiddle", 2, 2, 4, 4, "####|####|####|####"},
};

void PrintTo(const OverimposeCase& c, std::ostream* out) { *out << c.name; }

class FrameOverimposeTest : public testing::TestWithParam<OverimposeCase> {};

TEST_P(FrameOverimposeTest, BlendsEveryBandPixelOnce) {
  const OverimposeCase& c = GetParam();
  qor_Image64bitRGB source, destination;
  Fill(source, c.rows, c.columns,
       [](uint32_t, uint32_t) { return qor_MakePixel(0xFF00, 0xFF00, 0xFF00, 0x1111); });
  // Frame Mode and the colour keys are left out, so the section's defaults decide; the expected
  // value of 32640 shows that those defaults blend toward black.
  std::string keys = "Frame Alpha=0.5\r\nFrame Width=" + std::to_string(c.width) +
                     "\r\nFrame Height=" + std::to_string(c.height) + "\r\n";
  ASSERT_EQ(Process(kFrame, destination, source, OptionFile("Process - Frame", keys)), 0);
  ASSERT_EQ(destination.Height(), c.rows);
  ASSERT_EQ(destination.Width(), c.columns);
  std::string map;
  for (uint32_t r = 0; r < c.rows; ++r) {
    if (r > 0) map += '|';
    for (uint32_t col = 0; col < c.columns; ++col) {
      uint64_t p = destination.GetPixel(r, col);
      ASSERT_EQ(ns_qorlib::qor_PixelFourth(p), 0x1111);  // the image's own fourth channel stays
      uint16_t red = ns_qorlib::qor_PixelRed(p);
      // Any other value fails here, including 16320 from a second blend where bands overlap.
      ASSERT_TRUE(red == 32640 || red == 0xFF00) << "row " << r << " column " << col << ": " << red;
      map += red == 32640 ? '#' : '.';
    }
  }
  EXPECT_EQ(map, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bands, FrameOverimposeTest, testing::ValuesIn(kOverimposeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing to draw gives a copy; an unknown mode is refused with -1 and its reason, with bands or
// without.
TEST(FrameTest, UnknownModesAreRefusedAndEmptyBandsGiveACopy) {
  struct Case {
    const char* what;
    std::string options;
    int32_t result;
  };
  const Case kCases[] = {
      {"mode 2", FrameKeys(10, 10, 2), -1},
      {"mode -1", FrameKeys(10, 10, -1), -1},
      {"no bands, unknown mode", FrameKeys(0, 0, 2), -1},
      {"no bands", FrameKeys(0, 0, 1), 0},
      {"transparent frame", "Frame Alpha=0\r\nFrame Red=65535\r\n", 0},
  };
  for (const Case& c : kCases) {
    qor_Image64bitRGB source, destination;
    Fill(source, 6, 9, SourcePixel);
    EXPECT_EQ(Process(kFrame, destination, source, OptionFile("Process - Frame", c.options)),
              c.result)
        << c.what;
    if (c.result == 0) {
      EXPECT_TRUE(SamePixels(destination, source)) << c.what;
    } else {
      std::string reason = destination.GetInfoText(pxb::plugin::kInfoFailureReason);
      // rfind at position 0 succeeds only when the reason starts with the key's name.
      EXPECT_EQ(reason.rfind("Frame Mode ", 0), 0u) << c.what << ": " << reason;
    }
  }
}

// Channel values past either end are clamped to it, and so is the opacity: 1.5 gives 65535.
TEST(FrameTest, FramePixelClampsEachValue) {
  qor_Image64bitRGB source, destination;
  Fill(source, 2, 2, SourcePixel);
  // Red 65537 clamps to 65535, Green -1 to 0, Blue 7 stays, and opacity 1.5 clamps to 1, giving
  // 65535. With one-pixel bands in mode 1, pixel (0,0) is the top-left corner of the frame.
  std::string keys =
      "Frame Red=65537\r\nFrame Green=-1\r\nFrame Blue=7\r\nFrame Alpha=1.5\r\n"
      "Frame Width=1\r\nFrame Height=1\r\nFrame Mode=1\r\n";
  ASSERT_EQ(Process(kFrame, destination, source, OptionFile("Process - Frame", keys)), 0);
  EXPECT_EQ(destination.GetPixel(0, 0), qor_MakePixel(0xFFFF, 0, 7, 0xFFFF));
}

// The destination is rebuilt from the source: its information items are appended, the key pixel
// and the frames of the group copied.
TEST(FrameTest, DestinationTakesTheSourcesDetails) {
  for (int mode : {0, 1}) {
    qor_Image64bitRGB source, destination;
    Fill(source, 4, 4, SourcePixel);
    source.SetInfoText(ns_qorlib::qor_InfoWrittenPath, "/a.bmp");
    source.AddFrame();
    source.SetKeyPixelValue(99);
    // This item is set before the call. A count of 2 afterwards shows that the destination's own
    // item is kept and the source's item is appended, not swapped in.
    destination.SetInfoText(ns_qorlib::qor_InfoMimeType, "image/bmp");
    ASSERT_EQ(
        Process(kFrame, destination, source, OptionFile("Process - Frame", FrameKeys(1, 1, mode))),
        0);
    ASSERT_EQ(destination.InfoCount(), 2u);
    EXPECT_STREQ(destination.GetInfoText(ns_qorlib::qor_InfoMimeType), "image/bmp");
    EXPECT_STREQ(destination.GetInfoText(ns_qorlib::qor_InfoWrittenPath), "/a.bmp");
    EXPECT_EQ(destination.KeyPixelValue(), 99u);
    ASSERT_EQ(destination.FrameCount(), 1u);
    // The group frame is compared with the source's own frame, not with the framed picture.
    auto* frame = static_cast<qor_Image64bitRGB*>(destination.Frame(0));
    EXPECT_TRUE(SamePixels(*frame, *static_cast<qor_Image64bitRGB*>(source.Frame(0))));
    EXPECT_STREQ(frame->GetInfoText(ns_qorlib::qor_InfoWrittenPath), "/a.bmp");
    EXPECT_EQ(frame->InfoCount(), 1u);
  }
}

}  // namespace
}  // namespace fx_test
