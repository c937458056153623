#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "process_test_support.h"

namespace fx_test {
namespace {

using ns_qorlib::qor_MakePixel8;

constexpr char kOverimpose[] = "Process - Overimpose";
constexpr uint64_t kWhite = qor_MakePixel(0xFF00, 0xFF00, 0xFF00, 0x2222);
constexpr uint64_t kRed8 = qor_MakePixel8(255, 0, 0);

// A watermark file written by the library's own bitmap saver; returns the path it wrote.
std::string SaveWatermark(const TempDir& dir, qor_Image64bitRGB& image) {
  std::string requested = dir.File("watermark.bmp");
  pxb::plugin::CallOutcome outcome = pxb::plugin::CallSave(
      Library().FindFunction("Save - Save Bitmap"), requested.c_str(), &image, "");
  EXPECT_EQ(outcome.result, 0);
  return image.GetInfoText(ns_qorlib::qor_InfoWrittenPath);
}

struct Watermarked {
  int32_t result;
  qor_Image64bitRGB image;
};

// Watermarks an image of rows x columns of `background` with a bitmap of the given pixels.
void Overimpose(Watermarked& out, uint32_t rows, uint32_t columns, uint64_t background,
                qor_Image64bitRGB& watermark, const std::string& keys) {
  TempDir dir;
  std::string path = SaveWatermark(dir, watermark);
  qor_Image64bitRGB source;
  Fill(source, rows, columns, [&](uint32_t, uint32_t) { return background; });
  OptionFile options("Process - Overimpose", "Watermark File=" + path + "\r\n" + keys);
  out.result = Process(kOverimpose, out.image, source, options);
}

// One row per image row: '#' where the pixel changed.
std::string ChangedMap(const qor_Image64bitRGB& image, uint64_t background) {
  std::string map;
  for (uint32_t r = 0; r < image.Height(); ++r) {
    if (r > 0) map += '|';
    for (uint32_t c = 0; c < image.Width(); ++c)
      map += image.GetPixel(r, c) == background ? '.' : '#';
  }
  return map;
}

// Transparency 0.5 gives the opacity 32767: (32768 x 65280 + 32767 x 0) / 65535 = 32640 for a
// black watermark pixel over white. The image's fourth channel stays.
TEST(OverimposeTest, BlendsWithTheOpacity) {
  struct Case {
    const char* transparency;
    uint64_t overlay;
    uint64_t expected;
  };
  const Case kCases[] = {
      {"0.5", qor_MakePixel8(0, 0, 0), qor_MakePixel(32640, 32640, 32640, 0x2222)},
      {"1", qor_MakePixel8(10, 20, 30), qor_MakePixel(10 << 8, 20 << 8, 30 << 8, 0x2222)},
      {"7", qor_MakePixel8(10, 20, 30), qor_MakePixel(10 << 8, 20 << 8, 30 << 8, 0x2222)},
      {"0", qor_MakePixel8(0, 0, 0), kWhite},
      {"-0.5", qor_MakePixel8(0, 0, 0), kWhite},
  };
  for (const Case& c : kCases) {
    qor_Image64bitRGB watermark;
    Fill(watermark, 1, 1, [&](uint32_t, uint32_t) { return c.overlay; });
    Watermarked out;
    Overimpose(out, 2, 2, kWhite, watermark,
               std::string("Transparency=") + c.transparency + "\r\n");
    ASSERT_EQ(out.result, 0) << c.transparency;
    EXPECT_EQ(out.image.GetPixel(0, 0), c.expected) << c.transparency;
    EXPECT_EQ(out.image.GetPixel(1, 1), kWhite);
  }
}

// Watermark pixels of exactly the key colour are left out; the key is a Windows colour 0x00BBGGRR.
TEST(OverimposeTest, SkipsTheKeyColour) {
  struct Case {
    const char* keys;
    const char* expected;  // which of red, white, green are drawn
  };
  const Case kCases[] = {
      {"", "#.#"},                             // white by default
      {"Transparent Color=255\r\n", ".##"},    // pure red
      {"Transparent Color=65280\r\n", "##."},  // pure green
  };
  for (const Case& c : kCases) {
    qor_Image64bitRGB watermark;
    const uint64_t kPixels[] = {kRed8, qor_MakePixel8(255, 255, 255), qor_MakePixel8(0, 255, 0)};
    Fill(watermark, 1, 3, [&](uint32_t, uint32_t col) { return kPixels[col]; });
    Watermarked out;
    const uint64_t kGray = qor_MakePixel(0x8000, 0x8000, 0x8000, 0);
    Overimpose(out, 1, 3, kGray, watermark, c.keys);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(ChangedMap(out.image, kGray), c.expected) << c.keys;
  }
}

// Tiling: a 100 x 50 overlay (width x height) over the area 0..300 x 0..120 with spacing 20 lands
// at columns 0, 120, 240 and rows 0, 70; the column at 240 is cut at 300 and the rows at 70 end
// at 120, inside an image of 320 x 130.
TEST(OverimposeTest, TilesColumnsFirstAndCutsAtTheArea) {
  qor_Image64bitRGB watermark;
  Fill(watermark, 50, 100, [](uint32_t, uint32_t) { return qor_MakePixel8(0, 0, 0); });
  Watermarked out;
  Overimpose(out, 130, 320, kWhite, watermark,
             "Multiple watermarks=1\r\nArea Right=300\r\nArea Bottom=120\r\n"
             "H Spacing=20\r\nV Spacing=20\r\n");
  ASSERT_EQ(out.result, 0);
  for (uint32_t r = 0; r < 130; ++r) {
    for (uint32_t c = 0; c < 320; ++c) {
      bool column = c < 100 || (c >= 120 && c < 220) || (c >= 240 && c < 300);
      bool row = r < 50 || (r >= 70 && r < 120);
      ASSERT_EQ(out.image.GetPixel(r, c) != kWhite, column && row) << "row " << r << " col " << c;
    }
  }
}

// One watermark at (Area Top, Area Left), clipped by the image only (not by the area's end).
TEST(OverimposeTest, PlacesASingleWatermarkWithClipping) {
  struct Case {
    const char* keys;
    const char* expected;
  };
  const Case kCases[] = {
      {"Area Top=1\r\nArea Left=2\r\nArea Bottom=1\r\n", "......|..##..|..##..|......"},
      {"Area Top=-1\r\nArea Left=-1\r\n", "#.....|......|......|......"},
      {"Area Top=3\r\nArea Left=5\r\n", "......|......|......|.....#"},
      {"Area Top=4\r\n", "......|......|......|......"},
      {"Area Left=-2\r\n", "......|......|......|......"},
  };
  for (const Case& c : kCases) {
    qor_Image64bitRGB watermark;
    Fill(watermark, 2, 2, [](uint32_t, uint32_t) { return qor_MakePixel8(0, 0, 0); });
    Watermarked out;
    Overimpose(out, 4, 6, kWhite, watermark, c.keys);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(ChangedMap(out.image, kWhite), c.expected) << c.keys;
  }
}

// A negative Area Top cuts the overlay's first rows off: image row 0 shows overlay row 10.
TEST(OverimposeTest, NegativeTopCutsTheFirstRows) {
  qor_Image64bitRGB watermark;
  Fill(watermark, 20, 1, [](uint32_t r, uint32_t) { return qor_MakePixel8(r, 0, 0); });
  Watermarked out;
  Overimpose(out, 12, 1, kWhite, watermark, "Area Top=-10\r\n");
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(out.image.GetPixel(0, 0), qor_MakePixel(10 << 8, 0, 0, 0x2222));
  EXPECT_EQ(out.image.GetPixel(9, 0), qor_MakePixel(19 << 8, 0, 0, 0x2222));
  EXPECT_EQ(out.image.GetPixel(10, 0), kWhite);
}

// A step of overlay size plus spacing that is not positive places one overlay along that axis.
TEST(OverimposeTest, TilingWithoutAPositiveStepEnds) {
  struct Case {
    const char* keys;
    const char* expected;
  };
  const Case kCases[] = {
      {"H Spacing=-2\r\nV Spacing=-5\r\n", "##....|##....|......"},
      {"H Spacing=-2\r\nV Spacing=0\r\n", "##....|##....|##...."},
      {"H Spacing=1\r\nV Spacing=-3\r\n", "##.##.|##.##.|......"},
  };
  for (const Case& c : kCases) {
    qor_Image64bitRGB watermark;
    Fill(watermark, 2, 2, [](uint32_t, uint32_t) { return qor_MakePixel8(0, 0, 0); });
    Watermarked out;
    Overimpose(out, 3, 6, kWhite, watermark, std::string("Multiple watermarks=1\r\n") + c.keys);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(ChangedMap(out.image, kWhite), c.expected) << c.keys;
  }
}

// Tiles that overlap so much that every pixel would be blended thousands of times are refused
// with 4 and an unchanged copy, instead of taking hours; a moderate overlap is drawn.
TEST(OverimposeTest, RefusesTilesThatOverlapAbsurdly) {
  struct Case {
    const char* spacing;
    int32_t result;
  };
  const Case kCases[] = {
      {"H Spacing=-99\r\nV Spacing=-49\r\n", 4},  // steps of 1: 5000 blends per pixel
      {"H Spacing=-50\r\nV Spacing=-25\r\n", 0},  // 4 blends per pixel
  };
  for (const Case& c : kCases) {
    qor_Image64bitRGB watermark;
    Fill(watermark, 50, 100, [](uint32_t, uint32_t) { return qor_MakePixel8(0, 0, 0); });
    Watermarked out;
    Overimpose(out, 60, 120, kWhite, watermark,
               std::string("Multiple watermarks=1\r\nTransparency=0.5\r\n") + c.spacing);
    EXPECT_EQ(out.result, c.result) << c.spacing;
    EXPECT_EQ(out.image.GetPixel(59, 119) == kWhite, c.result != 0) << c.spacing;
    EXPECT_EQ(out.image.FindInfo(pxb::plugin::kInfoFailureReason) >= 0, c.result != 0);
  }
}

// A watermark that cannot be had fails the call with a reason naming the file, so no picture is
// saved as watermarked without its watermark: 1 without a watermark or with a missing file, 2
// for a file that is no bitmap or a damaged one (cut short), even with a text to fall back on.
// The destination is still a full copy: pixels, appended items, key pixel and frames.
TEST(OverimposeTest, AWatermarkThatCannotBeLoadedFailsTheCall) {
  TempDir dir;
  std::string notABitmap = dir.File("notes.bmp");
  std::ofstream(notABitmap) << "not a bitmap";
  qor_Image64bitRGB cut;
  Fill(cut, 8, 8, [](uint32_t, uint32_t) { return qor_MakePixel8(0, 0, 0); });
  std::string damaged = SaveWatermark(dir, cut);
  std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) - 100);
  const std::string missing = dir.File("missing.bmp");
  struct Case {
    std::string keys;
    int32_t result;
    std::string reason;  // its start
  };
  const Case kCases[] = {
      {"", 1, "no Watermark File and no Watermark Text"},
      {"Watermark File=" + missing + "\r\n", 1, "watermark " + missing + ": cannot open: No such"},
      {"Watermark File=" + missing + "\r\nWatermark Text=Hello\r\n", 1,
       "watermark " + missing + ": "},
      {"Watermark File=" + dir.File("") + "\r\n", 1, "watermark " + dir.File("") + ": cannot open"},
      {"Watermark File=" + notABitmap + "\r\n", 2, "watermark " + notABitmap + ": not a bitmap"},
      {"Watermark File=" + damaged + "\r\n", 2, "watermark " + damaged + ": damaged: "},
  };
  for (const Case& c : kCases) {
    qor_Image64bitRGB source, destination;
    Fill(source, 3, 4, [](uint32_t r, uint32_t col) { return qor_MakePixel(r, col, 1, 2); });
    source.SetInfoText(ns_qorlib::qor_InfoWrittenPath, "/in.bmp");
    source.SetKeyPixelValue(5);
    source.AddFrame();
    destination.SetInfoText(ns_qorlib::qor_InfoMimeType, "image/bmp");
    EXPECT_EQ(Process(kOverimpose, destination, source, OptionFile("Process - Overimpose", c.keys)),
              c.result)
        << c.keys;
    std::string reason = destination.GetInfoText(pxb::plugin::kInfoFailureReason);
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    EXPECT_TRUE(SamePixels(destination, source));
    EXPECT_EQ(destination.InfoCount(), 3u);  // the two items and the reason
    EXPECT_STREQ(destination.GetInfoText(ns_qorlib::qor_InfoWrittenPath), "/in.bmp");
    EXPECT_EQ(destination.KeyPixelValue(), 5u);
    ASSERT_EQ(destination.FrameCount(), 1u);
    EXPECT_TRUE(SamePixels(*static_cast<qor_Image64bitRGB*>(destination.Frame(0)), source));
  }
}

}  // namespace
}  // namespace fx_test
