// "Load - Load PNG" and "Save - Save PNG": every colour type and bit depth, transparency over
// white, exact round trips at 8 and 16 bits, the "Save - PNG" keys, and files to refuse.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "tests/codecs/codec_test_support.h"
#include "tests/codecs/fixture_writers.h"

namespace codec_test {
namespace {

using ns_qorlib::qor_MakePixel;
using ns_qorlib::qor_MakePixel8;

constexpr char kPng[] = "pngfx.so";
constexpr char kLoad[] = "Load - Load PNG";
constexpr char kSave[] = "Save - Save PNG";

// Loads with no option file, so only the loader's own defaults apply.
Loaded LoadPng(const std::string& path) { return LoadWith(kPng, kLoad, path); }

// Grey8 and Grey16 work on different scales: Grey8(255) is not Grey16(0xFFFF), so each expected
// white must match its file's bit depth.
constexpr uint64_t Grey8(uint8_t v) { return qor_MakePixel8(v, v, v); }
constexpr uint64_t Grey16(uint16_t v) { return qor_MakePixel(v, v, v); }
// White over which transparency is flattened: 255 * 256 for 8-bit files, 65535 for 16-bit ones.
constexpr uint64_t kWhite8 = Grey8(255);
constexpr uint64_t kWhite16 = Grey16(0xFFFF);

// One single-row PNG and the exact pixels the loader must give for it. Width is at most 3, so
// expected has room for every pixel.
struct ColourTypeCase {
  const char* name;
  int colourType;
  int bitDepth;
  uint32_t width;
  uint8_t row[16];  // the packed samples of the one row, 16-bit ones big-endian
  // Only the first paletteSize entries and the first paletteAlphaSize alpha values are used; the
  // rest of each array is left out of the fixture.
  png_color palette[3];
  int paletteSize;
  uint8_t paletteAlpha[2];
  int paletteAlphaSize;
  bool colourKey;
  // This is libpng's png_color_16 in the order index, red, green, blue, gray. Grey cases set gray,
  // and RGB cases set red, green and blue.
  png_color_16 key;
  uint64_t expected[3];
};

// grey2 byte 0b00011011 at width 3 reads the samples 0, 1, 2 and drops the last. In palette2,
// 0b10000100 reads indices 2, 0, 1, giving blue, red, green. In palette_trns, index 0 has alpha 0
// and so loads white. grey8_key turns 7 white and keeps 8. In rgb16_key, the second pixel differs
// from the key only in blue's low byte (0x0507 against 0x0506), so the key must match on all 16
// bits.
constexpr ColourTypeCase kColourTypes[] = {
    // Grey below 8 bits is scaled to the full range: 1 is 255, 2-bit 2 is 170, 4-bit 5 is 85.
    {"grey1",
     PNG_COLOR_TYPE_GRAY,
     1,
     3,
     {0b10100000},
     {},
     0,
     {},
     0,
     false,
     {},
     {kWhite8, Grey8(0), kWhite8}},
    {"grey2",
     PNG_COLOR_TYPE_GRAY,
     2,
     3,
     {0b00011011},
     {},
     0,
     {},
     0,
     false,
     {},
     {Grey8(0), Grey8(85), Grey8(170)}},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, 2, {0x5F}, {}, 0, {}, 0, false, {}, {Grey8(85), kWhite8}},
    {"grey8",
     PNG_COLOR_TYPE_GRAY,
     8,
     2,
     {0x7B, 0x00},
     {},
     0,
     {},
     0,
     false,
     {},
     {Grey8(0x7B), Grey8(0)}},
    {"grey16",
     PNG_COLOR_TYPE_GRAY,
     16,
     2,
     {0x12, 0x34, 0xFF, 0xFF},
     {},
     0,
     {},
     0,
     false,
     {},
     {Grey16(0x1234), kWhite16}},
    // Half-covered grey 100 over white: (100 * 128 + 255 * 127) / 255 = 177.2.
    {"grey_alpha8",
     PNG_COLOR_TYPE_GRAY_ALPHA,
     8,
     3,
     {100, 255, 100, 0, 100, 128},
     {},
     0,
     {},
     0,
     false,
     {},
     {Grey8(100), kWhite8, Grey8(177)}},
    {"grey_alpha16",
     PNG_COLOR_TYPE_GRAY_ALPHA,
     16,
     2,
     {0x12, 0x34, 0xFF, 0xFF, 0x12, 0x34, 0, 0},
     {},
     0,
     {},
     0,
     false,
     {},
     {Grey16(0x1234), kWhite16}},
    {"rgb8",
     PNG_COLOR_TYPE_RGB,
     8,
     2,
     {1, 2, 3, 250, 251, 252},
     {},
     0,
     {},
     0,
     false,
     {},
     {qor_MakePixel8(1, 2, 3), qor_MakePixel8(250, 251, 252)}},
    {"rgb16",
     PNG_COLOR_TYPE_RGB,
     16,
     1,
     {0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
     {},
     0,
     {},
     0,
     false,
     {},
     {qor_MakePixel(0x0102, 0x0304, 0x0506)}},
    {"rgba8",
     PNG_COLOR_TYPE_RGB_ALPHA,
     8,
     2,
     {10, 20, 30, 255, 10, 20, 30, 0},
     {},
     0,
     {},
     0,
     false,
     {},
     {qor_MakePixel8(10, 20, 30), kWhite8}},
    {"rgba16",
     PNG_COLOR_TYPE_RGB_ALPHA,
     16,
     2,
     {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0xFF, 0xFF, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0, 0},
     {},
     0,
     {},
     0,
     false,
     {},
     {qor_MakePixel(0x1111, 0x2222, 0x3333), kWhite16}},
    {"palette2",
     PNG_COLOR_TYPE_PALETTE,
     2,
     3,
     {0b10000100},
     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
     3,
     {},
     0,
     false,
     {},
     {qor_MakePixel8(0, 0, 255), qor_MakePixel8(255, 0, 0), qor_MakePixel8(0, 255, 0)}},
    {"palette_trns",
     PNG_COLOR_TYPE_PALETTE,
     8,
     2,
     {0, 1},
     {{10, 20, 30}, {40, 50, 60}},
     2,
     {0, 255},
     2,
     false,
     {},
     {kWhite8, qor_MakePixel8(40, 50, 60)}},
    {"grey8_key",
     PNG_COLOR_TYPE_GRAY,
     8,
     2,
     {7, 8},
     {},
     0,
     {},
     0,
     true,
     {0, 0, 0, 0, 7},
     {kWhite8, Grey8(8)}},
    {"rgb16_key",
     PNG_COLOR_TYPE_RGB,
     16,
     2,
     {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x01, 0x02, 0x03, 0x04, 0x05, 0x07},
     {},
     0,
     {},
     0,
     true,
     {0, 0x0102, 0x0304, 0x0506, 0},
     {kWhite16, qor_MakePixel(0x0102, 0x0304, 0x0507)}},
};

class PngColourTypeTest : public ::testing::TestWithParam<ColourTypeCase> {};

TEST_P(PngColourTypeTest, LoadsEveryPixel) {
  const ColourTypeCase& c = GetParam();
  PngFixture fixture;
  fixture.width = c.width;
  fixture.height = 1;
  fixture.colourType = c.colourType;
  fixture.bitDepth = c.bitDepth;
  // The whole 16-byte array is handed over as the row, whatever the width.
  fixture.rows = {Bytes(c.row, c.row + sizeof c.row)};
  // Zero counts leave the palette and palette-alpha lists empty.
  fixture.palette.assign(c.palette, c.palette + c.paletteSize);
  fixture.paletteAlpha.assign(c.paletteAlpha, c.paletteAlpha + c.paletteAlphaSize);
  fixture.colourKey = c.colourKey;
  fixture.key = c.key;
  TempDir dir;
  WritePngFile(dir.File("in.png"), fixture);

  Loaded loaded = LoadPng(dir.File("in.png"));
  ASSERT_EQ(loaded.result, kOk);
  ASSERT_EQ(loaded.image->Width(), c.width);
  ASSERT_EQ(loaded.image->Height(), 1u);
  for (uint32_t x = 0; x < c.width; ++x) {
    // Exact 64-bit equality, so any rounding in scaling or compositing fails the case.
    EXPECT_EQ(loaded.image->GetPixel(0, x), c.expected[x]) << "pixel " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Png, PngColourTypeTest, ::testing::ValuesIn(kColourTypes),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows of a picture as 8-bit RGB samples.
std::vector<Bytes> RgbRows(const qor_Image& image) {
  std::vector<Bytes> rows;
  for (uint32_t y = 0; y < image.Height(); ++y) {
    Bytes row;
    for (uint32_t x = 0; x < image.Width(); ++x) {
      uint64_t p = image.GetPixel(y, x);
      // A pixel holds 16-bit red, green and blue from the top bit down, so shifts 56, 40 and 24
      // take the high byte of each channel.
      for (int shift : {56, 40, 24}) row.push_back(static_cast<uint8_t>(p >> shift));
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(PngLoad, InterlacedFileLoadsLikeTheProgressiveOne) {
  // 13 x 11 is not a multiple of Adam7's 8 x 8 grid, so several passes cover partial blocks.
  auto picture = MakeImage(13, 11, Pattern8);
  PngFixture fixture;
  fixture.width = 13;
  fixture.height = 11;
  fixture.rows = RgbRows(*picture);
  fixture.interlaced = true;
  TempDir dir;
  WritePngFile(dir.File("adam7.png"), fixture);
  Loaded loaded = LoadPng(dir.File("adam7.png"));
  ASSERT_EQ(loaded.result, kOk);
  EXPECT_TRUE(SamePixels(*loaded.image, *picture));
}

// ---- saving

struct Saved {
  Bytes bytes;
  Loaded loaded;
};

Saved SaveAndReload(const TempDir& dir, const qor_Image& image,
                    const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string options = WriteOptions(dir, "Save - PNG", keys);
  Saved saved;
  // The base name ends in .bmp but the file read back is out.png, so the saver is expected to set
  // its own extension. const_cast is there because SaveWith takes a non-const image.
  EXPECT_EQ(SaveWith(kPng, kSave, dir.File("out.bmp"), const_cast<qor_Image&>(image), options),
            kOk);
  // Every call in one directory reuses out.png, so a later call overwrites the earlier file; each
  // result is copied into Saved first.
  saved.bytes = ReadFile(dir.File("out.png"));
  saved.loaded = LoadPng(dir.File("out.png"));
  EXPECT_EQ(saved.loaded.result, kOk);
  return saved;
}

// The offset is within IHDR's 13 data bytes: 8 is bit depth, 9 colour type and 12 interlace
// method. A missing IHDR gives 0xFF, which no check here expects.
uint8_t IhdrByte(const Bytes& png, size_t offset) {
  std::vector<PngChunk> chunks = PngChunks(png);
  const PngChunk* ihdr = FindChunk(chunks, "IHDR");
  return ihdr != nullptr ? ihdr->data[offset] : 0xFF;
}

TEST(PngSave, EightBitRgbByDefaultRoundTripsExactly) {
  TempDir dir;
  auto image = MakeImage(37, 29, Pattern8);
  Saved saved = SaveAndReload(dir, *image, {});
  EXPECT_EQ(IhdrByte(saved.bytes, 8), 8) << "bit depth";
  EXPECT_EQ(IhdrByte(saved.bytes, 9), PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(IhdrByte(saved.bytes, 12), 0) << "not interlaced";
  EXPECT_TRUE(SamePixels(*saved.loaded.image, *image));
}

TEST(PngSave, SixteenBitOutputKeepsEveryBit) {
  TempDir dir;
  auto image = MakeImage(31, 17, Pattern16);
  Saved wide = SaveAndReload(dir, *image, {{"16 Bit Output", "1"}});
  EXPECT_EQ(IhdrByte(wide.bytes, 8), 16);
  EXPECT_TRUE(SamePixels(*wide.loaded.image, *image));

  // Without the key only the high bytes are written.
  Saved narrow = SaveAndReload(dir, *image, {});
  // The mask keeps the high byte of red, green and blue and clears the rest. For example, a red of
  // 0x1234 becomes 0x1200, which is how an 8-bit sample of 0x12 loads.
  auto highBytes = MakeImage(31, 17, [&](uint32_t x, uint32_t y) {
    return image->GetPixel(y, x) & 0xFF00FF00FF000000ull;
  });
  EXPECT_TRUE(SamePixels(*narrow.loaded.image, *highBytes));
}

TEST(PngSave, InterlacedKeyWritesAdam7) {
  TempDir dir;
  auto image = MakeImage(23, 19, Pattern8);
  Saved saved = SaveAndReload(dir, *image, {{"Interlaced", "1"}});
  // Interlace method 1 is Adam7, and the pixels must still match exactly.
  EXPECT_EQ(IhdrByte(saved.bytes, 12), 1);
  EXPECT_TRUE(SamePixels(*saved.loaded.image, *image));
}

TEST(PngSave, CompressionLevelTradesSize) {
  TempDir dir;
  // A smooth grey ramp from 0 to 158, which deflate packs well at level 9.
  auto image = MakeImage(128, 128, [](uint32_t x, uint32_t y) { return Grey8(x / 4 + y); });
  size_t stored = SaveAndReload(dir, *image, {{"Compression Level", "0"}}).bytes.size();
  size_t best = SaveAndReload(dir, *image, {{"Compression Level", "9"}}).bytes.size();
  // Level 0 stores every byte of the 128 x 129 x 3 rows.
  EXPECT_GT(stored, 128u * 128u * 3u);
  // Level 9 must come to under a quarter of the stored size.
  EXPECT_LT(best * 4, stored);
}

// ---- files to refuse

// Replaces a chunk's data and mends its CRC.
Bytes PatchIhdr(Bytes png, uint32_t width, uint32_t height) {
  // After the 8-byte signature come IHDR's length and type, 4 bytes each, so the width starts at
  // at+8 and the height at at+12, both big-endian.
  size_t at = 8;  // IHDR is the first chunk
  for (int i = 0; i < 4; ++i) {
    png[at + 8 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    png[at + 12 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  // The CRC covers the chunk type and the 13 data bytes but not the length, and it sits right
  // after them at at+21.
  uLong crc = crc32(0, png.data() + at + 4, 4 + 13);
  for (int i = 0; i < 4; ++i) png[at + 21 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  // png is taken by value, so each call patches its own copy and the caller's bytes stay intact.
  // There is no size check, so the input must be a whole PNG with IHDR first.
  return png;
}

Bytes SmallPng(const TempDir& dir) {
  PngFixture fixture;
  fixture.width = 8;
  fixture.height = 8;
  // Eight rows of 24 bytes each, that is, 8 RGB pixels of 0x40.
  fixture.rows.assign(8, Bytes(24, 0x40));
  WritePngFile(dir.File("small.png"), fixture);
  // Returned as bytes so each case can patch or cut its own copy.
  return ReadFile(dir.File("small.png"));
}

TEST(PngHostileFiles, RefusedWithAClearCode) {
  TempDir dir;
  Bytes png = SmallPng(dir);
  // Cut inside the zlib stream of the only IDAT chunk, whose 8 rows come out only at its end.
  Bytes truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() - 20));
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t result;
  };
  // huge asks for 100000 x 100000, which is 10^10 pixels. Every case is written to the same
  // hostile.png path in turn.
  const Case cases[] = {
      // Over the pixel limit.
      {"huge", PatchIhdr(png, 100000, 100000), kTooLarge},
      // 3000 x 3000 RGB is 27 MB of rows; deflate cannot pack that into this file.
      {"claims_more_than_the_file_holds", PatchIhdr(png, 3000, 3000), kTooLarge},
      {"truncated", truncated, kCannotDecode},
      {"zero_width", PatchIhdr(png, 0, 8), kCannotDecode},
  };
  for (const Case& c : cases) {
    WriteFile(dir.File("hostile.png"), c.bytes);
    Loaded loaded = LoadPng(dir.File("hostile.png"));
    EXPECT_EQ(loaded.result, c.result) << c.name;
    // A zero width shows that no partial picture is handed back after a refusal.
    EXPECT_EQ(loaded.image->Width(), 0u) << c.name;
    EXPECT_FALSE(FailureReason(*loaded.image).empty()) << c.name;
  }
  // The huge case is loaded again so the exact reason text can be checked against the pixel limit
  // that qor_Image reports.
  WriteFile(dir.File("hostile.png"), PatchIhdr(png, 100000, 100000));
  EXPECT_EQ(FailureReason(*LoadPng(dir.File("hostile.png")).image),
            "over the pixel limit of " + std::to_string(qor_Image::PixelLimit()) + " pixels");
}

}  // namespace
}  // namespace codec_test
