// "Load - Load Bitmap" on generated files: every layout it decodes, checked pixel by pixel, the
// damage it reports on a picture it keeps, and the result code and reason of every file it
// refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/qor_image.h"
#include "platform/temp_dir.h"
#include "pluginhost/plugininterface.h"
#include "stdfx/bitmap_files.h"
#include "stdfx/stdfx_library.h"

namespace stdfx_test {
namespace {

using ns_qorlib::qor_Image64bitRGB;
using ns_qorlib::qor_MakePixel8;

// Writes the bytes to a file and loads it into a 1 x 1 image, as a conversion would.
class BitmapReadTest : public ::testing::Test {
 protected:
  int32_t Load(const std::string& bytes, qor_Image64bitRGB& image) {
    std::string path = directory_.File("picture.bmp");
    pxb::testing::WriteBytes(path, bytes);
    EXPECT_TRUE(image.SetSize(1, 1));
    image.SetPixel(0, 0, ~uint64_t{0});
    return LoadFile(path, image);
  }

  pxb::testing::ScopedTempDir directory_;
};

// The damage text the loader left, or "" when it left none.
std::string DamageOf(const qor_Image64bitRGB& image) {
  return image.FindInfo(pxb::plugin::kInfoDamaged) < 0
             ? std::string()
             : image.GetInfoText(pxb::plugin::kInfoDamaged);
}
std::string ReasonOf(const qor_Image64bitRGB& image) {
  return image.FindInfo(pxb::plugin::kInfoFailureReason) < 0
             ? std::string()
             : image.GetInfoText(pxb::plugin::kInfoFailureReason);
}

void ExpectPixel(const qor_Image64bitRGB& image, uint32_t row, uint32_t column, uint8_t red,
                 uint8_t green, uint8_t blue) {
  EXPECT_EQ(image.GetPixel(row, column), qor_MakePixel8(red, green, blue))
      << "row " << row << " column " << column << ": expected " << int{red} << "," << int{green}
      << "," << int{blue} << " got " << (image.GetPixel(row, column) >> 56) << ","
      << ((image.GetPixel(row, column) >> 40) & 0xFF) << ","
      << ((image.GetPixel(row, column) >> 24) & 0xFF) << " low bytes "
      << (image.GetPixel(row, column) & 0x00FF00FF00FF00FFull);
}

// ---- direct colour: 3 x 2 images, row 0 = raw values in order, row 1 = the same reversed

struct DirectCase {
  const char* name;
  uint32_t headerSize;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t masks[4];
  bool topDown;
  uint32_t raw[3];
  uint8_t rgb[3][3];
};
void PrintTo(const DirectCase& c, std::ostream* out) { *out << c.name; }

// clang-format off
constexpr DirectCase kDirectCases[] = {
    {"rgb24", 40, 24, 0, {}, false,
     {0xFFFFFF, 0x123456, 0x0000FF}, {{255, 255, 255}, {0x12, 0x34, 0x56}, {0, 0, 255}}},
    {"rgb24_core_topdown", 12, 24, 0, {}, true,
     {0x010203, 0xFF0000, 0x00FF00}, {{1, 2, 3}, {255, 0, 0}, {0, 255, 0}}},
    // The fourth byte of a 32-bit pixel is not a colour, nor an alpha value.
    {"rgb32", 40, 32, 0, {}, true,
     {0xAA123456, 0x00000000, 0x00FFFFFF}, {{0x12, 0x34, 0x56}, {0, 0, 0}, {255, 255, 255}}},
    // Without bit-field compression the masks of a large header are not read, alpha neither.
    {"rgb32_v5_masks_unused", 124, 32, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false,
     {0x00123456, 0x7F0000FF, 0x00FF0000}, {{0x12, 0x34, 0x56}, {0, 0, 255}, {255, 0, 0}}},
    {"rgba32_fields", 40, 32, 3, {0xFF, 0xFF00, 0xFF0000}, false,
     {0x00563412, 0xFF0000FF, 0x00FF0000}, {{0x12, 0x34, 0x56}, {255, 0, 0}, {0, 0, 255}}},
    // The masks of a 52-byte header: red, green and blue only.
    {"rgb32_h52", 52, 32, 3, {0xFF000000, 0xFF00, 0xFF}, true,
     {0x12003456, 0xFF000000, 0x80FFFF00}, {{0x12, 0x34, 0x56}, {255, 0, 0}, {0x80, 255, 0}}},
    // 10-bit channels keep their top: 512 of 1023 is 127.6, read as 128.
    {"rgb30_v4", 108, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF}, false,
     {0x3FF80001, 0x000FFC00, 0x3FFFFFFF}, {{255, 128, 0}, {0, 255, 0}, {255, 255, 255}}},
    // Alpha over white: half-transparent red is (255, 127, 127); transparent is white.
    {"argb32_v5", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false,
     {0x80FF0000, 0x00123456, 0xFF123456}, {{255, 127, 127}, {255, 255, 255}, {0x12, 0x34, 0x56}}},
    {"argb32_alpha_fields", 40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true,
     {0x80FF0000, 0x00123456, 0xFF123456}, {{255, 127, 127}, {255, 255, 255}, {0x12, 0x34, 0x56}}},
    // A 56-byte header carries an alpha mask; here it is 0, so the top byte is nothing.
    {"rgb32_h56_no_alpha", 56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0}, false,
     {0x00123456, 0xAB000000, 0xFFFFFFFF}, {{0x12, 0x34, 0x56}, {0, 0, 0}, {255, 255, 255}}},
    // 5-5-5 widened to the full range: 31 -> 255, 16 -> 132 (131.6), 1 -> 8 (8.2). The top bit
    // is no alpha.
    {"rgb555", 40, 16, 0, {}, false,
     {0xFFFF, 0x7C00, (16 << 10) | (1 << 5)}, {{255, 255, 255}, {255, 0, 0}, {132, 8, 0}}},
    // 5-6-5 bit fields: green 32 of 63 is 129.5, read as 130.
    {"rgb565", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, true,
     {0xFFFF, 32 << 5, 0x001F}, {{255, 255, 255}, {0, 130, 0}, {0, 0, 255}}},
    // 4-4-4 in a 124-byte header: 8 of 15 is 136.
    {"rgb444_v5", 124, 16, 3, {0x0F00, 0x00F0, 0x000F}, false,
     {0x0F80, 0x000F, 0x0000}, {{255, 136, 0}, {0, 0, 255}, {0, 0, 0}}},
    // 4-4-4-4: alpha 8 of 15 is 136; red 255 stays, black becomes 119.
    {"argb4444_v4", 108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, true,
     {0xFF00, 0x0FFF, 0x8F00}, {{255, 0, 0}, {255, 255, 255}, {255, 119, 119}}},
    // Odd widths: 1-bit red at the top, 9-bit green, 2-bit blue (2 of 3 is 170).
    {"rgb1_9_2", 40, 16, 3, {0x800, 0x1FF, 0x600}, false,
     {0x800, 0x1FF, 0x400}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 170}}},
};
// clang-format on

