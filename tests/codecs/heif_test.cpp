// "Load - Load HEIF" on HEIC and AVIF files written here by libheif: colours, alpha over white,
// higher bit depths, metadata, and damaged files.
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/codecs/codec_test_support.h"

// x265, which writes the HEIC fixtures, keeps a few blocks of its encoder until the process ends,
// and Debian's libheif leaves 40 bytes of dav1d behind when an AV1 sample cannot be decoded (the
// fuzz finding heif-av1-empty-sample.avif). Both are the libraries' own; the code under test frees
// everything it is handed.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\nleak:libdav1d.so\n";
}

namespace codec_test {
namespace {

using ns_qorlib::qor_PixelBlue;
using ns_qorlib::qor_PixelGreen;
using ns_qorlib::qor_PixelRed;

constexpr char kHeif[] = "heiffx.so";
constexpr char kLoad[] = "Load - Load HEIF";
constexpr int kSide = 64;

Loaded LoadHeif(const std::string& path) { return LoadWith(kHeif, kLoad, path); }

struct HeifFixture {
  heif_compression_format format = heif_compression_HEVC;
  int bits = 8;
  bool alpha = false;
  // Left half and right half colours, in `bits` bits; alpha 0 makes the right half transparent.
  uint16_t left[3] = {200, 40, 40};
  uint16_t right[3] = {30, 60, 220};
  Bytes exif;  // with "Exif\0\0"
  Bytes icc;
};

// Writes the fixture; false when this build of libheif has no encoder for it.
bool WriteHeif(const std::string& path, const HeifFixture& f) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(context, f.format, &encoder).code != heif_error_Ok) {
    heif_context_free(context);
    return false;
  }
  heif_encoder_set_lossy_quality(encoder, 95);
  bool wide = f.bits > 8;
  heif_chroma chroma =
      wide ? (f.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
           : (f.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* image = nullptr;
  heif_image_create(kSide, kSide, heif_colorspace_RGB, chroma, &image);
  heif_image_add_plane(image, heif_channel_interleaved, kSide, kSide, f.bits);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  int samples = f.alpha ? 4 : 3;
  uint16_t opaque = static_cast<uint16_t>((1 << f.bits) - 1);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const uint16_t* colour = x < kSide / 2 ? f.left : f.right;
      uint16_t values[4] = {colour[0], colour[1], colour[2],
                            static_cast<uint16_t>(x < kSide / 2 ? opaque : 0)};
      for (int s = 0; s < samples; ++s) {
        if (wide) {
          uint8_t* at = plane + y * stride + (x * samples + s) * 2;
          at[0] = static_cast<uint8_t>(values[s]);
          at[1] = static_cast<uint8_t>(values[s] >> 8);
        } else {
          plane[y * stride + x * samples + s] = static_cast<uint8_t>(values[s]);
        }
      }
    }
  }
  if (!f.icc.empty()) heif_image_set_raw_color_profile(image, "prof", f.icc.data(), f.icc.size());
  heif_image_handle* handle = nullptr;
  bool written =
      heif_context_encode_image(context, image, encoder, nullptr, &handle).code == heif_error_Ok;
  if (written && !f.exif.empty()) {
    heif_context_add_exif_metadata(context, handle, f.exif.data() + 6,
                                   static_cast<int>(f.exif.size() - 6));
  }
  written = written && heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
  heif_image_handle_release(handle);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return written;
}

void ExpectColour(const qor_Image& image, uint32_t x, uint32_t y, int red, int green, int blue) {
  uint64_t p = image.GetPixel(y, x);
  EXPECT_NEAR(qor_PixelRed(p) >> 8, red, 8) << x << "," << y;
  EXPECT_NEAR(qor_PixelGreen(p) >> 8, green, 8) << x << "," << y;
  EXPECT_NEAR(qor_PixelBlue(p) >> 8, blue, 8) << x << "," << y;
}

