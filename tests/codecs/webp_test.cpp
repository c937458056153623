// "Load - Load WebP": lossless and lossy pictures, alpha over white, metadata chunks and
// animations, with files written here by libwebp.
#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <string>

#include "tests/codecs/codec_test_support.h"

namespace codec_test {
namespace {

using ns_qorlib::qor_MakePixel8;

constexpr char kWebp[] = "webpfx.so";
constexpr char kLoad[] = "Load - Load WebP";

Loaded LoadWebp(const std::string& path) { return LoadWith(kWebp, kLoad, path); }

// This builds row-major RGBA bytes, four per pixel, filled by the callback for each (x, y).
Bytes Rgba(uint32_t width, uint32_t height,
           const std::function<void(uint32_t x, uint32_t y, uint8_t* rgba)>& pixel) {
  Bytes bytes(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) pixel(x, y, &bytes[(y * width + x) * 4]);
  }
  return bytes;
}

// The stride is width × 4. The encoder's buffer is copied out and then released with WebPFree.
Bytes EncodeLossless(const Bytes& rgba, uint32_t width, uint32_t height) {
  uint8_t* output = nullptr;
  size_t size =
      WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                             static_cast<int>(width * 4), &output);
  Bytes bytes(output, output + size);
  WebPFree(output);
  return bytes;
}

TEST(WebpLoad, LosslessPictureWithAlphaOverWhite) {
  // Opaque pattern in the top rows; transparent, half and opaque pixels in the last one.
  Bytes rgba = Rgba(6, 3, [](uint32_t x, uint32_t y, uint8_t* p) {
    p[0] = static_cast<uint8_t>(x * 40), p[1] = static_cast<uint8_t>(y * 70), p[2] = 33;
    // Rows 0–1 are opaque. In row 2, columns 0–1 are transparent, 2–3 have alpha 128 and 4–5 are
    // opaque.
    p[3] = y < 2 ? 255 : x < 2 ? 0 : x < 4 ? 128 : 255;
  });
  TempDir dir;
  WriteFile(dir.File("a.webp"), EncodeLossless(rgba, 6, 3));
  Loaded loaded = LoadWebp(dir.File("a.webp"));
  ASSERT_EQ(loaded.result, kOk);
  ASSERT_EQ(loaded.image->Width(), 6u);
  ASSERT_EQ(loaded.image->Height(), 3u);
  // At row 1, column 5 the colour is 5 × 40 = 200 and 1 × 70 = 70, and the pixel is opaque, so it
  // is unchanged.
  EXPECT_EQ(loaded.image->GetPixel(1, 5), qor_MakePixel8(200, 70, 33));
  // Row 2, column 0 is transparent, so it comes out white.
  EXPECT_EQ(loaded.image->GetPixel(2, 0), qor_MakePixel8(255, 255, 255));
  // Over white at half cover, v * 128 / 255 + 127: red 80 gives 167.2, green 140 gives 197.3 and
  // blue 33 gives 143.6.
  EXPECT_EQ(loaded.image->GetPixel(2, 2), qor_MakePixel8(167, 197, 144));
  // Row 2, column 4 is opaque and keeps 4 × 40 = 160 and 2 × 70 = 140.
  EXPECT_EQ(loaded.image->GetPixel(2, 4), qor_MakePixel8(160, 140, 33));
}

TEST(WebpLoad, LossyPictureStaysClose) {
  auto picture = MakeImage(40, 24, [](uint32_t x, uint32_t y) {
    return qor_MakePixel8(static_cast<uint8_t>(x * 5), static_cast<uint8_t>(100 + y), 60);
  });
  Bytes rgba = Rgba(40, 24, [&](uint32_t x, uint32_t y, uint8_t* p) {
    uint64_t v = picture->GetPixel(y, x);
    // Each channel's high byte is taken: red at 56, green at 40 and blue at 24.
    p[0] = static_cast<uint8_t>(v >> 56), p[1] = static_cast<uint8_t>(v >> 40);
    p[2] = static_cast<uint8_t>(v >> 24), p[3] = 255;
  });
  uint8_t* output = nullptr;
  // The stride is 40 × 4 = 160 and the quality is 95.
  size_t size = WebPEncodeRGBA(rgba.data(), 40, 24, 160, 95, &output);
  TempDir dir;
  WriteFile(dir.File("lossy.webp"), Bytes(output, output + size));
  WebPFree(output);
  Loaded loaded = LoadWebp(dir.File("lossy.webp"));
  ASSERT_EQ(loaded.result, kOk);
  EXPECT_LE(MaxDifference8(*loaded.image, *picture), 12);
}

