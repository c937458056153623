// Every option key of the processing functions outside its range: either clamped (the call
// succeeds) or refused with a reason that names the key, never a silent wrong picture.
#include <gtest/gtest.h>

#include <string>

#include "process_test_support.h"

namespace fx_test {
namespace {

// Each case holds one out-of-range key, the result it must give and the opening words of the
// reason. The refusal codes differ between functions, for example 1 for Resize and Grayscale and
// 22 for Rotate.
struct RangeCase {
  const char* name;
  const char* function;  // the display name, also the option section
  const char* keys;
  int32_t result;
  const char* reason;  // the start of the failure reason; "" for a success
};

const RangeCase kRangeCases[] = {
    {"ResizeEnlargeAlgorithm", "Process - Resize", "Enlarge Algorithm=3\r\n", 1,
     "Enlarge Algorithm 3 is not one of"},
    {"ResizeShrinkAlgorithmBeyond32Bits", "Process - Resize", "Shrink Algorithm=99999999999\r\n", 1,
     "Shrink Algorithm 99999999999 is not one of"},
    {"RotateDirectionZero", "Process - Rotate", "Direction=0\r\n", 22, "Direction 0 is not one of"},
    {"RotateDirectionIntMin", "Process - Rotate", "Direction=-2147483648\r\n", 22,
     "Direction -2147483648 is not one of"},
    {"GrayscaleAlgorithm", "Process - Grayscale", "Algorithm=6\r\n", 1,
     "Algorithm 6 is not one of"},
    {"GrayscaleNegativeChannel", "Process - Grayscale", "Algorithm=5\r\nChannel=-1\r\n", 1,
     "Channel -1 is not one of"},
    {"BrightnessBlackLevelInfinite", "Process - Brightness", "Black Level=inf\r\n", 22,
     "Black Level inf is outside -1..1"},
    {"BrightnessBlackLevelNan", "Process - Brightness", "Black Level=nan\r\n", 22,
     "Black Level nan is outside"},
    {"BrightnessBlackLevelTwo", "Process - Brightness", "Black Level=2\r\n", 22,
     "Black Level 2 is outside"},
    {"BrightnessNegativePicture", "Process - Brightness", "Picture=-0.5\r\n", 22,
     "Picture -0.5 is outside 0..1"},
    {"BrightnessPictureInfinite", "Process - Brightness", "Picture=-inf\r\n", 22, "Picture -inf"},
    {"FrameWidthBillion", "Process - Frame", "Frame Width=1000000000\r\n", 22,
     "Frame Width 1000000000 is outside 0..65535"},
    {"FrameNegativeHeight", "Process - Frame", "Frame Height=-3\r\n", 22,
     "Frame Height -3 is outside 0..65535"},
    {"FrameWidthIntMin", "Process - Frame", "Frame Width=-2147483648\r\nFrame Mode=1\r\n", 22,
     "Frame Width -2147483648"},
    {"FrameMode", "Process - Frame", "Frame Mode=2\r\n", -1, "Frame Mode 2 is not one of"},
    {"FrameAlphaNan", "Process - Frame", "Frame Alpha=nan\r\n", 22, "Frame Alpha nan"},
    {"FrameChannelsClamped", "Process - Frame", "Frame Red=70000\r\nFrame Blue=-5\r\n", 0, ""},
    {"FrameAlphaClamped", "Process - Frame", "Frame Alpha=7\r\n", 0, ""},
    {"OverimposeHSpacingIntMin", "Process - Overimpose",
     "Multiple watermarks=1\r\nH Spacing=-2147483648\r\n", 22,
     "H Spacing -2147483648 is outside -65535..65535"},
    {"OverimposeVSpacingHuge", "Process - Overimpose", "V Spacing=70000\r\n", 22,
     "V Spacing 70000 is outside"},
    {"OverimposeTransparencyNan", "Process - Overimpose", "Transparency=nan\r\n", 22,
     "Transparency nan"},
    {"OverimposeTransparencyClamped", "Process - Overimpose", "Transparency=3\r\n", 0, ""},
    {"OverimposeTransparentColor", "Process - Overimpose", "Transparent Color=-1\r\n", 22,
     "Transparent Color -1 is outside 0..16777215"},
    {"OverimposeAreaTopBeyond32Bits", "Process - Overimpose", "Area Top=4294967296\r\n", 22,
     "Area Top 4294967296"},
    {"OverimposeFontColor", "Process - Overimpose", "Font Color=16777216\r\n", 22,
     "Font Color 16777216"},
    {"OverimposeFontPitch", "Process - Overimpose", "Font Pitch=3\r\n", 22, "Font Pitch 3"},
    {"OverimposeFontCharset", "Process - Overimpose", "Font Charset=256\r\n", 22,
     "Font Charset 256"},
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

class OptionRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(OptionRangeTest, ClampsOrRefusesWithTheKeysName) {
  const RangeCase& c = GetParam();
  TempDir dir;
  // Every Overimpose case draws a 2 x 2 black bitmap.
  std::string keys = c.keys;
  // Overimpose needs a watermark: a 2 x 2 black bitmap is saved through the library's own save
  // function, and its path is put before the keys so each case reaches the key under test.
  if (std::string(c.function) == "Process - Overimpose") {
    qor_Image64bitRGB watermark;
    Fill(watermark, 2, 2, [](uint32_t, uint32_t) { return ns_qorlib::qor_MakePixel8(0, 0, 0); });
    pxb::plugin::CallOutcome saved = pxb::plugin::CallSave(
        Library().FindFunction("Save - Save Bitmap"), dir.File("w.bmp").c_str(), &watermark, "");
    ASSERT_EQ(saved.result, 0);
    keys = "Watermark File=" + dir.File("w.bmp") + "\r\n" + keys;
  }
  qor_Image64bitRGB source, destination;
  Fill(source, 4, 6,
       [](uint32_t r, uint32_t col) { return Gray4(static_cast<uint16_t>(r + col)); });
  if (std::string(c.function) == "Process - Resize") {
    // Resize takes the size of its result from the destination, so the destination needs a size
    // before the call.
    ASSERT_TRUE(destination.SetSize(2, 3));
  }
  int32_t result = Process(c.function, destination, source, OptionFile(c.function, keys));
  EXPECT_EQ(result, c.result);
  const char* reason = destination.GetInfoText(pxb::plugin::kInfoFailureReason);
  // The reason may be null when none was set, and is then treated as empty.
  std::string text = reason != nullptr ? reason : "";
  if (c.result == 0) {
    EXPECT_EQ(text, "");
    EXPECT_GT(destination.Height(), 0u);
  } else {
    // Only the opening of the reason is fixed, so any text after it may change.
    EXPECT_EQ(text.rfind(c.reason, 0), 0u) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, OptionRangeTest, testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fx_test
