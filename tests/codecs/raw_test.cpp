// "Load - Raw" on small DNG files written here with libtiff: development to 16-bit RGB, and the
// thumbnail mode that writes the embedded thumbnail as a JPEG file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/codecs/codec_test_support.h"
#include "tests/codecs/fixture_writers.h"

namespace codec_test {
namespace {

namespace fs = std::filesystem;
using ns_qorlib::qor_PixelBlue;
using ns_qorlib::qor_PixelGreen;
using ns_qorlib::qor_PixelRed;

constexpr char kRaw[] = "rawfx.so";
constexpr char kLoad[] = "Load - Raw";
constexpr uint32_t kRawWidth = 64, kRawHeight = 48;
constexpr uint32_t kThumbWidth = 32, kThumbHeight = 24;

// Selects what WriteDng puts in the first directory: with kNone the raw mosaic is the only
// directory, otherwise a thumbnail comes first and the mosaic follows as its sub-directory.
enum class Thumbnail { kNone, kBitmap, kJpeg };

// Thumbnail pixels of the bitmap kind.
void ThumbnailSamples(uint32_t x, uint32_t y, uint8_t* s) {
  s[0] = 200;
  s[1] = static_cast<uint8_t>(x * 4);
  s[2] = static_cast<uint8_t>(y * 8);
}

// Encodes a flat colour of 200, 10, 10. The first test calls this a second time and compares the
// result with the file written by the loader, so it relies on each call giving the same bytes.
Bytes ThumbnailJpeg() {
  JpegFixture fixture;
  fixture.width = kThumbWidth;
  fixture.height = kThumbHeight;
  fixture.samples = [](uint32_t, uint32_t, uint8_t* s) { s[0] = 200, s[1] = 10, s[2] = 10; };
  return WriteJpeg(fixture);
}

// Describes the full-size mosaic as 16-bit single-sample CFA data in one uncompressed strip, with
// a 2 x 2 repeat. The white level is the top of the 16-bit range, so the written values are not
// clipped.
void SetRawFields(TIFF* tif) {
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kRawWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kRawHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // The whole mosaic is a single strip, so the scanlines written by WriteRawData fill it row by
  // row in order.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRawHeight);
  uint16_t repeat[2] = {2, 2};
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, "\000\001\001\002");  // red, green, green, blue
  uint32_t white = 65535;
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
}

// Written both into the thumbnail directory and into the lone raw directory, so the make and
// orientation are present whichever layout the loader reads.
void SetCameraFields(TIFF* tif, uint16_t orientation) {
  TIFFSetField(tif, TIFFTAG_MAKE, "Pixbrook");
  TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tif, TIFFTAG_DNGVERSION, "\001\004\000\000");
  TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, "\001\001\000\000");
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Pixbrook Test Camera");
  // The matrix is the identity and all three neutral values are equal, so these tags weight no
  // channel above another.
  float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, identity);
  float neutral[3] = {1, 1, 1};
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
}

// The red sites are at even x and even y, which matches the pattern's first entry at the top-left;
// blue sites are at odd/odd; the rest are green. For example, x = 2, y = 0 gives 40074, and green
// at y = 10 gives 20110. Few of these values are multiples of 256, which the development test
// depends on.
void WriteRawData(TIFF* tif) {
  // A Bayer mosaic of a reddish scene: red sites bright, blue sites dark.
  std::vector<uint16_t> row(kRawWidth);
  for (uint32_t y = 0; y < kRawHeight; ++y) {
    for (uint32_t x = 0; x < kRawWidth; ++x) {
      bool redSite = (x % 2 == 0) && (y % 2 == 0);
      bool blueSite = (x % 2 == 1) && (y % 2 == 1);
      row[x] = static_cast<uint16_t>(redSite ? 40000 + x * 37 : blueSite ? 9000 : 20000 + y * 11);
    }
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
}

// A DNG with the raw mosaic in a sub-directory and the thumbnail in the first directory, or the
// raw mosaic alone.
void WriteDng(const std::string& path, Thumbnail thumbnail, uint16_t orientation = 1) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  // With no thumbnail, the mosaic goes in the first and only directory, with subfile type 0.
  if (thumbnail == Thumbnail::kNone) {
    SetRawFields(tif);
    SetCameraFields(tif, orientation);
    WriteRawData(tif);
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return;
  }
  // The first directory is the reduced-size thumbnail. Its size matches the JPEG stream written
  // below.
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kThumbWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kThumbHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kThumbHeight);
  // For the JPEG kind, the tag only labels the strip. The bytes are written raw below, so
  // libtiff's own JPEG codec never encodes them.
  TIFFSetField(tif, TIFFTAG_COMPRESSION,
               thumbnail == Thumbnail::kJpeg ? COMPRESSION_JPEG : COMPRESSION_NONE);
  SetCameraFields(tif, orientation);
  // In libtiff, a SUBIFD count of 1 makes the next written directory a sub-directory, and its
  // offset is patched into this placeholder.
  uint64_t subIfd[1] = {0};
  TIFFSetField(tif, TIFFTAG_SUBIFD, 1, subIfd);
  if (thumbnail == Thumbnail::kJpeg) {
    // The strip is one complete JPEG stream, as cameras store it.
    Bytes jpeg = ThumbnailJpeg();
    // The raw write bypasses libtiff's codec, so the strip holds exactly the bytes that
    // ThumbnailJpeg returns.
    TIFFWriteRawStrip(tif, 0, jpeg.data(), static_cast<tmsize_t>(jpeg.size()));
  } else {
    Bytes row(kThumbWidth * 3);
    for (uint32_t y = 0; y < kThumbHeight; ++y) {
      for (uint32_t x = 0; x < kThumbWidth; ++x) ThumbnailSamples(x, y, &row[x * 3]);
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  }
  // The thumbnail directory must be closed before the raw fields are set, because the fields that
  // follow belong to the next directory, which libtiff makes the sub-directory.
  TIFFWriteDirectory(tif);
  SetRawFields(tif);
  WriteRawData(tif);
  TIFFWriteDirectory(tif);
  TIFFClose(tif);
}