TEST(HeifLoad, HeicColoursMetadataAndUprightMark) {
  HeifFixture fixture;
  fixture.exif = MakeExif(6);
  fixture.icc = MakeIccProfile("RGB ");
  TempDir dir;
  if (!WriteHeif(dir.File("photo.heic"), fixture)) GTEST_SKIP() << "no HEVC encoder";
  Loaded loaded = LoadHeif(dir.File("photo.heic"));
  ASSERT_EQ(loaded.result, kOk);
  ASSERT_EQ(loaded.image->Width(), static_cast<uint32_t>(kSide));
  ExpectColour(*loaded.image, 8, 8, 200, 40, 40);
  ExpectColour(*loaded.image, 56, 8, 30, 60, 220);
  EXPECT_EQ(ReadExif(ItemBytes(*loaded.image, pxb::plugin::kInfoExif)).make, "Pixbrook Camera");
  EXPECT_EQ(ItemBytes(*loaded.image, pxb::plugin::kInfoIccProfile), fixture.icc);
  // libheif has applied the file's own transformations: the pixels are upright whatever the EXIF
  // orientation says, so an automatic rotation must leave them alone.
  EXPECT_EQ(Item32(*loaded.image, ns_qorlib::qor_InfoOrientation), 1u);
}

TEST(HeifLoad, AlphaIsFlattenedOntoWhite) {
  HeifFixture fixture;
  fixture.alpha = true;
  TempDir dir;
  if (!WriteHeif(dir.File("alpha.heic"), fixture)) GTEST_SKIP() << "no HEVC encoder";
  Loaded loaded = LoadHeif(dir.File("alpha.heic"));
  ASSERT_EQ(loaded.result, kOk);
  ExpectColour(*loaded.image, 8, 8, 200, 40, 40);
  ExpectColour(*loaded.image, 56, 8, 255, 255, 255);
}

TEST(HeifLoad, TenBitPictureKeepsItsPrecision) {
  HeifFixture fixture;
  fixture.bits = 10;
  // 10-bit 801 is 200.4 in 8 bits.
  fixture.left[0] = 801, fixture.left[1] = 160, fixture.left[2] = 160;
  fixture.right[0] = 120, fixture.right[1] = 240, fixture.right[2] = 880;
  TempDir dir;
  if (!WriteHeif(dir.File("deep.heic"), fixture)) GTEST_SKIP() << "no 10-bit HEVC encoder";
  Loaded loaded = LoadHeif(dir.File("deep.heic"));
  ASSERT_EQ(loaded.result, kOk);
  ExpectColour(*loaded.image, 8, 8, 200, 40, 40);
  ExpectColour(*loaded.image, 56, 8, 30, 60, 220);
  bool lowBits = false;
  for (uint32_t x = 0; x < loaded.image->Width(); ++x) {
    lowBits |= (qor_PixelRed(loaded.image->GetPixel(8, x)) & 0xFF) != 0;
  }
  EXPECT_TRUE(lowBits) << "10 bits widened to 16, not cut to 8";
}

TEST(HeifLoad, AvifLoadsToo) {
  HeifFixture fixture;
  fixture.format = heif_compression_AV1;
  TempDir dir;
  if (!WriteHeif(dir.File("photo.avif"), fixture)) GTEST_SKIP() << "no AV1 encoder";
  Loaded loaded = LoadHeif(dir.File("photo.avif"));
  ASSERT_EQ(loaded.result, kOk);
  ExpectColour(*loaded.image, 8, 8, 200, 40, 40);
}

TEST(HeifLoad, WorkersLoadingAtOnceAllSucceed) {
  // libheif sets itself up on first use; the first uses here come from four threads at once.
  HeifFixture fixture;
  TempDir dir;
  if (!WriteHeif(dir.File("photo.heic"), fixture)) GTEST_SKIP() << "no HEVC encoder";
  pxb::plugin::PluginFunction load = Function(kHeif, kLoad);
  std::string path = dir.File("photo.heic");
  std::vector<int> results(4, -1);
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      qor_Image64bitRGB image;
      image.SetSize(1, 1);
      results[w] = pxb::plugin::CallLoad(load, path.c_str(), &image, "").result;
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int result : results) EXPECT_EQ(result, kOk);
}

TEST(HeifHostileFiles, DamagedFilesAreRefused) {
  HeifFixture fixture;
  TempDir dir;
  if (!WriteHeif(dir.File("photo.heic"), fixture)) GTEST_SKIP() << "no HEVC encoder";
  Bytes good = ReadFile(dir.File("photo.heic"));
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  Bytes boxesOnly(good.begin(), good.begin() + 40);
  for (const Bytes& bytes : {truncated, boxesOnly}) {
    WriteFile(dir.File("bad.heic"), bytes);
    Loaded loaded = LoadHeif(dir.File("bad.heic"));
    EXPECT_EQ(loaded.result, kCannotDecode) << bytes.size();
    EXPECT_EQ(loaded.image->Width(), 0u);
  }
}

}  // namespace
}  // namespace codec_test