class DirectColourTest : public BitmapReadTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectColourTest, DecodesEveryPixelInPlace) {
  const DirectCase& c = GetParam();
  BitmapLayout layout;
  layout.headerSize = c.headerSize;
  layout.width = 3;
  layout.height = c.topDown ? -2 : 2;
  layout.bitCount = c.bitCount;
  layout.compression = c.compression;
  for (int i = 0; i < 4; ++i) layout.masks[i] = c.masks[i];
  std::vector<uint32_t> top(c.raw, c.raw + 3), bottom(top.rbegin(), top.rend());
  std::vector<std::vector<uint32_t>> rows =
      c.topDown ? std::vector{top, bottom} : std::vector{bottom, top};
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(BitmapFile(layout, "", DirectRows(c.bitCount / 8u, rows)), image), 0)
      << ReasonOf(image);
  EXPECT_EQ(DamageOf(image), "");
  ASSERT_EQ(image.Height(), 2u);
  ASSERT_EQ(image.Width(), 3u);
  for (uint32_t x = 0; x < 3; ++x) {
    ExpectPixel(image, 0, x, c.rgb[x][0], c.rgb[x][1], c.rgb[x][2]);
    ExpectPixel(image, 1, 2 - x, c.rgb[x][0], c.rgb[x][1], c.rgb[x][2]);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DirectColourTest, ::testing::ValuesIn(kDirectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- colour tables: index(x, y) = (5x + 3y + 1) mod 2^bits, colours from TableColour

struct IndexedCase {
  uint32_t headerSize;
  uint32_t bitCount;
  uint32_t width;
  bool topDown;
};
void PrintTo(const IndexedCase& c, std::ostream* out) {
  *out << c.bitCount << " bits, header " << c.headerSize << ", width " << c.width
       << (c.topDown ? ", top-down" : "");
}

// Header sizes 16 and 64 are OS/2 2.x headers, with four-byte table entries.
constexpr IndexedCase kIndexedCases[] = {
    {12, 1, 9, false}, {12, 2, 7, true},  {12, 4, 5, true},   {12, 8, 3, false},
    {40, 1, 33, true}, {40, 2, 5, false}, {40, 4, 7, false},  {40, 8, 5, true},
    {16, 8, 3, false}, {64, 4, 5, true},  {108, 8, 2, false}, {124, 4, 3, true},
};

class IndexedColourTest : public BitmapReadTest,
                          public ::testing::WithParamInterface<IndexedCase> {};

TEST_P(IndexedColourTest, DecodesEveryPixelThroughTheTable) {
  const IndexedCase& c = GetParam();
  const uint32_t entries = 1u << c.bitCount, height = 3;
  auto index = [&](uint32_t x, uint32_t y) { return (5 * x + 3 * y + 1) % entries; };
  std::vector<std::vector<uint32_t>> rows;
  for (uint32_t i = 0; i < height; ++i) {
    uint32_t y = c.topDown ? i : height - 1 - i;
    std::vector<uint32_t> row;
    for (uint32_t x = 0; x < c.width; ++x) row.push_back(index(x, y));
    rows.push_back(row);
  }
  BitmapLayout layout;
  layout.headerSize = c.headerSize;
  layout.width = static_cast<int32_t>(c.width);
  layout.height = c.topDown ? -static_cast<int32_t>(height) : static_cast<int32_t>(height);
  layout.bitCount = static_cast<uint16_t>(c.bitCount);
  std::string table = ColourTable(entries, c.headerSize == 12 ? 3 : 4);
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(BitmapFile(layout, table, IndexedRows(c.bitCount, rows)), image), 0)
      << ReasonOf(image);
  EXPECT_EQ(DamageOf(image), "");
  ASSERT_EQ(image.Height(), height);
  ASSERT_EQ(image.Width(), c.width);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < c.width; ++x) {
      Colour colour = TableColour(index(x, y));
      ExpectPixel(image, y, x, colour.red, colour.green, colour.blue);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, IndexedColourTest, ::testing::ValuesIn(kIndexedCases));

// ---- row sizes and orders, written out by hand

TEST_F(BitmapReadTest, TwentyFourBitRowsOfWidthThreeTakeTwelveBytes) {
  for (int32_t height : {2, -2}) {
    BitmapLayout layout;
    layout.width = 3;
    layout.height = height;
    std::string first = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9) + "PAD";
    std::string second = std::string("\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12", 9) + "pad";
    qor_Image64bitRGB image;
    ASSERT_EQ(Load(BitmapFile(layout, "", first + second), image), 0);
    uint32_t firstRow = height > 0 ? 1 : 0;  // bottom-up: the first file row is the last one
    ExpectPixel(image, firstRow, 0, 3, 2, 1);
    ExpectPixel(image, firstRow, 2, 9, 8, 7);
    ExpectPixel(image, 1 - firstRow, 0, 0x0C, 0x0B, 0x0A);
    ExpectPixel(image, 1 - firstRow, 2, 0x12, 0x11, 0x10);
  }
}

