// EXIF data and colour profiles carried from the JPEG, PNG and TIFF loaders to the three savers,
// and the orientation the savers record after a rotation. Written files are read back with the
// codec libraries and a parser of the tests' own.
#include <gtest/gtest.h>

#include <string>

#include "tests/codecs/codec_test_support.h"
#include "tests/codecs/fixture_writers.h"

namespace codec_test {
namespace {

// Each value's number is an index into the table in CodecOf, so the order here must match the
// order of that table's rows.
enum class Format { kJpeg, kPng, kTiff };

// One codec's library, its load and save section names, and the extension its saver adds to the
// target path; tests rebuild the written file's name from that extension.
struct Codec {
  const char* library;
  const char* loader;
  const char* saver;
  const char* extension;
};

const Codec& CodecOf(Format format) {
  static const Codec codecs[] = {
      {"jpegfx.so", "Load - Load JPEG", "Save - Save JPEG", ".jpg"},
      {"pngfx.so", "Load - Load PNG", "Save - Save PNG", ".png"},
      {"tifffx.so", "Load - Load TIFF", "Save - Save TIFF", ".tif"},
  };
  // kJpeg, kPng and kTiff cast to 0, 1 and 2; a new Format needs a row at the same position.
  return codecs[static_cast<int>(format)];
}

const char* NameOf(Format format) {
  // The result becomes part of test names, so it must stay letters only.
  return format == Format::kJpeg ? "jpeg" : format == Format::kPng ? "png" : "tiff";
}

// A TIFF built byte by byte: 2 x 2 RGB, Make, an EXIF and a GPS directory and an ICC profile.
Bytes TiffWithExif(const Bytes& icc) {
  // "II" marks little-endian, 42 is the TIFF magic number, and the first directory starts at
  // offset 8, right after this header.
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag), u16(type), u32(count), u32(value);
  };
  const std::string make = "Pixbrook Camera", date = "2021:05:06 07:08:09";
  constexpr uint16_t kEntries = 13;
  // Data starts after the main directory: 8 header + 2 count + 13 × 12 entries + 4 next-directory
  // offset = 170.
  uint32_t at = 8 + 2 + 12 * kEntries + 4;
  // Worked offsets: the three bit depths take 6 bytes (170 to 176), the Make string 15 characters
  // plus NUL takes 16 (to 192), the 2 × 2 × 3 pixels take 12 (to 204), then the profile.
  uint32_t bitsAt = at, makeAt = bitsAt + 6, pixelsAt = makeAt + 16, iccAt = pixelsAt + 12;
  // The EXIF directory is 2 + 12 + 4 = 18 bytes, and the date string, 19 characters plus NUL, is
  // 20.
  uint32_t exifAt = iccAt + static_cast<uint32_t>(icc.size()), dateAt = exifAt + 18;
  uint32_t gpsAt = dateAt + 20;
  // The entries go in ascending tag order, which TIFF readers expect.
  u16(kEntries);
  entry(256, 3, 1, 2);
  entry(257, 3, 1, 2);
  entry(258, 3, 3, bitsAt);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  // A count of 16 includes the terminating NUL.
  entry(271, 2, 16, makeAt);
  entry(273, 4, 1, pixelsAt);
  entry(277, 3, 1, 3);
  entry(278, 3, 1, 2);
  entry(279, 4, 1, 12);
  entry(34665, 4, 1, exifAt);
  // Type 7 is UNDEFINED, so the profile's bytes are stored as they are.
  entry(34675, 7, static_cast<uint32_t>(icc.size()), iccAt);
  entry(34853, 4, 1, gpsAt);
  u32(0);
  // The data goes in exactly the order the offsets above assume; changing any size means
  // recomputing every later offset.
  u16(8), u16(8), u16(8);
  b.insert(b.end(), make.begin(), make.end());
  b.push_back(0);
  for (int i = 0; i < 12; ++i) b.push_back(static_cast<uint8_t>(i * 20));
  b.insert(b.end(), icc.begin(), icc.end());
  u16(1);
  entry(36867, 2, 20, dateAt);
  u32(0);
  b.insert(b.end(), date.begin(), date.end());
  b.push_back(0);
  u16(1);
  // "N" plus NUL fits in the 4-byte value field, so it is stored inline; in little-endian order
  // 'N' comes first.
  entry(1, 2, 2, 'N');
  u32(0);
  return b;
}

