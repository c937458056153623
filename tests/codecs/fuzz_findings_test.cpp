// Inputs the loaders' fuzz targets found faults with, kept as fixtures (tests/codecs/fixtures,
// named <codec>-<fault>) and loaded through the plugins with the result each must give now.
#include <gtest/gtest.h>

#include <string>

#include "tests/codecs/codec_test_support.h"

namespace codec_test {
namespace {

struct Finding {
  const char* fixture;
  const char* library;
  const char* loader;
  int32_t result;
  // What the fault broke, checked on the loaded image.
  bool (*intact)(const qor_Image& image);
};

const Finding kFindings[] = {
    // The EXIF segment was read after jpeg_finish_decompress had freed the saved markers.
    {"jpeg-exif-read-after-finish.jpg", "jpegfx.so", "Load - Load JPEG", kOk,
     [](const qor_Image& image) {
       ExifFacts exif = ReadExif(ItemBytes(image, pxb::plugin::kInfoExif));
       return exif.make == "Pxb" && exif.orientation == 6 &&
              Item32(image, ns_qorlib::qor_InfoOrientation) == 6;
     }},
    // An AV1 item without data: refused cleanly (dav1d itself keeps 40 bytes, see heif_test.cpp).
    {"heif-av1-empty-sample.avif", "heiffx.so", "Load - Load HEIF", kCannotDecode,
     [](const qor_Image& image) { return image.Width() == 0 && image.Height() == 0; }},
    // A 64 x 64 grid whose descriptor asks for a 65161 x 30307 canvas: libheif allocated and
    // filled gigabytes before any size check of ours could see it.
    {"heif-grid-canvas-too-large.heic", "heiffx.so", "Load - Load HEIF", kTooLarge,
     [](const qor_Image& image) { return image.Width() == 0 && image.Height() == 0; }},
    // A 36-value colour filter pattern with 2 x 2 repeat dimensions made LibRaw read through a
    // null pointer; such files are refused before the library sees them.
    {"raw-cfa-pattern-not-six-by-six.dng", "rawfx.so", "Load - Raw", kCannotDecode,
     [](const qor_Image& image) { return image.Width() == 0 && image.Height() == 0; }},
    // A directory that still crashes LibRaw 0.20: the crash ends the decoding program, and the
    // load fails while this process goes on.
    {"raw-libraw-crash-in-directory.dng", "rawfx.so", "Load - Raw", kCannotDecode,
     [](const qor_Image& image) { return image.Width() == 0 && image.Height() == 0; }},
    // The same pattern in a directory that runs past the end of the file.
    {"raw-cfa-pattern-in-cut-directory.dng", "rawfx.so", "Load - Raw", kCannotDecode,
     [](const qor_Image& image) { return image.Width() == 0 && image.Height() == 0; }},
};

class FuzzFindingTest : public ::testing::TestWithParam<Finding> {};

TEST_P(FuzzFindingTest, LoadsWithTheExpectedResult) {
  const Finding& f = GetParam();
  std::string path = std::string(PXB_SOURCE_DIR) + "/tests/codecs/fixtures/" + f.fixture;
  Loaded loaded = LoadWith(f.library, f.loader, path);
  ASSERT_EQ(loaded.result, f.result);
  EXPECT_TRUE(f.intact(*loaded.image));
}

INSTANTIATE_TEST_SUITE_P(Codecs, FuzzFindingTest, ::testing::ValuesIn(kFindings),
                         [](const auto& info) {
                           std::string name = info.param.fixture;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace codec_test