TEST_F(BitmapReadTest, OneBitPixelEightIsTheTopBitOfTheSecondByte) {
  BitmapLayout layout;
  layout.width = 9;
  layout.bitCount = 1;
  std::string table("\0\0\0\0\xFF\xFF\xFF\0", 8);  // black, white
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(BitmapFile(layout, table, std::string("\x00\x80\x00\x00", 4)), image), 0);
  for (uint32_t x = 0; x < 8; ++x) ExpectPixel(image, 0, x, 0, 0, 0);
  ExpectPixel(image, 0, 8, 255, 255, 255);
}

// The table is whatever lies between the headers and the pixel data, up to 2^bits entries.
TEST_F(BitmapReadTest, EightBitFileReadsTheTableUpToThePixelsWhateverColoursUsedSays) {
  BitmapLayout layout;
  layout.width = 2;
  layout.bitCount = 8;
  layout.coloursUsed = 16;
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(BitmapFile(layout, ColourTable(256, 4), std::string("\xC8\x0F\0\0", 4)), image),
            0);
  EXPECT_EQ(DamageOf(image), "");
  ExpectPixel(image, 0, 0, TableColour(200).red, TableColour(200).green, TableColour(200).blue);
  ExpectPixel(image, 0, 1, TableColour(15).red, TableColour(15).green, TableColour(15).blue);
}

// ---- pictures kept, but marked as damaged

struct DamagedCase {
  const char* name;
  std::string file;
  std::string damage;  // the whole text the loader must leave
  // Expected pixels, top row first: a table index as a hexadecimal digit, '.' black, 'w' white,
  // '*' anything. Empty: not checked.
  std::vector<std::string> pixels;
};
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

// Checks each pixel against its character in `expected`.
void ExpectPixels(const qor_Image64bitRGB& image, const std::vector<std::string>& expected) {
  if (expected.empty()) return;
  ASSERT_EQ(image.Height(), expected.size());
  for (uint32_t y = 0; y < image.Height(); ++y) {
    ASSERT_EQ(image.Width(), expected[y].size());
    for (uint32_t x = 0; x < image.Width(); ++x) {
      char c = expected[y][x];
      if (c == '*') continue;
      if (c == '.') {
        ExpectPixel(image, y, x, 0, 0, 0);
      } else if (c == 'w') {
        ExpectPixel(image, y, x, 255, 255, 255);
      } else {
        Colour colour =
            TableColour(static_cast<uint32_t>(std::stoul(std::string(1, c), nullptr, 16)));
        ExpectPixel(image, y, x, colour.red, colour.green, colour.blue);
      }
    }
  }
}