// A source file of the format with MakeExif(0) and an RGB profile.
std::string WriteSource(const TempDir& dir, Format format, const Bytes& exif, const Bytes& icc) {
  // The TIFF case ignores the exif argument: TiffWithExif writes its own Make, date and GPS
  // reference, which are the same values the route test checks.
  std::string path = dir.File(std::string("source") + CodecOf(format).extension);
  switch (format) {
    case Format::kJpeg: {
      JpegFixture fixture;
      fixture.samples = [](uint32_t x, uint32_t y, uint8_t* s) {
        s[0] = x * 9, s[1] = y * 9, s[2] = 7;
      };
      fixture.exif = exif;
      fixture.icc = icc;
      WriteFile(path, WriteJpeg(fixture));
      break;
    }
    case Format::kPng: {
      PngFixture fixture;
      fixture.width = fixture.height = 2;
      fixture.rows.assign(2, Bytes(6, 0x80));
      // A PNG eXIf chunk holds the TIFF block without the six-byte "Exif\0\0" header, so that
      // header is skipped here; ReadMetadata puts it back before parsing.
      fixture.exif.assign(exif.begin() + 6, exif.end());
      fixture.icc = icc;
      WritePngFile(path, fixture);
      break;
    }
    case Format::kTiff:
      WriteFile(path, TiffWithExif(icc));
      break;
  }
  return path;
}

// What a written file is found to hold; an empty profile means the file has none.
struct Metadata {
  ExifFacts exif;
  Bytes icc;
};

// What a written file holds, read with the codec libraries.
Metadata ReadMetadata(Format format, const std::string& path) {
  Metadata m;
  Bytes bytes = ReadFile(path);
  switch (format) {
    case Format::kJpeg:
      m.exif = ReadExif(JpegExif(bytes));
      m.icc = JpegIccProfile(bytes);
      break;
    case Format::kPng: {
      std::vector<PngChunk> chunks = PngChunks(bytes);
      if (const PngChunk* exif = FindChunk(chunks, "eXIf")) {
        // ReadExif expects the six-byte header that PNG leaves out.
        Bytes block = {'E', 'x', 'i', 'f', 0, 0};
        block.insert(block.end(), exif->data.begin(), exif->data.end());
        m.exif = ReadExif(block);
      }
      FILE* file = std::fopen(path.c_str(), "rb");
      png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      png_init_io(png, file);
      // iCCP must come before IDAT, so reading the header chunks is enough to find the profile.
      png_read_info(png, info);
      png_charp name = nullptr;
      int compression = 0;
      png_bytep profile = nullptr;
      png_uint_32 size = 0;
      if (png_get_iCCP(png, info, &name, &compression, &profile, &size)) {
        m.icc.assign(profile, profile + size);
      }
      png_destroy_read_struct(&png, &info, nullptr);
      std::fclose(file);
      break;
    }
    case Format::kTiff: {
      TIFF* tif = TIFFOpen(path.c_str(), "r");
      if (tif == nullptr) break;
      char* text = nullptr;
      uint16_t orientation = 0;
      uint32_t size = 0;
      void* profile = nullptr;
      // Marked valid without a parsed block, since libtiff reads the tags straight from the main
      // directory.
      m.exif.valid = true;
      if (TIFFGetField(tif, TIFFTAG_MAKE, &text)) m.exif.make = text;
      if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation)) m.exif.orientation = orientation;
      if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &profile)) {
        m.icc.assign(static_cast<uint8_t*>(profile), static_cast<uint8_t*>(profile) + size);
      }
      toff_t exifOffset = 0, gpsOffset = 0;
      // Both offsets are fetched before either subdirectory is read, because TIFFReadEXIFDirectory
      // makes the EXIF directory current and the main directory's tags can no longer be read
      // afterwards.
      bool hasExif = TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset);
      bool hasGps = TIFFGetField(tif, TIFFTAG_GPSIFD, &gpsOffset);
      if (hasExif && TIFFReadEXIFDirectory(tif, exifOffset) &&
          TIFFGetField(tif, EXIFTAG_DATETIMEORIGINAL, &text)) {
        m.exif.dateTimeOriginal = text;
      }
      if (hasGps && TIFFReadGPSDirectory(tif, gpsOffset) &&
          TIFFGetField(tif, GPSTAG_LATITUDEREF, &text)) {
        m.exif.gpsLatitudeRef = text;
      }
      TIFFClose(tif);
      break;
    }
  }
  return m;
}

struct Route {
  Format from;
  Format to;
};

// Every loader paired with every saver, including each format with itself.
constexpr Route kRoutes[] = {
    {Format::kJpeg, Format::kJpeg}, {Format::kJpeg, Format::kPng}, {Format::kJpeg, Format::kTiff},
    {Format::kPng, Format::kJpeg},  {Format::kPng, Format::kPng},  {Format::kPng, Format::kTiff},
    {Format::kTiff, Format::kJpeg}, {Format::kTiff, Format::kPng}, {Format::kTiff, Format::kTiff},
};