// Always asks for the thumbnail only. The output key is added only when a path is given, so an
// empty path leaves the loader with nowhere to write a JPEG.
std::string ThumbnailOptions(const TempDir& dir, const std::string& jpegOutput) {
  std::vector<std::pair<std::string, std::string>> keys = {{"Only Thumbnail", "1"}};
  if (!jpegOutput.empty()) keys.emplace_back("JPEG Output", jpegOutput);
  return WriteOptions(dir, "Load - Raw", keys, "loadoptions.ini");
}

// Size of a JPEG file as libjpeg reads it.
std::pair<uint32_t, uint32_t> JpegSize(const Bytes& jpeg) {
  // Reads only the header, using libjpeg's default error handler.
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  std::pair<uint32_t, uint32_t> size{cinfo.image_width, cinfo.image_height};
  jpeg_destroy_decompress(&cinfo);
  return size;
}

TEST(RawThumbnail, EmbeddedJpegIsWrittenWithTheCameraDataAndFillsTheImage) {
  TempDir dir;
  WriteDng(dir.File("photo.dng"), Thumbnail::kJpeg);
  std::string output = dir.File("preview.jpg");
  Loaded loaded = LoadWith(kRaw, kLoad, dir.File("photo.dng"), ThumbnailOptions(dir, output));
  ASSERT_EQ(loaded.result, kOk);
  // The embedded stream, after an EXIF segment that names the camera.
  Bytes written = ReadFile(output);
  Bytes embedded = ThumbnailJpeg();
  // The written file is larger because the loader inserts an EXIF segment.
  ASSERT_GT(written.size(), embedded.size());
  // Skips the embedded stream's first two bytes, its start marker, and matches the rest against
  // the tail of the written file. This shows the stream was copied after the inserted segment
  // rather than re-encoded.
  EXPECT_TRUE(std::equal(embedded.begin() + 2, embedded.end(),
                         written.end() - static_cast<std::ptrdiff_t>(embedded.size() - 2)));
  EXPECT_EQ(ReadExif(JpegExif(written)).make, "Pixbrook");
  ASSERT_EQ(loaded.image->Width(), kThumbWidth);
  ASSERT_EQ(loaded.image->Height(), kThumbHeight);
  uint64_t p = loaded.image->GetPixel(10, 10);
  // Shifting by 8 brings each 16-bit channel to 8 bits. The tolerance of 3 allows for JPEG loss
  // around the flat 200 and 10.
  EXPECT_NEAR(qor_PixelRed(p) >> 8, 200, 3);
  EXPECT_NEAR(qor_PixelGreen(p) >> 8, 10, 3);
}

TEST(RawThumbnail, BitmapThumbnailIsEncodedAsJpeg) {
  TempDir dir;
  WriteDng(dir.File("photo.dng"), Thumbnail::kBitmap);
  std::string output = dir.File("preview.jpg");
  Loaded loaded = LoadWith(kRaw, kLoad, dir.File("photo.dng"), ThumbnailOptions(dir, output));
  ASSERT_EQ(loaded.result, kOk);
  Bytes jpeg = ReadFile(output);
  ASSERT_GT(jpeg.size(), 2u);
  // A JPEG file starts with the bytes 0xFF, 0xD8.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(JpegSize(jpeg), std::make_pair(kThumbWidth, kThumbHeight));
  // The image holds the thumbnail's exact pixels.
  ASSERT_EQ(loaded.image->Width(), kThumbWidth);
  uint8_t expected[3];
  ThumbnailSamples(7, 5, expected);
  // GetPixel takes the row first, as the loops in the development test also do, so (5, 7) is x =
  // 7, y = 5. An exact match shows the bitmap thumbnail went into the image without loss.
  uint64_t p = loaded.image->GetPixel(5, 7);
  EXPECT_EQ(p, ns_qorlib::qor_MakePixel8(expected[0], expected[1], expected[2]));
}