std::string WithField(std::string file, size_t offset, uint32_t value) {
  Set32(file, offset, value);
  return file;
}

// 24-bit rows of 2 pixels, 8 bytes each, cut inside the third of four: bottom-up, the file's last
// rows are the image's top rows, and what the cut row holds still shows.
std::string CutDirectFile(int32_t height) {
  BitmapLayout layout;
  layout.width = 2;
  layout.height = height;
  std::vector<std::vector<uint32_t>> rows = {
      {0x0000FF, 0x00FF00}, {0xFF0000, 0xFFFFFF}, {0x102030, 0x405060}, {0x111111, 0x222222}};
  std::string file = BitmapFile(layout, "", DirectRows(3, rows));
  file.resize(file.size() - 8 - 5);  // all of file row 3, and row 2 from its second pixel on
  return file;
}

std::vector<DamagedCase> DamagedCases() {
  BitmapLayout eightBit;
  eightBit.width = 4;
  eightBit.bitCount = 8;
  BitmapLayout fourBit = eightBit;
  fourBit.bitCount = 4;
  fourBit.height = 3;
  std::string valid = BitmapFile(fourBit, ColourTable(16, 4),
                                 IndexedRows(4, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}));
  std::vector<std::string> validPixels = {"9abc", "5678", "1234"};
  BitmapLayout oversized = fourBit;
  oversized.coloursUsed = 17;  // more than 4 bits index, and no room for them before the pixels
  return {
      {"rows_cut_bottom_up", CutDirectFile(4), "truncated: 2 of 4 rows read", {}},
      {"rows_cut_top_down", CutDirectFile(-4), "truncated: 2 of 4 rows read", {}},
      // The pixel data starts after two entries: index 0xFF has no colour and shows black.
      {"index_beyond_table",
       BitmapFile(eightBit, ColourTable(2, 4), std::string("\x01\x00\xFF\x00", 4)),
       "colour index 255 beyond the colour table of 2 entries",
       {"10.0"}},
      // Header fields the decoding does not need, holding values no writer gives.
      {"file_size_field_too_large", WithField(valid, 2, 100000),
       "file size field says 100000 bytes, the file has 130", validPixels},
      {"image_size_field_too_large", WithField(valid, 34, 13),
       "image size field says 13 bytes, the file has 12 after the pixel data offset", validPixels},
      {"horizontal_density_huge", WithField(valid, 38, 30000000), "resolution field out of range",
       validPixels},
      {"vertical_density_negative", WithField(valid, 42, 0x80000000),
       "resolution field out of range", validPixels},
      {"colour_count_huge",
       BitmapFile(oversized, ColourTable(16, 4),
                  IndexedRows(4, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}})),
       "colour count field 17 out of range", validPixels},
  };
}

class DamagedBitmapTest : public BitmapReadTest,
                          public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedBitmapTest, KeepsThePictureAndSaysWhatIsWrong) {
  const DamagedCase& c = GetParam();
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(c.file, image), 0) << ReasonOf(image);
  EXPECT_EQ(DamageOf(image), c.damage);
  EXPECT_EQ(ReasonOf(image), "");
  ExpectPixels(image, c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedBitmapTest, ::testing::ValuesIn(DamagedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitmapReadTest, RowsOfACutFileKeepTheirPlaceAndTheRestIsBlack) {
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(CutDirectFile(4), image), 0);
  ASSERT_EQ(image.Height(), 4u);
  ExpectPixel(image, 3, 0, 0, 0, 255);
  ExpectPixel(image, 3, 1, 0, 255, 0);
  ExpectPixel(image, 2, 0, 255, 0, 0);
  ExpectPixel(image, 2, 1, 255, 255, 255);
  ExpectPixel(image, 1, 0, 0x10, 0x20, 0x30);
  ExpectPixel(image, 1, 1, 0, 0, 0);
  ExpectPixel(image, 0, 0, 0, 0, 0);
  ExpectPixel(image, 0, 1, 0, 0, 0);
}

// Some writers leave out the padding after the last row; every pixel is still there.
TEST_F(BitmapReadTest, LastRowWithoutItsPaddingIsComplete) {
  BitmapLayout layout;
  layout.width = 1;
  layout.height = 2;
  std::string file = BitmapFile(layout, "", DirectRows(3, {{0x010203}, {0x040506}}));
  file.resize(file.size() - 1);
  Set32(file, 2, static_cast<uint32_t>(file.size()));  // the size the writer really wrote
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(file, image), 0);
  EXPECT_EQ(DamageOf(image), "");
  ExpectPixel(image, 0, 0, 4, 5, 6);
}