TEST(WebpLoad, ExifAndIccChunksBecomeItems) {
  Bytes still = EncodeLossless(
      Rgba(4, 4, [](uint32_t, uint32_t, uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 255; }), 4, 4);
  Bytes exif = MakeExif(8);
  Bytes bareExif(exif.begin() + 6, exif.end());  // WebP stores the TIFF structure alone
  Bytes icc = MakeIccProfile("RGB ");
  // The final argument 1 on each set call has the mux keep its own copy of the data.
  WebPMux* mux = WebPMuxNew();
  WebPData image{still.data(), still.size()}, exifData{bareExif.data(), bareExif.size()},
      iccData{icc.data(), icc.size()};
  ASSERT_EQ(WebPMuxSetImage(mux, &image, 1), WEBP_MUX_OK);
  ASSERT_EQ(WebPMuxSetChunk(mux, "EXIF", &exifData, 1), WEBP_MUX_OK);
  ASSERT_EQ(WebPMuxSetChunk(mux, "ICCP", &iccData, 1), WEBP_MUX_OK);
  WebPData assembled;
  ASSERT_EQ(WebPMuxAssemble(mux, &assembled), WEBP_MUX_OK);
  TempDir dir;
  WriteFile(dir.File("meta.webp"), Bytes(assembled.bytes, assembled.bytes + assembled.size));
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);

  Loaded loaded = LoadWebp(dir.File("meta.webp"));
  ASSERT_EQ(loaded.result, kOk);
  // The loader must give back the full block, including the six leading bytes that the chunk left
  // out.
  EXPECT_EQ(ItemBytes(*loaded.image, pxb::plugin::kInfoExif), exif);
  EXPECT_EQ(ItemBytes(*loaded.image, pxb::plugin::kInfoIccProfile), icc);
  // The orientation item must match the value the EXIF block was made with.
  EXPECT_EQ(Item32(*loaded.image, ns_qorlib::qor_InfoOrientation), 8u);
}

TEST(WebpLoad, AnimationFramesBecomeFramesOfTheImage) {
  const uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  WebPAnimEncoderOptions options;
  ASSERT_TRUE(WebPAnimEncoderOptionsInit(&options));
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(10, 8, &options);
  WebPConfig config;
  ASSERT_TRUE(WebPConfigInit(&config));
  config.lossless = 1;
  int timestamp = 0;
  for (const auto& colour : colours) {
    Bytes rgba = Rgba(10, 8, [&](uint32_t, uint32_t, uint8_t* p) {
      std::memcpy(p, colour, 3);
      p[3] = 255;
    });
    WebPPicture picture;
    ASSERT_TRUE(WebPPictureInit(&picture));
    picture.use_argb = 1;
    picture.width = 10;
    picture.height = 8;
    ASSERT_TRUE(WebPPictureImportRGBA(&picture, rgba.data(), 40));
    // The frames are added at 0, 100 and 200 ms.
    ASSERT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config));
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  // Adding a null frame at the end time closes the animation and gives the last frame its
  // duration.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData animation;
  WebPDataInit(&animation);
  ASSERT_TRUE(WebPAnimEncoderAssemble(encoder, &animation));
  WebPAnimEncoderDelete(encoder);
  TempDir dir;
  WriteFile(dir.File("anim.webp"), Bytes(animation.bytes, animation.bytes + animation.size));
  WebPDataClear(&animation);

  Loaded loaded = LoadWebp(dir.File("anim.webp"));
  ASSERT_EQ(loaded.result, kOk);
  ASSERT_EQ(loaded.image->FrameCount(), 2u);
  // The first frame becomes the main image and the others become frames 0 and 1, so colours[i]
  // matches pictures[i].
  const qor_Image* pictures[] = {loaded.image.get(), loaded.image->Frame(0),
                                 loaded.image->Frame(1)};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(pictures[i]->Width(), 10u);
    EXPECT_EQ(pictures[i]->GetPixel(4, 4),
              qor_MakePixel8(colours[i][0], colours[i][1], colours[i][2]))
        << "frame " << i;
  }
}

TEST(WebpHostileFiles, RefusedWithAClearCode) {
  Bytes good = EncodeLossless(Rgba(16, 16,
                                   [](uint32_t x, uint32_t y, uint8_t* p) {
                                     p[0] = static_cast<uint8_t>(x * y), p[1] = 3,
                                     p[2] = static_cast<uint8_t>(x), p[3] = 255;
                                   }),
                              16, 16);
  // A lossless header packs width - 1 and height - 1 in 14 bits each after its signature byte.
  Bytes huge = good;
  // Width − 1 and height − 1 both become 16383, so the header claims 16384 × 16384 over a 16 × 16
  // stream. The top four bits of the field are kept from byte 24 of the original.
  uint32_t packed = (16383u) | (16383u << 14) | (uint32_t{huge[24]} >> 4 << 28);
  // The field is bytes 21–24, just after the signature byte at offset 20 of a plain lossless file,
  // written little-endian.
  for (int i = 0; i < 4; ++i) huge[21 + i] = static_cast<uint8_t>(packed >> (8 * i));
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t result;
  };
  const Case cases[] = {
      {"claims_more_than_the_file_holds", huge, kTooLarge},
      // Too little of the lossless stream for a single row.
      {"truncated", truncated, kCannotDecode},
  };
  TempDir dir;
  // Each refusal must leave an empty image and a non-empty failure reason.
  for (const Case& c : cases) {
    WriteFile(dir.File("hostile.webp"), c.bytes);
    Loaded loaded = LoadWebp(dir.File("hostile.webp"));
    EXPECT_EQ(loaded.result, c.result) << c.name;
    EXPECT_EQ(loaded.image->Width(), 0u) << c.name;
    EXPECT_FALSE(FailureReason(*loaded.image).empty()) << c.name;
  }
}

}  // namespace
}  // namespace codec_test
