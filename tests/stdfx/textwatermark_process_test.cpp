#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process_test_support.h"

// Fontconfig keeps its configuration, and the patterns of the main thread's Pango font map, for
// the life of the process, so LeakSanitizer reports them at exit. They do not grow with the number
// of renderings or threads.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace fx_test {
namespace {

constexpr char kOverimpose[] = "Process - Overimpose";
constexpr uint64_t kGray = qor_MakePixel(0x8000, 0x8000, 0x8000, 0);

// Only the fonts of fonts-dejavu-core are assumed.
constexpr char kFont[] = "Font Name=DejaVu Sans\r\nFont Height=-30\r\n";

using Image = std::unique_ptr<qor_Image64bitRGB>;

// A gray image of rows x columns watermarked with the option keys.
Image Watermark(const std::string& keys, uint32_t rows = 60, uint32_t columns = 400) {
  qor_Image64bitRGB source;
  auto destination = std::make_unique<qor_Image64bitRGB>();
  Fill(source, rows, columns, [](uint32_t, uint32_t) { return kGray; });
  EXPECT_EQ(Process(kOverimpose, *destination, source, OptionFile("Process - Overimpose", keys)), 0)
      << keys;
  return destination;
}

struct Ink {
  uint32_t changed = 0;
  uint32_t top = UINT32_MAX, bottom = 0, left = UINT32_MAX, right = 0;  // bounding box
  uint32_t Height() const { return changed ? bottom - top + 1 : 0; }
  uint32_t Width() const { return changed ? right - left + 1 : 0; }
};

Ink InkOf(const Image& image) {
  Ink ink;
  for (uint32_t r = 0; r < image->Height(); ++r) {
    for (uint32_t c = 0; c < image->Width(); ++c) {
      if (image->GetPixel(r, c) == kGray) continue;
      ++ink.changed;
      ink.top = std::min(ink.top, r);
      ink.bottom = std::max(ink.bottom, r);
      ink.left = std::min(ink.left, c);
      ink.right = std::max(ink.right, c);
    }
  }
  return ink;
}

bool HasPixel(const Image& image, uint64_t pixel) {
  for (uint32_t r = 0; r < image->Height(); ++r) {
    for (uint32_t c = 0; c < image->Width(); ++c) {
      if (image->GetPixel(r, c) == pixel) return true;
    }
  }
  return false;
}

// Black text is drawn on white and white is the key, so glyphs (and their grey edges) change the
// image and the background between them does not; white text the other way round.
TEST(TextWatermarkTest, DrawsGlyphsAndLeavesTheBackgroundOut) {
  struct Case {
    const char* color;
    uint64_t glyph;       // the text colour, at full coverage
    uint64_t background;  // never drawn
  };
  const Case kCases[] = {
      {"0", qor_MakePixel(0, 0, 0, 0), qor_MakePixel(0xFF00, 0xFF00, 0xFF00, 0)},
      {"16777215", qor_MakePixel(0xFF00, 0xFF00, 0xFF00, 0), qor_MakePixel(0, 0, 0, 0)},
      {"255", qor_MakePixel(0xFF00, 0, 0, 0), qor_MakePixel(0xFF00, 0xFF00, 0xFF00, 0)},
  };
  for (const Case& c : kCases) {
    Image image =
        Watermark(std::string(kFont) + "Font Color=" + c.color + "\r\nWatermark Text=Pixbrook\r\n");
    Ink ink = InkOf(image);
    EXPECT_GT(ink.changed, 100u) << c.color;
    EXPECT_LT(ink.changed, ink.Width() * ink.Height() / 2) << c.color;
    EXPECT_TRUE(HasPixel(image, c.glyph)) << c.color;
    EXPECT_FALSE(HasPixel(image, c.background)) << c.color;
    EXPECT_LT(ink.bottom, 40u) << c.color;
  }
}

// The font keys apply in order to one font: Size, applied after Height, wins, and turns into
// pixels through the pixels per inch (30 points at 96 or 15 at 192 are 40 pixels).
TEST(TextWatermarkTest, SizeAfterHeightWins) {
  const std::string text = "Font Name=DejaVu Sans\r\nWatermark Text=Size\r\n";
  Image byHeight = Watermark(text + "Font Height=-40\r\n", 80);
  Image bySize = Watermark(text + "Font Height=-20\r\nFont Size=30\r\n", 80);
  Image byPpi = Watermark(text + "Font PPI=192\r\nFont Size=15\r\n", 80);
  Image small = Watermark(text + "Font Height=-20\r\n", 80);
  EXPECT_TRUE(SamePixels(*bySize, *byHeight));
  EXPECT_TRUE(SamePixels(*byPpi, *byHeight));
  EXPECT_GT(InkOf(byHeight).Height(), InkOf(small).Height() * 3 / 2);
}

// Every style key changes the drawing, and so does the font name.
TEST(TextWatermarkTest, EachStyleChangesTheText) {
  const std::string text = "Font Height=-30\r\nWatermark Text=Styled\r\n";
  const std::string sans = "Font Name=DejaVu Sans\r\n";
  Image reference = Watermark(sans + text);
  for (std::string style :
       {sans + "Font Style Bold=1\r\n", sans + "Font Style Italic=1\r\n",
        sans + "Font Style Underline=1\r\n", sans + "Font Style Strikeout=1\r\n",
        std::string("Font Name=DejaVu Serif\r\n")}) {
    EXPECT_FALSE(SamePixels(*Watermark(style + text), *reference)) << style;
  }
}

// Orientation in tenths of a degree turns the line; the overlay holds the whole turned line.
TEST(TextWatermarkTest, OrientationTurnsTheLine) {
  const std::string keys = std::string(kFont) + "Watermark Text=Turned text\r\n";
  Ink level = InkOf(Watermark(keys, 300, 300));
  Ink upright = InkOf(Watermark(keys + "Font Orientation=900\r\n", 300, 300));
  EXPECT_GT(level.Width(), 2 * level.Height());
  EXPECT_GT(upright.Height(), 2 * upright.Width());
  EXPECT_NEAR(upright.Height(), level.Width(), 4);
}

// Texts of any script draw; bytes that are no UTF-8 are read as Windows-1252, like the texts of
// option files written on Windows.
TEST(TextWatermarkTest, DrawsOtherScriptsAndOldWindowsTexts) {
  for (const char* text : {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",  // Arabic
                           "\xE6\xB0\xB4\xE5\x8D\xB0",                  // CJK, perhaps as boxes
                           "\xCE\xA0\xCE\xB9\xCE\xBE"}) {               // Greek
    EXPECT_GT(InkOf(Watermark(std::string(kFont) + "Watermark Text=" + text + "\r\n")).changed, 20u)
        << text;
  }
  Image windows = Watermark(std::string(kFont) + "Watermark Text=\xA9 2024\r\n");
  Image utf8 = Watermark(std::string(kFont) + "Watermark Text=\xC2\xA9 2024\r\n");
  EXPECT_GT(InkOf(utf8).changed, 20u);
  EXPECT_TRUE(SamePixels(*windows, *utf8));
}

// Several conversion threads draw text watermarks at once, released together so that even the
// first font set-up of the process may happen in parallel; each gets what one thread alone gets.
TEST(TextWatermarkTest, ThreadsRenderingAtOnceMatchOneThread) {
  const std::vector<std::string> kKeys = {
      std::string(kFont) + "Watermark Text=Thread safe\r\n",
      "Font Name=DejaVu Serif\r\nFont Size=20\r\nFont Style Bold=1\r\n"
      "Watermark Text=\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 Pixbrook\r\n",
      std::string(kFont) + "Font Orientation=450\r\nWatermark Text=Diagonal\r\n"};
  constexpr int kThreads = 4, kRounds = 5;
  std::vector<std::vector<Image>> results(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        results[t].push_back(
            Watermark(kKeys[static_cast<size_t>(t + round) % kKeys.size()], 120, 300));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (size_t k = 0; k < kKeys.size(); ++k) {
    Image alone = Watermark(kKeys[k], 120, 300);
    EXPECT_GT(InkOf(alone).changed, 100u) << k;
    for (int t = 0; t < kThreads; ++t) {
      for (int round = 0; round < kRounds; ++round) {
        if (static_cast<size_t>(t + round) % kKeys.size() != k) continue;
        EXPECT_TRUE(SamePixels(*results[t][round], *alone)) << "thread " << t << " round " << round;
      }
    }
  }
}

// The rendered line is tiled like a bitmap overlay: the same ink repeats one step further on.
TEST(TextWatermarkTest, TextTilesLikeABitmap) {
  const std::string keys = std::string(kFont) + "Watermark Text=ab\r\n";
  Ink one = InkOf(Watermark(keys, 60, 600));
  Image tiled =
      Watermark(keys + "Multiple watermarks=1\r\nH Spacing=300\r\nV Spacing=100\r\n", 60, 600);
  Ink all = InkOf(tiled);
  EXPECT_EQ(all.changed, 2 * one.changed);
  EXPECT_EQ(all.left, one.left);
  EXPECT_GT(all.right, 300u);
}

// A stdfx.so whose folder has no text renderer beside it fails a watermark text with the loader's
// words and leaves the picture unwatermarked, while everything else it offers works. The loading
// happens at the first text, not when the plugin loads.
TEST(TextWatermarkTest, WithoutTheRendererTheTextFailsAndSaysWhy) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("plugins"));
  const std::string copy = dir.File("plugins/stdfx.so");
  std::filesystem::copy_file(std::string(std::getenv("PXB_APP_DIR")) + "/plugins/stdfx.so", copy);
  StandardFunctionDLL::StdFuncDLL library;
  ASSERT_TRUE(library.Load(copy.c_str()));

  qor_Image64bitRGB source, destination;
  Fill(source, 20, 30, [](uint32_t, uint32_t) { return kGray; });
  OptionFile text("Process - Overimpose", std::string(kFont) + "Watermark Text=Pixbrook\r\n");
  pxb::plugin::CallOutcome outcome = pxb::plugin::CallProcess(
      library.FindFunction(kOverimpose), &destination, &source, text.Path());
  EXPECT_FALSE(outcome.threw);
  EXPECT_EQ(outcome.result, 5);
  const std::string reason = destination.GetInfoText(pxb::plugin::kInfoFailureReason);
  EXPECT_EQ(reason.rfind("the text renderer cannot be loaded: ", 0), 0u) << reason;
  EXPECT_NE(reason.find("libpxbtextwatermark.so"), std::string::npos) << reason;

  OptionFile resize("Process - Resize", "");
  qor_Image64bitRGB smaller;
  ASSERT_TRUE(smaller.SetSize(10, 15));
  outcome = pxb::plugin::CallProcess(library.FindFunction("Process - Resize"), &smaller, &source,
                                     resize.Path());
  EXPECT_EQ(outcome.result, 0);
}

}  // namespace
}  // namespace fx_test
