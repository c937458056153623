// "Load - Load Bitmap" on generated files: every layout it decodes, checked pixel by pixel, and
// the result code of every file it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/qor_image.h"
#include "platform/temp_dir.h"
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
  uint32_t masks[3];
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
    // The fourth byte of a 32-bit pixel is not a colour.
    {"rgb32", 40, 32, 0, {}, true,
     {0xAA123456, 0xFF000000, 0x00FFFFFF}, {{0x12, 0x34, 0x56}, {0, 0, 0}, {255, 255, 255}}},
    {"rgba32_fields", 40, 32, 3, {0xFF, 0xFF00, 0xFF0000}, false,
     {0x00563412, 0xFF0000FF, 0x00FF0000}, {{0x12, 0x34, 0x56}, {255, 0, 0}, {0, 0, 255}}},
    // 10-bit channels keep their top: 512 of 1023 is 127.6, read as 128.
    {"rgb30_v4", 108, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF}, false,
     {0x3FF80001, 0x000FFC00, 0x3FFFFFFF}, {{255, 128, 0}, {0, 255, 0}, {255, 255, 255}}},
    // A zero mask reads as 0 and must not hang the shift search.
    {"zero_red_mask_v5", 124, 32, 3, {0, 0xFF00, 0xFF}, true,
     {0xFFFFFFFF, 0x00FF0000, 0x00000080}, {{0, 255, 255}, {0, 0, 0}, {0, 0, 128}}},
    // 5-5-5 widened to the full range: 31 -> 255, 16 -> 132 (131.6), 1 -> 8 (8.2).
    {"rgb555", 40, 16, 0, {}, false,
     {0x7FFF, 0x7C00, (16 << 10) | (1 << 5)}, {{255, 255, 255}, {255, 0, 0}, {132, 8, 0}}},
    // 5-6-5 bit fields: green 32 of 63 is 129.5, read as 130.
    {"rgb565", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, true,
     {0xFFFF, 32 << 5, 0x001F}, {{255, 255, 255}, {0, 130, 0}, {0, 0, 255}}},
    // 4-4-4 in a 124-byte header: 8 of 15 is 136.
    {"rgb444_v5", 124, 16, 3, {0x0F00, 0x00F0, 0x000F}, false,
     {0x0F80, 0x000F, 0x0000}, {{255, 136, 0}, {0, 0, 255}, {0, 0, 0}}},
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
  for (int i = 0; i < 3; ++i) layout.masks[i] = c.masks[i];
  std::vector<uint32_t> top(c.raw, c.raw + 3), bottom(top.rbegin(), top.rend());
  std::vector<std::vector<uint32_t>> rows =
      c.topDown ? std::vector{top, bottom} : std::vector{bottom, top};
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(BitmapFile(layout, "", DirectRows(c.bitCount / 8u, rows)), image), 0);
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

constexpr IndexedCase kIndexedCases[] = {
    {12, 1, 9, false}, {12, 4, 5, true}, {12, 8, 3, false},  {40, 1, 33, true},
    {40, 4, 7, false}, {40, 8, 5, true}, {108, 8, 2, false}, {124, 4, 3, true},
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
  ASSERT_EQ(Load(BitmapFile(layout, table, IndexedRows(c.bitCount, rows)), image), 0);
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

TEST_F(BitmapReadTest, EightBitFileReadsItsWholeTableWhateverColoursUsedSays) {
  BitmapLayout layout;
  layout.width = 2;
  layout.bitCount = 8;
  layout.coloursUsed = 16;
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(BitmapFile(layout, ColourTable(256, 4), std::string("\xC8\x0F\0\0", 4)), image),
            0);
  ExpectPixel(image, 0, 0, TableColour(200).red, TableColour(200).green, TableColour(200).blue);
  ExpectPixel(image, 0, 1, TableColour(15).red, TableColour(15).green, TableColour(15).blue);
}

// The table always has 2^bits entries; where the file ends first, the rest is black. Here the
// pixel data starts after two entries, so entries 2 and up overlap it or lie past the end.
TEST_F(BitmapReadTest, ColourTableEntriesPastTheEndOfTheFileAreBlack) {
  BitmapLayout layout;
  layout.width = 4;
  layout.bitCount = 8;
  std::string table = ColourTable(2, 4);
  std::string file = BitmapFile(layout, table, std::string("\x01\x00\xFF\x00", 4));
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(file, image), 0);
  ExpectPixel(image, 0, 0, TableColour(1).red, TableColour(1).green, TableColour(1).blue);
  ExpectPixel(image, 0, 1, TableColour(0).red, TableColour(0).green, TableColour(0).blue);
  ExpectPixel(image, 0, 2, 0, 0, 0);
}