TEST(RawThumbnail, WithoutOutputPathTheImageStillGetsTheThumbnail) {
  TempDir dir;
  WriteDng(dir.File("photo.dng"), Thumbnail::kBitmap);
  Loaded loaded = LoadWith(kRaw, kLoad, dir.File("photo.dng"), ThumbnailOptions(dir, ""));
  ASSERT_EQ(loaded.result, kOk);
  EXPECT_EQ(loaded.image->Width(), kThumbWidth);
  // Only photo.dng and the options file remain, so no JPEG was written when no output path was
  // given.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(RawThumbnail, FileWithoutThumbnailGivesAQuickDevelopmentInstead) {
  TempDir dir;
  WriteDng(dir.File("bare.dng"), Thumbnail::kNone);
  std::string output = dir.File("preview.jpg");
  Loaded loaded = LoadWith(kRaw, kLoad, dir.File("bare.dng"), ThumbnailOptions(dir, output));
  ASSERT_EQ(loaded.result, kOk);
  // Developed at half size, so a stray thumbnail setting never yields a 1 x 1 picture.
  EXPECT_EQ(loaded.image->Width(), kRawWidth / 2);
  EXPECT_EQ(loaded.image->Height(), kRawHeight / 2);
  // The JPEG output is also written from the half-size development.
  EXPECT_EQ(JpegSize(ReadFile(output)), std::make_pair(kRawWidth / 2, kRawHeight / 2));
}

TEST(RawThumbnail, ThumbnailKeepsTheCameraOrientationAsItem) {
  TempDir dir;
  WriteDng(dir.File("turned.dng"), Thumbnail::kBitmap, 6);
  Loaded loaded = LoadWith(kRaw, kLoad, dir.File("turned.dng"), ThumbnailOptions(dir, ""));
  ASSERT_EQ(loaded.result, kOk);
  // The pixels are not turned; the orientation travels with the image as info item 6.
  EXPECT_EQ(loaded.image->Width(), kThumbWidth) << "stored as the sensor saw it";
  EXPECT_EQ(Item32(*loaded.image, ns_qorlib::qor_InfoOrientation), 6u);
}

TEST(RawThumbnail, UnwritableOutputFails) {
  TempDir dir;
  WriteDng(dir.File("photo.dng"), Thumbnail::kJpeg);
  Loaded loaded = LoadWith(kRaw, kLoad, dir.File("photo.dng"),
                           ThumbnailOptions(dir, dir.File("no/such/dir/preview.jpg")));
  EXPECT_EQ(loaded.result, kCannotCreate);
}

// ---- development

struct DevelopCase {
  const char* name;
  uint16_t orientation;
  const char* halfSize;
  uint32_t width, height;
};

// Orientation 6 turns the picture a quarter, so the developed image is 48 wide and 64 high.
constexpr DevelopCase kDevelopCases[] = {
    {"full", 1, "0", kRawWidth, kRawHeight},
    {"turned_upright", 6, "0", kRawHeight, kRawWidth},
    {"half_size", 1, "1", kRawWidth / 2, kRawHeight / 2},
};

class RawDevelopTest : public ::testing::TestWithParam<DevelopCase> {};

TEST_P(RawDevelopTest, GivesSixteenBitRgb) {
  const DevelopCase& c = GetParam();
  TempDir dir;
  // A thumbnail is present, but "Only Thumbnail" is not set, so the mosaic in the sub-directory is
  // what gets developed.
  WriteDng(dir.File("photo.dng"), Thumbnail::kJpeg, c.orientation);
  std::string options =
      WriteOptions(dir, "Load - Raw", {{"Half Size", c.halfSize}}, "loadoptions.ini");
  Loaded loaded = LoadWith(kRaw, kLoad, dir.File("photo.dng"), options);
  ASSERT_EQ(loaded.result, kOk);
  EXPECT_EQ(loaded.image->Width(), c.width);
  EXPECT_EQ(loaded.image->Height(), c.height);
  // No orientation item is left, because the development has already turned the pixels.
  EXPECT_EQ(loaded.image->FindInfo(ns_qorlib::qor_InfoOrientation), -1) << "already upright";
  // A reddish scene, kept at 16 bits: some channel values are no multiple of 256.
  bool fineValues = false;
  uint64_t red = 0, blue = 0;
  for (uint32_t y = 0; y < loaded.image->Height(); ++y) {
    for (uint32_t x = 0; x < loaded.image->Width(); ++x) {
      uint64_t p = loaded.image->GetPixel(y, x);
      red += qor_PixelRed(p);
      blue += qor_PixelBlue(p);
      // A green value whose low byte is nonzero shows the result was not 8-bit data stretched by
      // 256.
      fineValues |= (qor_PixelGreen(p) & 0xFF) != 0;
    }
  }
  EXPECT_TRUE(fineValues);
  // Red sites hold values around 40000 and blue sites 9000, so red must dominate over the whole
  // image.
  EXPECT_GT(red, blue);
}

