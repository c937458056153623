// "Load - Load TIFF" and "Save - Save TIFF": sample layouts at 8 and 16 bits, pages as frames,
// the orientation tag, the "Save - TIFF" keys and files to refuse.
#include <gtest/gtest.h>

#include <string>

#include "tests/codecs/codec_test_support.h"
#include "tests/codecs/fixture_writers.h"

namespace codec_test {
namespace {

using ns_qorlib::qor_MakePixel;
using ns_qorlib::qor_MakePixel8;

// These name the plugin library and its two entries; every test below loads and saves through
// them.
constexpr char kTiff[] = "tifffx.so";
constexpr char kLoad[] = "Load - Load TIFF";
constexpr char kSave[] = "Save - Save TIFF";

// The result carries the status code and the image separately, and failing cases below check both.
Loaded LoadTiff(const std::string& path) { return LoadWith(kTiff, kLoad, path); }

// ---- sample layouts

struct LayoutCase {
  const char* name;
  uint16_t bitsPerSample;
  uint16_t samplesPerPixel;
  uint16_t photometric;
  uint16_t extraSample;  // 0: none
  // These hold two pixels' samples, pixel after pixel. Only 2 × samplesPerPixel entries are read,
  // so a grey case fills two and leaves the rest zero.
  uint16_t samples[8];   // of two pixels; 8-bit layouts use the low bytes
  // These are the two pixels as the loader must return them, in the library's packed form with 16
  // bits per channel.
  uint64_t expected[2];
};

// Each case is one row of two pixels. In white_is_zero16, 0x1234 reads back as 0xFFFF − 0x1234 =
// 0xEDCB. In grey_alpha16, rgba16 and rgba8 the second pixel has alpha 0, so it comes out white.
// In cmyk8 the second pixel's last sample is 255, giving black.
constexpr LayoutCase kLayouts[] = {
    {"rgb16",
     16,
     3,
     PHOTOMETRIC_RGB,
     0,
     {0x0102, 0x0304, 0x0506, 0xFFFF, 0, 0x8001},
     {qor_MakePixel(0x0102, 0x0304, 0x0506), qor_MakePixel(0xFFFF, 0, 0x8001)}},
    {"grey16",
     16,
     1,
     PHOTOMETRIC_MINISBLACK,
     0,
     {0x1234, 0xFEDC},
     {qor_MakePixel(0x1234, 0x1234, 0x1234), qor_MakePixel(0xFEDC, 0xFEDC, 0xFEDC)}},
    {"white_is_zero16",
     16,
     1,
     PHOTOMETRIC_MINISWHITE,
     0,
     {0x0000, 0x1234},
     {qor_MakePixel(0xFFFF, 0xFFFF, 0xFFFF), qor_MakePixel(0xEDCB, 0xEDCB, 0xEDCB)}},
    // Straight alpha: transparent is white, opaque keeps the colour.
    {"rgba16",
     16,
     4,
     PHOTOMETRIC_RGB,
     EXTRASAMPLE_UNASSALPHA,
     {0x1111, 0x2222, 0x3333, 0xFFFF, 0x1111, 0x2222, 0x3333, 0x0000},
     {qor_MakePixel(0x1111, 0x2222, 0x3333), qor_MakePixel(0xFFFF, 0xFFFF, 0xFFFF)}},
    // Premultiplied: colour + (1 - alpha), so 0x4000 at half cover is 0x4000 + 0x7FFF.
    {"premultiplied16",
     16,
     4,
     PHOTOMETRIC_RGB,
     EXTRASAMPLE_ASSOCALPHA,
     {0x4000, 0x4000, 0x4000, 0x8000, 0, 0, 0, 0},
     {qor_MakePixel(0xBFFF, 0xBFFF, 0xBFFF), qor_MakePixel(0xFFFF, 0xFFFF, 0xFFFF)}},
    {"grey_alpha16",
     16,
     2,
     PHOTOMETRIC_MINISBLACK,
     EXTRASAMPLE_UNASSALPHA,
     {0x0100, 0xFFFF, 0x0100, 0x0000},
     {qor_MakePixel(0x0100, 0x0100, 0x0100), qor_MakePixel(0xFFFF, 0xFFFF, 0xFFFF)}},
    {"rgb8",
     8,
     3,
     PHOTOMETRIC_RGB,
     0,
     {1, 2, 3, 250, 251, 252},
     {qor_MakePixel8(1, 2, 3), qor_MakePixel8(250, 251, 252)}},
    {"grey8", 8, 1, PHOTOMETRIC_MINISBLACK, 0, {0x7B, 0}, {qor_MakePixel8(0x7B, 0x7B, 0x7B), 0}},
    {"rgba8",
     8,
     4,
     PHOTOMETRIC_RGB,
     EXTRASAMPLE_UNASSALPHA,
     {10, 20, 30, 255, 10, 20, 30, 0},
     {qor_MakePixel8(10, 20, 30), qor_MakePixel8(255, 255, 255)}},
    // Inks: no ink is white, full black is black.
    {"cmyk8",
     8,
     4,
     PHOTOMETRIC_SEPARATED,
     0,
     {0, 0, 0, 0, 0, 0, 0, 255},
     {qor_MakePixel8(255, 255, 255), qor_MakePixel8(0, 0, 0)}},
};

class TiffLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TiffLayoutTest, LoadsEveryPixel) {
  const LayoutCase& c = GetParam();
  TiffPage page;
  page.width = 2;
  page.height = 1;
  page.bitsPerSample = c.bitsPerSample;
  page.samplesPerPixel = c.samplesPerPixel;
  page.photometric = c.photometric;
  // Only the alpha cases declare an extra sample, and its kind decides between the straight and
  // the premultiplied results expected above.
  if (c.extraSample != 0) page.extraSamples = {c.extraSample};
  // Only the samples the two pixels use are copied: 2 × 4 = 8 for the four-sample layouts, 2 for
  // the grey ones.
  std::vector<uint16_t> values(c.samples, c.samples + 2 * c.samplesPerPixel);
  if (c.bitsPerSample == 16) {
    // Samples16 turns the 16-bit values into file bytes. The 8-bit path narrows each value to a
    // byte on assign, so only each entry's low byte is written.
    page.data = Samples16(values);
  } else {
    page.data.assign(values.begin(), values.end());
  }
  TempDir dir;
  WriteTiffFile(dir.File("in.tif"), {page});
  Loaded loaded = LoadTiff(dir.File("in.tif"));
  ASSERT_EQ(loaded.result, kOk);
  ASSERT_EQ(loaded.image->Width(), 2u);
  // GetPixel takes the row first, so (0, 1) is the second pixel of the single row.
  EXPECT_EQ(loaded.image->GetPixel(0, 0), c.expected[0]);
  EXPECT_EQ(loaded.image->GetPixel(0, 1), c.expected[1]);
}

INSTANTIATE_TEST_SUITE_P(Tiff, TiffLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Samples of a picture: 16-bit RGB in the machine's order, or the high bytes.
Bytes PageData(const qor_Image& image, bool wide) {
  // This collects three 16-bit channels per pixel, row by row. The shifts take the packed pixel's
  // fields at 48, 32 and 16 and leave the lowest field out.
  std::vector<uint16_t> values;
  for (uint32_t y = 0; y < image.Height(); ++y) {
    for (uint32_t x = 0; x < image.Width(); ++x) {
      uint64_t p = image.GetPixel(y, x);
      for (int shift : {48, 32, 16}) values.push_back(static_cast<uint16_t>(p >> shift));
    }
  }
  if (wide) return Samples16(values);
  Bytes bytes;
  // For 8-bit pages only each channel's high byte is kept, so a channel of 0xAB12 is written as
  // 0xAB.
  for (uint16_t v : values) bytes.push_back(static_cast<uint8_t>(v >> 8));
  return bytes;
}

TEST(TiffLoad, TiledSixteenBitPictureWithPartialTiles) {
  // 40 x 20 in tiles of 16: the right and bottom tiles reach past the picture.
  auto picture = MakeImage(40, 20, Pattern16);
  TiffPage page;
  page.width = 40;
  page.height = 20;
  page.bitsPerSample = 16;
  // Tiles of 16 give 3 across and 2 down. The right column of tiles covers columns 32–47, of which
  // only 32–39 exist, and the bottom row covers rows 16–31, of which only 16–19 exist, so the
  // loader must crop every edge tile.
  page.tileSize = 16;
  page.compression = COMPRESSION_ADOBE_DEFLATE;
  // Wide samples keep all 16 bits, which lets SamePixels demand an exact match.
  page.data = PageData(*picture, true);
  TempDir dir;
  WriteTiffFile(dir.File("tiled.tif"), {page});
  Loaded loaded = LoadTiff(dir.File("tiled.tif"));
  ASSERT_EQ(loaded.result, kOk);
  EXPECT_TRUE(SamePixels(*loaded.image, *picture));
}

TEST(TiffLoad, FurtherPagesBecomeFramesAndReducedCopiesAreSkipped) {
  auto first = MakeImage(8, 6, Pattern8);
  auto preview = MakeImage(4, 3, Pattern8);
  // Pattern8 gets its arguments swapped here, giving a transposed pattern rather than a cropped
  // copy of the first page.
  auto second = MakeImage(5, 9, [](uint32_t x, uint32_t y) { return Pattern8(y, x); });
  auto third = MakeImage(7, 2, [](uint32_t x, uint32_t) { return qor_MakePixel8(9, 8, x); });
  std::vector<TiffPage> pages;
  // The four pages are written in this order and the second is marked as a reduced copy. The
  // loader must drop it, so the other three map to the main picture, frame 0 and frame 1.
  for (const qor_Image* picture : {first.get(), preview.get(), second.get(), third.get()}) {
    TiffPage page;
    page.width = picture->Width();
    page.height = picture->Height();
    page.data = PageData(*picture, false);
    if (picture == preview.get()) page.subfileType = FILETYPE_REDUCEDIMAGE;
    pages.push_back(page);
  }
  TempDir dir;
  WriteTiffFile(dir.File("pages.tif"), pages);
  Loaded loaded = LoadTiff(dir.File("pages.tif"));
  ASSERT_EQ(loaded.result, kOk);
  EXPECT_TRUE(SamePixels(*loaded.image, *first));
  ASSERT_EQ(loaded.image->FrameCount(), 2u);
  EXPECT_TRUE(SamePixels(*loaded.image->Frame(0), *second));
  EXPECT_TRUE(SamePixels(*loaded.image->Frame(1), *third));
  // Frames hang flat off the main image, and a frame has no frames of its own.
  EXPECT_EQ(loaded.image->Frame(0)->FrameCount(), 0u);
}

TEST(TiffLoad, OrientationTagBecomesItemAndPixelsStayAsStored) {
  // Each value goes into the tag and must come back unchanged as the orientation item. The pixels
  // are compared exactly with what was written, which shows the loader applies no rotation.
  for (uint16_t orientation : {3, 6, 8}) {
    auto picture = MakeImage(6, 4, Pattern8);
    TiffPage page;
    page.width = 6;
    page.height = 4;
    page.orientation = orientation;
    page.data = PageData(*picture, false);
    TempDir dir;
    WriteTiffFile(dir.File("turned.tif"), {page});
    Loaded loaded = LoadTiff(dir.File("turned.tif"));
    ASSERT_EQ(loaded.result, kOk);
    EXPECT_EQ(Item32(*loaded.image, ns_qorlib::qor_InfoOrientation), orientation);
    EXPECT_TRUE(SamePixels(*loaded.image, *picture)) << orientation;
  }
}

// ---- saving

struct SaveCase {
  const char* name;
  const char* compression;  // null: no key
  const char* sixteenBit;   // null: no key
  // These are the compression tag value and bit depth that libtiff must read back from the written
  // file.
  uint16_t expectedCompression;
  uint16_t expectedBits;
};

// With no keys the save is LZW at 8 bits. "jpeg" also yields LZW, and "16 Bit Output" set to "1"
// raises any of the three codings to 16 bits.
constexpr SaveCase kSaveCases[] = {
    {"defaults", nullptr, nullptr, COMPRESSION_LZW, 8},
    {"none", "none", nullptr, COMPRESSION_NONE, 8},
    {"lzw", "LZW", nullptr, COMPRESSION_LZW, 8},
    {"deflate", "deflate", nullptr, COMPRESSION_ADOBE_DEFLATE, 8},
    {"unknown_is_lzw", "jpeg", nullptr, COMPRESSION_LZW, 8},
    {"none16", "none", "1", COMPRESSION_NONE, 16},
    {"lzw16", nullptr, "1", COMPRESSION_LZW, 16},
    {"deflate16", "deflate", "1", COMPRESSION_ADOBE_DEFLATE, 16},
};

class TiffSaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(TiffSaveTest, RoundTripsExactlyWithTheChosenCoding) {
  const SaveCase& c = GetParam();
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> keys;
  // Keys are written only when a case sets them, so the defaults case saves from an empty section.
  if (c.compression != nullptr) keys.emplace_back("Compression", c.compression);
  if (c.sixteenBit != nullptr) keys.emplace_back("16 Bit Output", c.sixteenBit);
  std::string options = WriteOptions(dir, "Save - TIFF", keys);
  // The 16-bit cases use Pattern16 so the exact comparison covers all 16 bits. 8-bit output can
  // only round-trip a pattern that 8-bit samples can hold.
  auto image = MakeImage(45, 33, c.expectedBits == 16 ? Pattern16 : Pattern8);
  // The save is handed out.png, yet the file opened below is out.tif, so the test expects the
  // saver to write under the .tif extension.
  ASSERT_EQ(SaveWith(kTiff, kSave, dir.File("out.png"), *image, options), kOk);

  TIFF* tif = TIFFOpen(dir.File("out.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint16_t compression = 0, bits = 0, samples = 0;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFClose(tif);
  EXPECT_EQ(compression, c.expectedCompression);
  EXPECT_EQ(bits, c.expectedBits);
  // Every case has three samples per pixel, so no alpha channel is written.
  EXPECT_EQ(samples, 3);

  Loaded loaded = LoadTiff(dir.File("out.tif"));
  ASSERT_EQ(loaded.result, kOk);
  EXPECT_TRUE(SamePixels(*loaded.image, *image));
}

INSTANTIATE_TEST_SUITE_P(Tiff, TiffSaveTest, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TiffSave, FramesBecomePagesAndLoadBackAsFrames) {
  auto image = MakeImage(9, 7, Pattern8);
  auto frameOne = MakeImage(3, 4, [](uint32_t x, uint32_t y) { return Pattern8(x + 50, y); });
  auto frameTwo = MakeImage(12, 2, [](uint32_t x, uint32_t y) { return Pattern8(y, x * 2); });
  // Frames are added as copies of the picture, then given their own pixels.
  for (const qor_Image* source : {frameOne.get(), frameTwo.get()}) {
    image->AddFrame();
    // AddFrame appends, so the new frame sits at index FrameCount() − 1.
    qor_Image* frame = image->Frame(static_cast<int32_t>(image->FrameCount() - 1));
    // SetSize takes the height first. The copy moves 8 bytes per packed pixel, 3 × 4 × 8 = 96
    // bytes for the first frame.
    ASSERT_TRUE(frame->SetSize(source->Height(), source->Width()));
    std::memcpy(frame->Pixels(), source->Pixels(), size_t{source->Width()} * source->Height() * 8);
  }
  TempDir dir;
  // Here too the saver is handed another extension and the file is read back as anim.tif.
  ASSERT_EQ(SaveWith(kTiff, kSave, dir.File("anim.gif"), *image), kOk);
  TIFF* tif = TIFFOpen(dir.File("anim.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // There is one directory for the picture and one per frame: 1 + 2 = 3.
  EXPECT_EQ(TIFFNumberOfDirectories(tif), 3);
  TIFFClose(tif);
  Loaded loaded = LoadTiff(dir.File("anim.tif"));
  ASSERT_EQ(loaded.result, kOk);
  ASSERT_EQ(loaded.image->FrameCount(), 2u);
  EXPECT_TRUE(SamePixels(*loaded.image, *image));
  EXPECT_TRUE(SamePixels(*loaded.image->Frame(0), *frameOne));
  EXPECT_TRUE(SamePixels(*loaded.image->Frame(1), *frameTwo));
}

// ---- files to refuse

TEST(TiffHostileFiles, RefusedWithAClearCode) {
  TempDir dir;
  auto picture = MakeImage(16, 16, Pattern8);
  TiffPage page;
  page.width = 16;
  page.height = 16;
  page.data = PageData(*picture, false);
  // Three identical pages give a valid file to damage, and the same file serves unchanged as the
  // input for the pixel-limit check at the end.
  WriteTiffFile(dir.File("good.tif"), {page, page, page});
  Bytes good = ReadFile(dir.File("good.tif"));

  // The image size fields of the first directory, found the way a reader finds them.
  auto withSize = [&](uint32_t width, uint32_t height) {
    Bytes bytes = good;
    // Header bytes 4–7 hold the first directory's offset, read here as little-endian.
    uint32_t ifd = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (uint32_t{bytes[7]} << 24);
    uint16_t count = static_cast<uint16_t>(bytes[ifd] | (bytes[ifd + 1] << 8));
    for (uint16_t i = 0; i < count; ++i) {
      // Each entry is 12 bytes after the 2-byte count, with the tag at 0, the type at 2 and a
      // 4-byte value field at 8.
      size_t e = ifd + 2 + 12 * i;
      uint16_t tag = static_cast<uint16_t>(bytes[e] | (bytes[e + 1] << 8));
      // The value is worked out for every tag but used only for the width and length entries.
      uint32_t value = tag == TIFFTAG_IMAGEWIDTH ? width : height;
      if (tag == TIFFTAG_IMAGEWIDTH || tag == TIFFTAG_IMAGELENGTH) {
        // The type becomes LONG so that a value above 65535, such as 70000, fits the 4-byte field.
        bytes[e + 2] = TIFF_LONG;
        for (int k = 0; k < 4; ++k) bytes[e + 8 + k] = static_cast<uint8_t>(value >> (8 * k));
      }
    }
    return bytes;
  };
  // The file is cut to 300 bytes, far short of the 3 × 768 sample bytes its pages hold.
  Bytes truncated(good.begin(), good.begin() + 300);
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t result;
  };
  const Case cases[] = {
      {"huge", withSize(70000, 70000), kTooLarge},
      {"truncated", truncated, kCannotDecode},
  };
  // Each refusal must leave an empty image with no frames and a non-empty failure reason.
  for (const Case& c : cases) {
    WriteFile(dir.File("hostile.tif"), c.bytes);
    Loaded loaded = LoadTiff(dir.File("hostile.tif"));
    EXPECT_EQ(loaded.result, c.result) << c.name;
    EXPECT_EQ(loaded.image->Width(), 0u) << c.name;
    EXPECT_EQ(loaded.image->FrameCount(), 0u) << c.name;
    EXPECT_FALSE(FailureReason(*loaded.image).empty()) << c.name;
  }

  // A page that claims more rows than its strips hold keeps the rows it has, marked.
  WriteFile(dir.File("hostile.tif"), withSize(16, 4000));
  Loaded tall = LoadTiff(dir.File("hostile.tif"));
  EXPECT_EQ(tall.result, kOk);
  // The load still succeeds at the claimed height, and only the damage mark reports the missing
  // strips.
  EXPECT_EQ(tall.image->Height(), 4000u);
  EXPECT_NE(DamagedMark(*tall.image).find("strips unreadable"), std::string::npos)
      << DamagedMark(*tall.image);
  // The top 16 rows, read back through GetPixel, must equal the picture that was written.
  EXPECT_TRUE(SamePixels(*MakeImage(16, 16, [&](uint32_t x, uint32_t y) {
    return tall.image->GetPixel(y, x);
  }), *picture));

  // Three pages of 256 pixels each: the pixel limit counts them together.
  uint64_t limit = qor_Image::PixelLimit();
  // The limit becomes 767. Each 256-pixel page fits alone but all three make 768, so kTooLarge
  // here shows the pages are summed.
  qor_Image::SetPixelLimit(3 * 256 - 1);
  Loaded pages = LoadTiff(dir.File("good.tif"));
  qor_Image::SetPixelLimit(limit);
  EXPECT_EQ(pages.result, kTooLarge);
  EXPECT_EQ(pages.image->FrameCount(), 0u);
}

}  // namespace
}  // namespace codec_test