// Rows that a short file lacks stay black; what is there still loads. Bottom-up, the file's last
// rows are the image's top rows.
TEST_F(BitmapReadTest, RowsMissingAtTheEndOfAShortFileAreBlack) {
  BitmapLayout layout;
  layout.width = 2;
  layout.height = 4;
  std::vector<std::vector<uint32_t>> rows = {
      {0x0000FF, 0x00FF00}, {0xFF0000, 0xFFFFFF}, {0x102030, 0x405060}, {0x111111, 0x222222}};
  std::string file = BitmapFile(layout, "", DirectRows(3, rows));
  file.resize(file.size() - 8 - 5);  // all of file row 3, and row 2 from its second pixel on
  qor_Image64bitRGB image;
  ASSERT_EQ(Load(file, image), 0);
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

// ---- refused and hostile files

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

struct RefusedCase {
  const char* name;
  std::string file;
  int32_t result;
  uint32_t height;  // of the image afterwards; the loader starts from 1 x 1
  uint32_t width;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

std::string ValidFile() { return BitmapFile(Rgb24(2, 2), "", std::string(16, '\x7F')); }

std::string Patched32(size_t offset, uint32_t value) {
  std::string file = ValidFile();
  Set32(file, offset, value);
  return file;
}

std::vector<RefusedCase> RefusedCases() {
  std::string table256 = ColourTable(256, 4);
  std::string eightBitPixels(8, '\x01');
  // Bit fields after a 40-byte header, the file ending inside them (pixel data offset inside).
  std::string masksCut = BitmapFile(WithCompression(Rgb24(2, 2), 32, 3), "", "").substr(0, 60);
  Set32(masksCut, 10, 58);
  return {
      // Not a bitmap: 2.
      {"empty", "", 2, 1, 1},
      {"one_byte", "B", 2, 1, 1},
      {"wrong_magic", "MB" + ValidFile().substr(2), 2, 1, 1},
      // Headers cut short: 4.
      {"file_header_cut", ValidFile().substr(0, 13), 4, 1, 1},
      {"header_size_cut", ValidFile().substr(0, 16), 4, 1, 1},
      {"info_header_cut", ValidFile().substr(0, 40), 4, 1, 1},
      {"v5_header_cut", BitmapFile(WithHeaderSize(124), "", "").substr(0, 100), 4, 1, 1},
      {"masks_cut", masksCut, 4, 2, 2},
      // Header sizes that are none of 12, 40, 108, 124: 3.
      {"header_size_0", Patched32(14, 0), 3, 1, 1},
      {"header_size_56", Patched32(14, 56), 3, 1, 1},
      {"header_size_64", Patched32(14, 64), 3, 1, 1},
      {"header_size_huge", Patched32(14, 0xFFFFFFF0), 3, 1, 1},
      // Bit count 0 and refused compressions: 3, the latter with the image already sized.
      {"bit_count_0", BitmapFile(WithCompression(Rgb24(2, 2), 0, 0), "", ""), 3, 1, 1},
      {"rle8", BitmapFile(WithCompression(Rgb24(3, 2), 8, 1), table256, eightBitPixels), 3, 2, 3},
      {"rle4", BitmapFile(WithCompression(Rgb24(3, 2), 4, 2), ColourTable(16, 4), "\x11\x11"), 3, 2,
       3},
      {"rgb24_fields", BitmapFile(WithCompression(Rgb24(2, 2), 24, 3), "", ""), 3, 2, 2},
      {"rgb32_rle", BitmapFile(WithCompression(Rgb24(2, 2), 32, 1), "", ""), 3, 2, 2},
      {"rgb16_jpeg", BitmapFile(WithCompression(Rgb24(2, 2), 16, 4), "", ""), 3, 2, 2},
      // Pixel data offset beyond the end of the file: 5.
      {"offset_past_end", Patched32(10, 1000), 5, 1, 1},
      {"offset_huge", Patched32(10, 0xFFFFFFFF), 5, 1, 1},
      // More pixels than the image pixel limit (65535 x 32768 is 2 Gi pixels): 6.
      {"too_many_pixels", BitmapFile(Rgb24(65535, -32768), "", ""), 6, 1, 1},
      // Sides beyond the 16-bit fields of the format: 7.
      {"width_70000", BitmapFile(Rgb24(70000, 1), "", ""), 7, 1, 1},
      {"width_negative", BitmapFile(Rgb24(-1, 1), "", ""), 7, 1, 1},
      {"height_40000", BitmapFile(Rgb24(1, 40000), "", ""), 7, 1, 1},
      {"height_minus_40000", BitmapFile(Rgb24(1, -40000), "", ""), 7, 1, 1},
      // A bit count the reader does not decode: success, sized, black.
      {"bit_count_2", BitmapFile(WithCompression(Rgb24(3, 2), 2, 0), "", "\xFF\xFF\xFF\xFF"), 0, 2,
       3},
  };
}

class RefusedBitmapTest : public BitmapReadTest,
                          public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedBitmapTest, GivesItsResultCodeAndNoStalePixels) {
  const RefusedCase& c = GetParam();
  qor_Image64bitRGB image;
  EXPECT_EQ(Load(c.file, image), c.result);
  ASSERT_EQ(image.Height(), c.height);
  ASSERT_EQ(image.Width(), c.width);
  if (c.height == 1 && c.width == 1) return;  // the caller's image, untouched
  for (uint32_t y = 0; y < c.height; ++y) {
    for (uint32_t x = 0; x < c.width; ++x) ExpectPixel(image, y, x, 0, 0, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedBitmapTest, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitmapReadTest, PixelLimitOfTheCoreApplies) {
  uint64_t saved = ns_qorlib::qor_Image::PixelLimit();
  ns_qorlib::qor_Image::SetPixelLimit(100);
  qor_Image64bitRGB image;
  std::string pixels = DirectRows(3, std::vector(10, std::vector<uint32_t>(11, 0)));
  EXPECT_EQ(Load(BitmapFile(Rgb24(11, 10), "", pixels), image), 6);
  EXPECT_EQ(Load(BitmapFile(Rgb24(10, 10), "", pixels), image), 0);
  ns_qorlib::qor_Image::SetPixelLimit(saved);
}

TEST_F(BitmapReadTest, FileThatCannotBeOpenedGivesOne) {
  qor_Image64bitRGB image;
  EXPECT_EQ(LoadFile(directory_.File("absent.bmp"), image), 1);
  EXPECT_EQ(LoadFile(directory_.path(), image), 1);  // a directory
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