class MetadataRouteTest : public ::testing::TestWithParam<Route> {};

TEST_P(MetadataRouteTest, ExifAndProfileSurviveTheConversion) {
  TempDir dir;
  Bytes exif = MakeExif(0);
  Bytes icc = MakeIccProfile("RGB ");
  const Codec& from = CodecOf(GetParam().from);
  const Codec& to = CodecOf(GetParam().to);
  Loaded loaded = LoadWith(from.library, from.loader, WriteSource(dir, GetParam().from, exif, icc));
  ASSERT_EQ(loaded.result, kOk);
  // The saver adds its own extension to "converted"; the read below relies on that.
  ASSERT_EQ(SaveWith(to.library, to.saver, dir.File("converted"), *loaded.image), kOk);

  // Make, date and GPS reference come from three places: the main directory, the EXIF directory
  // and the GPS directory, so a saver must carry all three.
  Metadata written = ReadMetadata(GetParam().to, dir.File(std::string("converted") + to.extension));
  EXPECT_TRUE(written.exif.valid);
  EXPECT_EQ(written.exif.make, "Pixbrook Camera");
  EXPECT_EQ(written.exif.dateTimeOriginal, "2021:05:06 07:08:09");
  EXPECT_EQ(written.exif.gpsLatitudeRef, "N");
  EXPECT_EQ(written.icc, icc);
}

INSTANTIATE_TEST_SUITE_P(Metadata, MetadataRouteTest, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) {
                           return std::string(NameOf(info.param.from)) + "_to_" +
                                  NameOf(info.param.to);
                         });

TEST(MetadataCopy, JpegToJpegKeepsTheExifBlockByteForByte) {
  TempDir dir;
  Bytes exif = MakeExif(0);
  Loaded loaded = LoadWith("jpegfx.so", "Load - Load JPEG",
                           WriteSource(dir, Format::kJpeg, exif, MakeIccProfile("RGB ")));
  ASSERT_EQ(SaveWith("jpegfx.so", "Save - Save JPEG", dir.File("copy"), *loaded.image), kOk);
  Bytes written = ReadFile(dir.File("copy.jpg"));
  // The loaded block must come back unchanged, not rebuilt from parsed fields.
  EXPECT_EQ(JpegExif(written), exif);
  // EXIF wants its segment right after SOI, where JFIF would put APP0.
  EXPECT_EQ(JpegHeaderSegments(written).front().marker, 0xE1);
}

TEST(MetadataCopy, BigEndianExifReachesEverySaverAfterARotation) {
  // Cameras often write "MM" blocks; the TIFF writer's directories are little-endian.
  TempDir dir;
  // Orientation 6 in a block of the byte order named in the comment above, so each saver must read
  // and rewrite it across byte orders.
  Bytes exif = MakeExif(6, "Big Endian Camera", "2019:01:02 03:04:05", true);
  JpegFixture fixture;
  fixture.samples = [](uint32_t, uint32_t, uint8_t* s) { s[0] = 1, s[1] = 2, s[2] = 3; };
  fixture.exif = exif;
  WriteFile(dir.File("camera.jpg"), WriteJpeg(fixture));
  Loaded loaded = LoadWith("jpegfx.so", "Load - Load JPEG", dir.File("camera.jpg"));
  ASSERT_EQ(loaded.result, kOk);
  // The loader reports the EXIF orientation without turning the pixels.
  EXPECT_EQ(Item32(*loaded.image, ns_qorlib::qor_InfoOrientation), 6u);
  // Per the orientation table below, an item of 9 counts as an explicit rotation, so every saver
  // must then record orientation 1 while keeping the other fields.
  uint32_t explicitTurn = 9;
  loaded.image->SetInfo(ns_qorlib::qor_InfoOrientation, &explicitTurn, 4);
  for (Format format : {Format::kJpeg, Format::kPng, Format::kTiff}) {
    const Codec& codec = CodecOf(format);
    ASSERT_EQ(SaveWith(codec.library, codec.saver, dir.File("out"), *loaded.image), kOk);
    Metadata written = ReadMetadata(format, dir.File(std::string("out") + codec.extension));
    EXPECT_EQ(written.exif.orientation, 1) << NameOf(format);
    EXPECT_EQ(written.exif.make, "Big Endian Camera") << NameOf(format);
    EXPECT_EQ(written.exif.dateTimeOriginal, "2019:01:02 03:04:05") << NameOf(format);
    EXPECT_EQ(written.exif.gpsLatitudeRef, "N") << NameOf(format);
  }
}

// ---- orientation on saving

