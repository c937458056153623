// Every declared option section: what it writes reads back the same, a missing key reads as its
// default, no key is written twice, and reading as stored takes a value outside its range as it
// is while reading checked clamps or refuses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/inifile.h"
#include "plugins/options/brightness_options.h"
#include "plugins/options/crop_options.h"
#include "plugins/options/frame_options.h"
#include "plugins/options/gif_save_options.h"
#include "plugins/options/grayscale_options.h"
#include "plugins/options/jpeg_load_options.h"
#include "plugins/options/jpeg_save_options.h"
#include "plugins/options/overimpose_options.h"
#include "plugins/options/heif_save_options.h"
#include "plugins/options/png_save_options.h"
#include "plugins/options/raw_load_options.h"
#include "plugins/options/resize_options.h"
#include "plugins/options/rotate_options.h"
#include "plugins/options/tiff_save_options.h"
#include "plugins/options/webp_save_options.h"

namespace {

using namespace pxb::options;

// A value of every key other than its default and inside its range, so that a key written under
// another key's name, or read into another field, shows.
template <typename Options>
Options Changed();

template <>
ResizeOptions Changed() {
  return {.enlargeAlgorithm = 2, .shrinkAlgorithm = 4};
}
template <>
ResizePrepareOptions Changed() {
  return {.width = 640,
          .height = 480,
          .percentage = true,
          .longSide = 1024,
          .fitInside = true,
          .shrinkOnly = true};
}
template <>
CropOptions Changed() {
  return {.mode = CropOptions::kAspect,
          .width = 10,
          .height = 20,
          .left = -3,
          .top = 4,
          .aspectWidth = 16,
          .aspectHeight = 9};
}
template <>
RotateOptions Changed() {
  return {.direction = 6};
}
template <>
GrayscaleOptions Changed() {
  return {.algorithm = GrayscaleOptions::kOneChannel, .channel = 2};
}
template <>
BrightnessOptions Changed() {
  return {.blackLevel = -0.25, .picture = 1.8310826276035E-5};
}
template <>
FrameOptions Changed() {
  return {.red = 1,
          .green = 2,
          .blue = 3,
          .alpha = 0.5,
          .width = 4,
          .height = 5,
          .mode = FrameOptions::kAroundPicture};
}
template <>
OverimposeOptions Changed() {
  OverimposeOptions o;
  o.transparency = 0.25;
  o.transparentColor = 0x00FF00;
  o.areaTop = -1;
  o.areaLeft = 2;
  o.areaBottom = 300;
  o.areaRight = 400;
  o.hSpacing = -5;
  o.vSpacing = 6;
  o.watermarkFile = "/tmp/w.bmp";
  o.watermarkText = "  Pixbrook \"quoted\"  ";  // blanks and quotes survive the INI service
  o.multiple = true;
  o.fontName = "DejaVu Sans";
  o.fontPixelsPerInch = 72;
  o.fontCharset = 0;
  o.fontColor = 0x0000FF;
  o.fontHeight = 20;
  o.fontPitch = 2;
  o.fontOrientation = 900;
  o.fontSize = 36;
  o.fontBold = true;
  o.fontItalic = true;
  o.fontUnderline = true;
  o.fontStrikeout = true;
  return o;
}
template <>
JpegLoadOptions Changed() {
  return {.dct = "float"};
}
template <>
JpegSaveOptions Changed() {
  return {.quality = 95,
          .grayscale = true,
          .optimized = true,
          .progressive = true,
          .dct = "fast",
          .restartRows = 16,
          .smoothFactor = 10,
          .memory = 64};
}
template <>
PngSaveOptions Changed() {
  return {.compressionLevel = 9, .sixteenBit = true, .interlaced = true};
}
template <>
TiffSaveOptions Changed() {
  return {.compression = "deflate", .sixteenBit = true};
}
template <>
RawLoadOptions Changed() {
  return {.cameraWhiteBalance = false,
          .autoBrightness = false,
          .halfSize = true,
          .interpolation = 12,
          .highlightMode = 9,
          .onlyThumbnail = true,
          .jpegOutput = "/tmp/thumbnail.jpg"};
}
template <>
GifSaveOptions Changed() {
  return {.outputMode = GifSaveOptions::kManyToOne};
}
template <>
WebpSaveOptions Changed() {
  return {.quality = 55, .lossless = true, .effort = 6};
}
template <>
AvifSaveOptions Changed() {
  return {.quality = 30, .lossless = true, .speed = 2, .chroma = 444, .bitDepth = 12};
}
template <>
HeicSaveOptions Changed() {
  return {.quality = 90, .lossless = true, .speed = 9, .chroma = 444, .bitDepth = 10};
}

template <typename Options>
class Declaration : public testing::Test {};

using Declarations =
    testing::Types<ResizeOptions, ResizePrepareOptions, CropOptions, RotateOptions,
                   GrayscaleOptions, BrightnessOptions, FrameOptions, OverimposeOptions,
                   JpegLoadOptions, JpegSaveOptions, PngSaveOptions, TiffSaveOptions,
                   RawLoadOptions, GifSaveOptions, WebpSaveOptions, AvifSaveOptions,
                   HeicSaveOptions>;
TYPED_TEST_SUITE(Declaration, Declarations);

TYPED_TEST(Declaration, AFileWithoutTheSectionReadsAsTheDefaults) {
  pxb::IniDocument empty = pxb::IniDocument::Parse("[Other]\r\nQuality=1\r\n");
  for (ReadMode mode : {ReadMode::kChecked, ReadMode::kAsStored}) {
    TypeParam read = Changed<TypeParam>();
    EXPECT_EQ(read.Read(empty, mode), "");
    EXPECT_TRUE(read == TypeParam{});
  }
}

TYPED_TEST(Declaration, WhatIsWrittenReadsBackTheSame) {
  for (const TypeParam& written : {TypeParam{}, Changed<TypeParam>()}) {
    pxb::IniDocument file;
    ASSERT_TRUE(written.Write(&file));
    const pxb::IniDocument reopened = pxb::IniDocument::Parse(file.Text());
    for (ReadMode mode : {ReadMode::kChecked, ReadMode::kAsStored}) {
      TypeParam read = written == TypeParam{} ? Changed<TypeParam>() : TypeParam{};
      EXPECT_EQ(read.Read(reopened, mode), "") << file.Text();
      EXPECT_TRUE(read == written) << file.Text();
    }
  }
}

TYPED_TEST(Declaration, WritesEachKeyOnceIntoItsOwnSection) {
  pxb::IniDocument file;
  ASSERT_TRUE(Changed<TypeParam>().Write(&file));
  EXPECT_EQ(file.Sections(), std::vector<std::string>{TypeParam::kSection});
  const std::string text = file.Text();
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(file.Keys(TypeParam::kSection).size() + 1, lines) << text;
}

// Reading as stored (editors, wizard) against reading checked (the functions).
struct ModeCase {
  const char* name;
  const char* text;
  int32_t stored;      // the value read as stored
  int32_t checked;     // the value read checked
  const char* reason;  // the start of the checked refusal; "" when none
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

const ModeCase kModeCases[] = {
    {"InTheList", "[Process - Resize]\r\nShrink Algorithm=3\r\n", 3, 3, ""},
    {"OutsideTheList", "[Process - Resize]\r\nShrink Algorithm=9\r\n", 9, 2,
     "Shrink Algorithm 9 is not one of"},
    {"NoNumber", "[Process - Resize]\r\nShrink Algorithm=cubic\r\n", 2, 2, ""},
    // ReadInteger's default for a number beyond 32 bits, against a refusal that names it.
    {"Beyond32Bits", "[Process - Resize]\r\nShrink Algorithm=4294967296\r\n", 2, 2,
     "Shrink Algorithm 4294967296 is not one of"},
};

class ReadModes : public testing::TestWithParam<ModeCase> {};

TEST_P(ReadModes, StoredTakesTheValueCheckedAppliesTheList) {
  const ModeCase& c = GetParam();
  const pxb::IniDocument file = pxb::IniDocument::Parse(c.text);
  ResizeOptions stored;
  EXPECT_EQ(stored.Read(file, ReadMode::kAsStored), "");
  EXPECT_EQ(stored.shrinkAlgorithm, c.stored);
  ResizeOptions checked;
  const std::string reason = checked.Read(file);
  EXPECT_EQ(checked.shrinkAlgorithm, c.checked);
  EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
  EXPECT_EQ(reason.empty(), std::string(c.reason).empty()) << reason;
}

INSTANTIATE_TEST_SUITE_P(Values, ReadModes, testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadModes, ClampedValuesAreClampedOnlyWhenChecked) {
  const pxb::IniDocument file =
      pxb::IniDocument::Parse("[Process - Frame]\r\nFrame Red=70000\r\nFrame Alpha=-2\r\n");
  FrameOptions stored;
  stored.Read(file, ReadMode::kAsStored);
  EXPECT_EQ(stored.red, 70000);
  EXPECT_EQ(stored.alpha, -2.0);
  FrameOptions checked;
  EXPECT_EQ(checked.Read(file), "");
  EXPECT_EQ(checked.red, 65535);
  EXPECT_EQ(checked.alpha, 0.0);
}

// A key the function works out from the picture when it is missing stays unset unless it holds a
// number; a number beyond 32 bits is refused checked and unset as stored.
TEST(ReadModes, KeysWithoutADefaultStayUnsetWithoutANumber) {
  const pxb::IniDocument file = pxb::IniDocument::Parse(
      "[Process - Overimpose]\r\nArea Bottom=text\r\nArea Right=-7\r\nFont Size=9999999999\r\n");
  OverimposeOptions stored;
  EXPECT_EQ(stored.Read(file, ReadMode::kAsStored), "");
  EXPECT_EQ(stored.areaBottom, std::nullopt);
  EXPECT_EQ(stored.areaRight, -7);
  EXPECT_EQ(stored.fontSize, std::nullopt);
  OverimposeOptions checked;
  EXPECT_EQ(checked.Read(file).rfind("Font Size 9999999999 is outside", 0), 0u);
  EXPECT_EQ(checked.areaRight, -7);
  EXPECT_EQ(checked.fontSize, std::nullopt);
}

// The words of a word key are found without regard to case; the functions read any other word
// as the default.
TEST(WordKeys, AreFoundWithoutRegardToCase) {
  EXPECT_EQ(kJpegDct.Find("FLOAT"), 2);
  EXPECT_EQ(kJpegDct.Find("Int"), 0);
  EXPECT_EQ(kJpegDct.Find("islow"), -1);
  EXPECT_EQ(kJpegDct.Find(""), -1);
  EXPECT_EQ(TiffSaveOptions::kCompression.Find("Deflate"), 2);
}

}  // namespace
