// Codec plugins with the standard plugin's processing between load and save, called the way a
// conversion calls them: the destination gets the source's items first, then the operation runs.
#include <gtest/gtest.h>

#include <string>

#include "tests/codecs/codec_test_support.h"
#include "tests/codecs/fixture_writers.h"

namespace codec_test {
namespace {

using ns_qorlib::qor_PixelBlue;
using ns_qorlib::qor_PixelRed;

constexpr char kStandard[] = "stdfx.so";

// One processing step as the conversion worker runs it.
int32_t Process(const char* function, qor_Image& destination, const qor_Image& source,
                const std::string& options) {
  destination.CopyInfoFrom(source);
  destination.SetSize(source.Height(), source.Width());
  pxb::plugin::CallOutcome outcome = pxb::plugin::CallProcess(
      Function(kStandard, function), &destination, &source, options.c_str());
  EXPECT_FALSE(outcome.threw);
  return outcome.result;
}

TEST(Pipeline, ExifOrientationSixIsTurnedUprightAndSavedAsOne) {
  if (!PluginBuilt(kStandard)) GTEST_SKIP() << "stdfx.so is not built yet";
  // Stored 32 wide and 16 high with a red band in the left 8 columns; orientation 6 says the
  // camera was turned, so the upright picture is 16 wide and 32 high with the band on top.
  JpegFixture fixture;
  fixture.width = 32;
  fixture.height = 16;
  fixture.samples = [](uint32_t x, uint32_t, uint8_t* s) {
    s[0] = x < 8 ? 230 : 20, s[1] = 20, s[2] = x < 8 ? 20 : 230;
  };
  fixture.exif = MakeExif(6);
  TempDir dir;
  WriteFile(dir.File("turned.jpg"), WriteJpeg(fixture));

  Loaded loaded = LoadWith("jpegfx.so", "Load - Load JPEG", dir.File("turned.jpg"));
  ASSERT_EQ(loaded.result, kOk);
  ASSERT_EQ(Item32(*loaded.image, ns_qorlib::qor_InfoOrientation), 6u);

  qor_Image64bitRGB rotated;
  std::string options = WriteOptions(dir, "Process - Rotate", {{"Direction", "-1"}});
  ASSERT_EQ(Process("Process - Rotate", rotated, *loaded.image, options), kOk);
  ASSERT_EQ(SaveWith("jpegfx.so", "Save - Save JPEG", dir.File("upright"), rotated), kOk);

  Bytes saved = ReadFile(dir.File("upright.jpg"));
  EXPECT_EQ(ReadExif(JpegExif(saved)).orientation, 1);
  EXPECT_EQ(ReadExif(JpegExif(saved)).make, "Pixbrook Camera");
  Loaded upright = LoadWith("jpegfx.so", "Load - Load JPEG", dir.File("upright.jpg"));
  ASSERT_EQ(upright.result, kOk);
  ASSERT_EQ(upright.image->Width(), 16u);
  ASSERT_EQ(upright.image->Height(), 32u);
  EXPECT_EQ(Item32(*upright.image, ns_qorlib::qor_InfoOrientation), 1u);
  EXPECT_GT(qor_PixelRed(upright.image->GetPixel(2, 8)) >> 8, 200) << "band on top";
  EXPECT_GT(qor_PixelBlue(upright.image->GetPixel(29, 8)) >> 8, 200) << "blue below";
}

TEST(Pipeline, ResizeBetweenSixteenBitPngsKeepsTheLowBits) {
  if (!PluginBuilt(kStandard)) GTEST_SKIP() << "stdfx.so is not built yet";
  // A 16-bit ramp whose neighbours differ by less than one 8-bit step.
  PngFixture fixture;
  fixture.width = 64;
  fixture.height = 16;
  fixture.bitDepth = 16;
  for (uint32_t y = 0; y < fixture.height; ++y) {
    Bytes row;
    for (uint32_t x = 0; x < fixture.width; ++x) {
      uint16_t value = static_cast<uint16_t>(20000 + x * 37 + y);
      for (int channel = 0; channel < 3; ++channel) {
        row.push_back(static_cast<uint8_t>(value >> 8));
        row.push_back(static_cast<uint8_t>(value));
      }
    }
    fixture.rows.push_back(row);
  }
  TempDir dir;
  WritePngFile(dir.File("ramp.png"), fixture);
  Loaded loaded = LoadWith("pngfx.so", "Load - Load PNG", dir.File("ramp.png"));
  ASSERT_EQ(loaded.result, kOk);

  // Halving with the mean of each 2 x 2 block.
  qor_Image64bitRGB half;
  half.CopyInfoFrom(*loaded.image);
  ASSERT_TRUE(half.SetSize(8, 32));
  std::string resize = WriteOptions(dir, "Process - Resize", {{"Shrink Algorithm", "1"}});
  pxb::plugin::CallOutcome outcome = pxb::plugin::CallProcess(
      Function(kStandard, "Process - Resize"), &half, loaded.image.get(), resize.c_str());
  ASSERT_EQ(outcome.result, kOk);

  std::string wide = WriteOptions(dir, "Save - PNG", {{"16 Bit Output", "1"}}, "png.ini");
  ASSERT_EQ(SaveWith("pngfx.so", "Save - Save PNG", dir.File("half"), half, wide), kOk);
  Loaded reloaded = LoadWith("pngfx.so", "Load - Load PNG", dir.File("half.png"));
  ASSERT_EQ(reloaded.result, kOk);
  ASSERT_EQ(reloaded.image->Width(), 32u);
  EXPECT_TRUE(SamePixels(*reloaded.image, half));
  bool lowBits = false;
  for (uint32_t x = 0; x < 32; ++x) {
    uint16_t red = qor_PixelRed(reloaded.image->GetPixel(3, x));
    // The block under pixel x spans ramp columns 2x and 2x + 1, rows 6 and 7.
    double mean = 20000 + (2 * x + 0.5) * 37 + 6.5;
    EXPECT_NEAR(red, mean, 40) << x;
    lowBits |= (red & 0xFF) != 0;
  }
  EXPECT_TRUE(lowBits);
}

}  // namespace
}  // namespace codec_test