INSTANTIATE_TEST_SUITE_P(Raw, RawDevelopTest, ::testing::ValuesIn(kDevelopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A development for a run that needs only part of the picture: half size when half still
// reaches the target (laid on the upright picture), with the full upright size marked; the whole
// picture otherwise, and no mark when the Half Size option already asked for half.
TEST(RawDevelop, HalfSizeWhenHalfReachesTheLoadTarget) {
  using pxb::plugin::LoadTarget;
  struct Case {
    const char* name;
    uint16_t orientation;
    const char* halfSizeOption;
    LoadTarget target;
    uint32_t width, height;          // developed
    uint32_t fullWidth, fullHeight;  // marked, 0 for no mark
  };
  // The third field of LoadTarget holds flags. A width of 30 is reached by half of 64 (32); 33 is
  // not, so that case develops at full size with no mark. For orientation 6, a height of 32 is
  // laid on the upright 48 x 64 picture, whose half is 24 x 32. At 50 percent, half size is exact.
  // When Half Size is 1, the option already asked for half, so no mark is added.
  const Case kCases[] = {
      {"half reaches", 1, "0", {30, 0, 0}, kRawWidth / 2, kRawHeight / 2, kRawWidth, kRawHeight},
      {"half too small", 1, "0", {33, 0, 0}, kRawWidth, kRawHeight, 0, 0},
      {"upright portrait", 6, "0", {0, 32, 0}, kRawHeight / 2, kRawWidth / 2, kRawHeight,
       kRawWidth},
      {"percentage", 1, "0", {50, 50, LoadTarget::kPercent}, kRawWidth / 2, kRawHeight / 2,
       kRawWidth, kRawHeight},
      {"half asked for", 1, "1", {30, 0, 0}, kRawWidth / 2, kRawHeight / 2, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteDng(dir.File("photo.dng"), Thumbnail::kNone, c.orientation);
    std::string options =
        WriteOptions(dir, "Load - Raw", {{"Half Size", c.halfSizeOption}}, "loadoptions.ini");
    // CallLoad is used directly so the load target can be put on the image before the loader sees
    // it.
    auto image = std::make_unique<qor_Image64bitRGB>();
    image->SetInfo(pxb::plugin::kInfoLoadTarget, &c.target, sizeof c.target, -1);
    pxb::plugin::CallOutcome outcome = pxb::plugin::CallLoad(
        Function(kRaw, kLoad), dir.File("photo.dng").c_str(), image.get(), options.c_str());
    ASSERT_EQ(outcome.result, kOk);
    EXPECT_EQ(image->Width(), c.width);
    EXPECT_EQ(image->Height(), c.height);
    // The mark holds the full upright width and height as two uint32 values, 8 bytes in all.
    Bytes mark = ItemBytes(*image, pxb::plugin::kInfoShrunkFrom);
    if (c.fullWidth == 0) {
      EXPECT_TRUE(mark.empty());
    } else {
      ASSERT_EQ(mark.size(), 8u);
      uint32_t full[2];
      // The values are copied out rather than cast, because the item's bytes carry no alignment
      // guarantee.
      std::memcpy(full, mark.data(), sizeof full);
      EXPECT_EQ(full[0], c.fullWidth);
      EXPECT_EQ(full[1], c.fullHeight);
    }
  }
}

TEST(RawHostileFiles, TruncatedDngIsRefused) {
  TempDir dir;
  WriteDng(dir.File("photo.dng"), Thumbnail::kJpeg);
  Bytes dng = ReadFile(dir.File("photo.dng"));
  // Keeping only the first third of the file loses part of its data.
  dng.resize(dng.size() / 3);
  WriteFile(dir.File("cut.dng"), dng);
  Loaded loaded = LoadWith(kRaw, kLoad, dir.File("cut.dng"));
  EXPECT_NE(loaded.result, kOk);
  // A refused load leaves the image empty.
  EXPECT_EQ(loaded.image->Width(), 0u);
}

}  // namespace
}  // namespace codec_test