// A mark describes one load: the next file loaded into the same image starts clean.
TEST_F(BitmapReadTest, NextLoadIntoTheSameImageDropsTheMarks) {
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(CutDirectFile(4), image), 0);
  ASSERT_NE(DamageOf(image), "");
  ASSERT_NE(Load("", image), 0);
  EXPECT_EQ(DamageOf(image), "");
  ASSERT_EQ(Load(BitmapFile(BitmapLayout{}, "", std::string(4, '\0')), image), 0);
  EXPECT_EQ(DamageOf(image), "");
  EXPECT_EQ(ReasonOf(image), "");
}

// A 124-byte header can embed a colour profile; it goes with the picture for the savers, and a
// profile placed outside the file marks the picture, whose colours are then unknown.
TEST_F(BitmapReadTest, EmbeddedColourProfileGoesWithThePicture) {
  BitmapLayout layout;
  layout.headerSize = 124;
  std::string file = BitmapFile(layout, "", std::string("\x01\x02\x03\x00", 4));
  std::string profile(200, 'p');
  profile.replace(36, 4, "acsp");
  Set32(file, 14 + 56, 0x4D424544);  // embedded profile
  Set32(file, 14 + 112, static_cast<uint32_t>(file.size() - 14));
  Set32(file, 14 + 116, static_cast<uint32_t>(profile.size()));
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(file + profile, image), 0) << ReasonOf(image);
  EXPECT_EQ(DamageOf(image), "");
  ExpectPixel(image, 0, 0, 3, 2, 1);
  uint32_t size = 0;
  const void* attached = image.GetInfo(pxb::plugin::kInfoIccProfile, &size);
  EXPECT_EQ(std::string(static_cast<const char*>(attached), size), profile);

  ASSERT_EQ(Load(file + profile.substr(0, 199), image), 0);
  EXPECT_EQ(DamageOf(image), "embedded colour profile lies outside the file");
  EXPECT_EQ(image.FindInfo(pxb::plugin::kInfoIccProfile), -1);
}

// ---- run-length encoding: 16-entry table for RLE4, 256 for RLE8, pixels as in DamagedCase

struct RleCase {
  const char* name;
  uint16_t bitCount;  // 8: RLE8, 4: RLE4
  int32_t width, height;
  std::vector<uint8_t> stream;
  std::vector<std::string> pixels;  // top row first
  std::string damage;
  uint32_t tableEntries = 0;  // 0: all 2^bits
};
void PrintTo(const RleCase& c, std::ostream* out) { *out << c.name; }

// clang-format off
const std::vector<RleCase> kRleCases = {
    // Encoded runs, end of line, end of bitmap; the first line is the bottom one.
    {"rle8_runs", 8, 4, 2, {2, 5, 2, 6, 0, 0, 4, 7, 0, 1}, {"7777", "5566"}, ""},
    // Literal runs: three bytes take a padding byte, four do not.
    {"rle8_literal_odd", 8, 5, 1, {0, 3, 1, 2, 3, 0, 2, 9, 0, 1}, {"12399"}, ""},
    {"rle8_literal_even", 8, 5, 1, {0, 4, 1, 2, 3, 4, 1, 8, 0, 1}, {"12348"}, ""},
    // RLE4 runs alternate the two halves of their byte.
    {"rle4_runs", 4, 5, 1, {5, 0x12, 0, 1}, {"12121"}, ""},
    // Five literal pixels take three bytes and a padding byte; three take two bytes and none.
    {"rle4_literal_odd_bytes", 4, 6, 1, {0, 5, 0x34, 0x56, 0x70, 0, 1, 0xF0, 0, 1}, {"34567f"}, ""},
    {"rle4_literal_even_bytes", 4, 4, 1, {0, 3, 0x12, 0x30, 1, 0xF0, 0, 1}, {"123f"}, ""},
    // A move right and up leaves the pixels between unset: white.
    {"rle8_delta", 8, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {"wwww", "www2", "1www"}, ""},
    // Ending the bitmap before the last row is valid: the rest is unset.
    {"rle8_end_early", 8, 3, 2, {3, 4, 0, 1}, {"www", "444"}, ""},
    // A stream without its end code that has reached the end is whole.
    {"rle8_no_end_code_complete", 8, 2, 1, {2, 3}, {"33"}, ""},
    {"rle4_no_end_code_after_last_line", 4, 2, 1, {2, 0x33, 0, 0}, {"33"}, ""},
    // A stream that stops short keeps what it set.
    {"rle8_data_ends", 8, 2, 2, {2, 3}, {"ww", "33"}, "RLE data ends early"},
    {"rle8_data_ends_in_literal", 8, 4, 2, {2, 3, 0, 4, 1}, {"wwww", "331w"}, "RLE data ends early"},
    {"rle4_data_ends_in_move", 4, 4, 2, {4, 0x11, 0, 2, 1}, {"wwww", "1111"}, "RLE data ends early"},
    // Runs past the right edge are not wrapped into the next line; past the top they are dropped.
    {"rle8_run_past_edge", 8, 2, 2, {3, 1, 0, 0, 1, 2, 0, 1}, {"2w", "11"},
     "RLE data runs past the image"},
    {"rle4_literal_past_edge", 4, 2, 1, {0, 4, 0x12, 0x34, 0, 1}, {"12"},
     "RLE data runs past the image"},
    {"rle8_run_past_top", 8, 1, 1, {1, 1, 0, 0, 1, 2, 0, 1}, {"1"}, "RLE data runs past the image"},
    {"rle8_move_past_top", 8, 2, 2, {1, 1, 0, 2, 0, 5, 1, 2, 0, 1}, {"ww", "1w"},
     "RLE data runs past the image"},
    // An index without a table entry: black.
    {"rle8_index_beyond_table", 8, 2, 1, {1, 1, 1, 7, 0, 1}, {"1."},
     "colour index 7 beyond the colour table of 2 entries", 2},
};
// clang-format on