struct OrientationCase {
  const char* name;
  // The value stored as qor_InfoOrientation before saving.
  int32_t item25;  // -1: no item
  uint16_t written;
};

// Items 6 and none leave the EXIF 6 in place because the pixels are still unturned; 1 and 9 mean
// the pixels were turned, so each saver writes 1.
constexpr OrientationCase kOrientations[] = {
    {"loaded_not_rotated", 6, 6},  // the pixels still need the turn
    {"no_item_keeps_exif", -1, 6},
    {"rotated_automatically", 1, 1},
    {"rotated_explicitly", 9, 1},
};

// Each orientation case is combined with each saver: 4 × 3 = 12 tests.
class SavedOrientationTest : public ::testing::TestWithParam<std::tuple<OrientationCase, Format>> {
};

TEST_P(SavedOrientationTest, RecordsWhatThePixelsNeed) {
  const auto& [c, format] = GetParam();
  auto image = MakeImage(4, 2, Pattern8);
  Bytes exif = MakeExif(6);
  // The block says 6 in every case; only the orientation item differs.
  image->SetInfo(pxb::plugin::kInfoExif, exif.data(), static_cast<uint32_t>(exif.size()));
  if (c.item25 >= 0) {
    uint32_t value = static_cast<uint32_t>(c.item25);
    image->SetInfo(ns_qorlib::qor_InfoOrientation, &value, 4);
  }
  TempDir dir;
  const Codec& codec = CodecOf(format);
  ASSERT_EQ(SaveWith(codec.library, codec.saver, dir.File("out"), *image), kOk);
  Metadata written = ReadMetadata(format, dir.File(std::string("out") + codec.extension));
  EXPECT_EQ(written.exif.orientation, c.written);
  // Saving leaves the image's own block alone.
  EXPECT_EQ(ItemBytes(*image, pxb::plugin::kInfoExif), exif);
}

INSTANTIATE_TEST_SUITE_P(Metadata, SavedOrientationTest,
                         ::testing::Combine(::testing::ValuesIn(kOrientations),
                                            ::testing::Values(Format::kJpeg, Format::kPng,
                                                              Format::kTiff)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  NameOf(std::get<1>(info.param));
                         });

// ---- profiles that do not fit the output

TEST(MetadataProfiles, OnlyAProfileOfTheWrittenColourSpaceIsKept) {
  struct Case {
    const char* space;
    const char* grayscale;
    bool kept;
  };
  // A profile is kept only when its space matches the written pixels: RGB for colour, GRAY for
  // grayscale; CMYK matches neither output.
  for (Case c : {Case{"RGB ", "0", true}, Case{"RGB ", "1", false}, Case{"GRAY", "1", true},
                 Case{"GRAY", "0", false}, Case{"CMYK", "0", false}}) {
    TempDir dir;
    auto image = MakeImage(8, 8, Pattern8);
    Bytes icc = MakeIccProfile(c.space);
    image->SetInfo(pxb::plugin::kInfoIccProfile, icc.data(), static_cast<uint32_t>(icc.size()));
    std::string options = WriteOptions(dir, "Save - JPEG", {{"Grayscale", c.grayscale}});
    ASSERT_EQ(SaveWith("jpegfx.so", "Save - Save JPEG", dir.File("p"), *image, options), kOk);
    EXPECT_EQ(JpegIccProfile(ReadFile(dir.File("p.jpg"))).empty(), !c.kept)
        << c.space << " grayscale " << c.grayscale;
  }
}

TEST(MetadataProfiles, ExifTooLargeForAJpegSegmentIsLeftOut) {
  TempDir dir;
  auto image = MakeImage(8, 8, Pattern8);
  // A 70000-byte Make pushes the block past what one JPEG segment can hold, since the segment's
  // 16-bit length counts its own two bytes, leaving at most 65533 bytes of payload.
  Bytes exif = MakeExif(1, std::string(70000, 'M'));
  image->SetInfo(pxb::plugin::kInfoExif, exif.data(), static_cast<uint32_t>(exif.size()));
  // The save still succeeds; only the EXIF segment is left out.
  ASSERT_EQ(SaveWith("jpegfx.so", "Save - Save JPEG", dir.File("big"), *image), kOk);
  EXPECT_TRUE(JpegExif(ReadFile(dir.File("big.jpg"))).empty());
  ASSERT_EQ(SaveWith("pngfx.so", "Save - Save PNG", dir.File("big"), *image), kOk);
  // A PNG chunk has no such limit, so the same block is written whole there.
  EXPECT_EQ(ReadMetadata(Format::kPng, dir.File("big.png")).exif.make.size(), 70000u);
}

}  // namespace
}  // namespace codec_test