class RleBitmapTest : public BitmapReadTest, public ::testing::WithParamInterface<RleCase> {};

TEST_P(RleBitmapTest, DecodesTheStream) {
  const RleCase& c = GetParam();
  BitmapLayout layout;
  layout.width = c.width;
  layout.height = c.height;
  layout.bitCount = c.bitCount;
  layout.compression = c.bitCount == 8 ? 1 : 2;
  uint32_t entries = c.tableEntries != 0 ? c.tableEntries : 1u << c.bitCount;
  std::string stream(c.stream.begin(), c.stream.end());
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(BitmapFile(layout, ColourTable(entries, 4), stream), image), 0) << ReasonOf(image);
  EXPECT_EQ(DamageOf(image), c.damage);
  ExpectPixels(image, c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Streams, RleBitmapTest, ::testing::ValuesIn(kRleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// OS/2 2.x run-length encodes 24-bit pixels too: blue, green, red after the count, or as
// literals padded to an even byte count.
TEST_F(BitmapReadTest, Os2Rle24DecodesRunsAndLiterals) {
  BitmapLayout layout;
  layout.headerSize = 64;
  layout.width = 4;
  layout.height = 2;
  layout.compression = 4;
  // Line 0: three literals padded to ten bytes, then a run of one; line 1: a run of one.
  const uint8_t bytes[] = {0, 3,   9,   8,   7, 6, 5, 4,    3,    2,    1, 0,
                           1, 0xC, 0xB, 0xA, 0, 0, 1, 0x30, 0x20, 0x10, 0, 1};
  std::string stream(reinterpret_cast<const char*>(bytes), sizeof bytes);
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(BitmapFile(layout, "", stream), image), 0) << ReasonOf(image);
  EXPECT_EQ(DamageOf(image), "");
  ExpectPixel(image, 1, 0, 7, 8, 9);
  ExpectPixel(image, 1, 1, 4, 5, 6);
  ExpectPixel(image, 1, 2, 1, 2, 3);
  ExpectPixel(image, 1, 3, 10, 11, 12);
  ExpectPixel(image, 0, 0, 0x10, 0x20, 0x30);
  ExpectPixel(image, 0, 1, 255, 255, 255);
  ExpectPixel(image, 0, 3, 255, 255, 255);
}

// ---- refused and hostile files: a code, a reason, and no picture

BitmapLayout Rgb24(int32_t width, int32_t height) {
  BitmapLayout layout;
  layout.width = width;
  layout.height = height;
  return layout;
}

BitmapLayout WithCompression(BitmapLayout layout, uint16_t bitCount, uint32_t compression) {
  layout.bitCount = bitCount;
  layout.compression = compression;
  return layout;
}

BitmapLayout WithHeaderSize(uint32_t headerSize) {
  BitmapLayout layout;
  layout.headerSize = headerSize;
  return layout;
}

BitmapLayout WithMasks(uint16_t bitCount, uint32_t red, uint32_t green, uint32_t blue) {
  BitmapLayout layout = WithCompression(Rgb24(2, 2), bitCount, 3);
  layout.masks[0] = red, layout.masks[1] = green, layout.masks[2] = blue;
  return layout;
}

struct RefusedCase {
  const char* name;
  std::string file;
  int32_t result;
  std::string reason;  // the whole text the loader must leave
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

std::string ValidFile() { return BitmapFile(Rgb24(2, 2), "", std::string(16, '\x7F')); }

std::string Patched32(size_t offset, uint32_t value) {
  return WithField(ValidFile(), offset, value);
}

std::vector<RefusedCase> RefusedCases() {
  std::string table256 = ColourTable(256, 4);
  std::string fourRows(64, '\x11');
  // Bit fields after a 40-byte header, the file ending inside them (pixel data offset inside).
  std::string masksCut = BitmapFile(WithCompression(Rgb24(2, 2), 32, 3), "", "").substr(0, 60);
  Set32(masksCut, 10, 58);
  BitmapLayout twoPlanes = Rgb24(2, 2);
  twoPlanes.planes = 2;
  BitmapLayout huffman = WithCompression(Rgb24(8, 1), 1, 3);
  huffman.headerSize = 64;
  BitmapLayout alphaOverlap = WithMasks(32, 0xFF0000, 0xFF00, 0xFF);
  alphaOverlap.headerSize = 124;
  alphaOverlap.masks[3] = 0xFF;
  const std::string invalidHeaders = "file ends inside the headers";
  return {
      // Not a bitmap: 2.
      {"empty", "", 2, "not a bitmap file"},
      {"one_byte", "B", 2, "not a bitmap file"},
      {"wrong_magic", "MB" + ValidFile().substr(2), 2, "not a bitmap file"},
      // Headers cut short: 4.
      {"file_header_cut", ValidFile().substr(0, 13), 4, invalidHeaders},
      {"header_size_cut", ValidFile().substr(0, 16), 4, invalidHeaders},
      {"info_header_cut", ValidFile().substr(0, 40), 4, invalidHeaders},
      {"v5_header_cut", BitmapFile(WithHeaderSize(124), "", "").substr(0, 100), 4, invalidHeaders},
      {"masks_cut", masksCut, 4, "file ends inside the bit-field masks"},
      // Header sizes of no known kind: 3.
      {"header_size_0", Patched32(14, 0), 3, "unsupported header size 0"},
      {"header_size_41", Patched32(14, 41), 3, "unsupported header size 41"},
      {"header_size_66", Patched32(14, 66), 3, "unsupported header size 66"},
      {"header_size_huge", Patched32(14, 0xFFFFFFF0), 3, "unsupported header size 4294967280"},
      // Kinds of bitmap the reader does not decode: 3.
      {"two_planes", BitmapFile(twoPlanes, "", fourRows), 3, "unsupported: 2 planes"},
      {"bit_count_0", BitmapFile(WithCompression(Rgb24(2, 2), 0, 0), "", fourRows), 3,
       "unsupported bit count 0"},
      {"bit_count_3", BitmapFile(WithCompression(Rgb24(2, 2), 3, 0), "", fourRows), 3,
       "unsupported bit count 3"},
      {"bit_count_30000", BitmapFile(WithCompression(Rgb24(2, 2), 30000, 0), "", fourRows), 3,
       "unsupported bit count 30000"},
      {"bit_count_64", BitmapFile(WithCompression(Rgb24(2, 2), 64, 0), "", fourRows + fourRows), 3,
       "unsupported: 64 bits per pixel"},
      {"rle8_with_4_bits",
       BitmapFile(WithCompression(Rgb24(3, 2), 4, 1), ColourTable(16, 4), fourRows), 3,
       "unsupported: compression 1 with 4 bits per pixel"},
      {"rle4_with_8_bits", BitmapFile(WithCompression(Rgb24(3, 2), 8, 2), table256, fourRows), 3,
       "unsupported: compression 2 with 8 bits per pixel"},
      {"rgb24_fields", BitmapFile(WithCompression(Rgb24(2, 2), 24, 3), "", fourRows), 3,
       "unsupported: compression 3 with 24 bits per pixel"},
      {"rgb32_rle", BitmapFile(WithCompression(Rgb24(2, 2), 32, 1), "", fourRows), 3,
       "unsupported: compression 1 with 32 bits per pixel"},
      {"jpeg", BitmapFile(WithCompression(Rgb24(2, 2), 0, 4), "", "\xFF\xD8\xFF"), 3,
       "unsupported: embedded JPEG"},
      {"png", BitmapFile(WithCompression(Rgb24(2, 2), 0, 5), "", "\x89PNG"), 3,
       "unsupported: embedded PNG"},
      {"os2_huffman", BitmapFile(huffman, ColourTable(2, 4), fourRows), 3,
       "unsupported: Huffman compression"},
      {"rle_top_down",
       BitmapFile(WithCompression(Rgb24(2, -2), 8, 1), table256, "\x02\x01\x00\x01"), 3,
       "unsupported: run-length encoded rows stored top-down"},
      // Bit fields that are no channel layout.
      {"mask_empty", BitmapFile(WithMasks(16, 0xFF00, 0xFF, 0), "", fourRows), 3,
       "unsupported: no bits for blue"},
      {"mask_gap", BitmapFile(WithMasks(32, 0xF0F000, 0xF00, 0xFF), "", fourRows), 3,
       "unsupported: red mask not contiguous"},
      {"mask_beyond_pixel", BitmapFile(WithMasks(16, 0x1F0000, 0x7E0, 0x1F), "", fourRows), 3,
       "unsupported: red mask beyond 16 bits"},
      {"masks_overlap", BitmapFile(WithMasks(16, 0xF800, 0x0FE0, 0x1F), "", fourRows), 3,
       "unsupported: bit-field masks overlap"},
      {"alpha_overlaps_blue", BitmapFile(alphaOverlap, "", fourRows + fourRows), 3,
       "unsupported: bit-field masks overlap"},
      // Pixel data out of place or absent: 5.
      {"offset_past_end", Patched32(10, 1000), 5,
       "pixel data offset 1000 lies past the end of the file"},
      {"offset_huge", Patched32(10, 0xFFFFFFFF), 5,
       "pixel data offset 4294967295 lies past the end of the file"},
      {"offset_in_headers", Patched32(10, 20), 5, "pixel data offset 20 lies inside the headers"},
      {"no_pixel_data", BitmapFile(Rgb24(2, 2), "", ""), 5,
       "file ends before the first complete row"},
      {"first_row_cut", BitmapFile(Rgb24(2, 2), "", "\1\2\3\4\5"), 5,
       "file ends before the first complete row"},
      {"rle_empty", BitmapFile(WithCompression(Rgb24(2, 2), 8, 1), table256, ""), 5,
       "RLE data ends before the first pixel"},
      {"rle_only_outside",
       BitmapFile(WithCompression(Rgb24(2, 2), 8, 1), table256, std::string("\0\2\3\0\2\1\0\1", 8)),
       5, "RLE data runs past the image"},
      // More pixels than the image pixel limit (65535 x 32768 is 2 Gi pixels): 6.
      {"too_many_pixels", BitmapFile(Rgb24(65535, -32768), "", ""), 6,
       "more pixels than the limit of 268435456"},
      // Sides beyond the 16-bit fields of the format, or none: 7.
      {"width_70000", BitmapFile(Rgb24(70000, 1), "", ""), 7, "width 70000 out of range"},
      {"width_negative", BitmapFile(Rgb24(-1, 1), "", ""), 7, "width -1 out of range"},
      {"width_0", BitmapFile(Rgb24(0, 1), "", ""), 7, "width 0 out of range"},
      {"height_40000", BitmapFile(Rgb24(1, 40000), "", ""), 7, "height 40000 out of range"},
      {"height_minus_40000", BitmapFile(Rgb24(1, -40000), "", ""), 7, "height -40000 out of range"},
      {"height_0", BitmapFile(Rgb24(1, 0), "", ""), 7, "height 0 out of range"},
  };
}

class RefusedBitmapTest : public BitmapReadTest,
                          public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedBitmapTest, GivesItsCodeAndReasonAndNoPicture) {
  const RefusedCase& c = GetParam();
  qor_Image64bitRGB image;
  EXPECT_EQ(Load(c.file, image), c.result);
  EXPECT_EQ(ReasonOf(image), c.reason);
  EXPECT_EQ(DamageOf(image), "");
  EXPECT_EQ(image.Height(), 0u);
  EXPECT_EQ(image.Width(), 0u);
  EXPECT_EQ(image.Pixels(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedBitmapTest, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitmapReadTest, PixelLimitOfTheCoreApplies) {
  uint64_t saved = ns_qorlib::qor_Image::PixelLimit();
  ns_qorlib::qor_Image::SetPixelLimit(100);
  qor_Image64bitRGB image;
  std::string pixels = DirectRows(3, std::vector(10, std::vector<uint32_t>(11, 0)));
  EXPECT_EQ(Load(BitmapFile(Rgb24(11, 10), "", pixels), image), 6);
  EXPECT_EQ(ReasonOf(image), "more pixels than the limit of 100");
  EXPECT_EQ(Load(BitmapFile(Rgb24(10, 10), "", pixels), image), 0);
  ns_qorlib::qor_Image::SetPixelLimit(saved);
}

TEST_F(BitmapReadTest, FileThatCannotBeOpenedGivesOne) {
  qor_Image64bitRGB image;
  EXPECT_EQ(LoadFile(directory_.File("absent.bmp"), image), 1);
  EXPECT_EQ(ReasonOf(image), "cannot open: No such file or directory");
  EXPECT_EQ(LoadFile(directory_.path(), image), 1);
  EXPECT_EQ(ReasonOf(image), "cannot open: not a regular file");
}

// The host passes the load-options file as a fourth entry; without it the call is just as real.
TEST_F(BitmapReadTest, LoadsWithOrWithoutTheOptionFileEntry) {
  std::string path = directory_.File("two.bmp");
  pxb::testing::WriteBytes(path, ValidFile());
  for (int32_t count : {3, 4}) {
    qor_Image64bitRGB image;
    int32_t result = 5;
    const char* options = "/settings/loadoptions.ini";
    void* values[] = {&result, const_cast<char*>(path.c_str()), &image, const_cast<char*>(options)};
    ASSERT_TRUE(pxb::plugin::GuardedCall(LoadBitmap(), values, pxb::plugin::kLoadCall, count));
    EXPECT_EQ(result, 0) << count << " entries";
    EXPECT_EQ(image.Width(), 2u);
    ExpectPixel(image, 1, 1, 0x7F, 0x7F, 0x7F);
  }
}

}  // namespace
}  // namespace stdfx_test
