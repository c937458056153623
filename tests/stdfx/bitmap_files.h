// Builds bitmap files byte by byte for the reader tests: headers of every size, colour tables,
// bit-field masks and padded rows, in whatever order and shape a test wants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stdfx_test {

inline void Put16(std::string& bytes, uint32_t value) {
  bytes.push_back(static_cast<char>(value & 0xFF));
  bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}
inline void Put32(std::string& bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}
inline void Set32(std::string& bytes, size_t offset, uint32_t value) {
  std::string field;
  Put32(field, value);
  bytes.replace(offset, 4, field);
}

struct BitmapLayout {
  uint32_t headerSize = 40;  // 12, 40, 108 or 124 (or anything, for hostile files)
  int32_t width = 1;
  int32_t height = 1;  // negative: rows stored top-down
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  uint16_t planes = 1;
  // Bit fields (red, green, blue, alpha): after a 40-byte header when compression is 3 (three of
  // them) or 6 (all four), and in the mask fields of a larger header as far as it reaches.
  uint32_t masks[4] = {0, 0, 0, 0};
};

// File header and info header (with the masks that follow a 40-byte one).
inline std::string Headers(const BitmapLayout& layout, uint32_t pixelOffset, uint32_t fileSize) {
  std::string info;
  if (layout.headerSize == 12) {
    Put32(info, 12);
    Put16(info, static_cast<uint32_t>(layout.width));
    Put16(info, static_cast<uint16_t>(static_cast<int16_t>(layout.height)));
    Put16(info, layout.planes);
    Put16(info, layout.bitCount);
  } else {
    Put32(info, layout.headerSize);
    Put32(info, static_cast<uint32_t>(layout.width));
    Put32(info, static_cast<uint32_t>(layout.height));
    Put16(info, layout.planes);
    Put16(info, layout.bitCount);
    Put32(info, layout.compression);
    Put32(info, 0);     // image size
    Put32(info, 2835);  // 72 dpi, both ways
    Put32(info, 2835);
    Put32(info, layout.coloursUsed);
    Put32(info, 0);  // important colours
    if (layout.headerSize != 40) {
      for (uint32_t mask : layout.masks) Put32(info, mask);
      info.resize(layout.headerSize, '\0');  // a shorter OS/2 header ends inside the fields
    } else if (layout.compression == 3 || layout.compression == 6) {
      for (int i = 0; i < (layout.compression == 6 ? 4 : 3); ++i) Put32(info, layout.masks[i]);
    }
  }
  std::string bytes = "BM";
  Put32(bytes, fileSize);
  Put32(bytes, 0);
  Put32(bytes, pixelOffset);
  return bytes + info;
}

// A complete file: headers, colour table, then the pixel data right behind them.
inline std::string BitmapFile(const BitmapLayout& layout, const std::string& table,
                              const std::string& pixels) {
  size_t headers = Headers(layout, 0, 0).size();
  auto offset = static_cast<uint32_t>(headers + table.size());
  return Headers(layout, offset, static_cast<uint32_t>(offset + pixels.size())) + table + pixels;
}

// Colour table entry i of the tests: a colour that differs for every index.
struct Colour {
  uint8_t red, green, blue;
};
inline Colour TableColour(uint32_t i) {
  return {static_cast<uint8_t>(i * 37 + 5), static_cast<uint8_t>(i * 91 + 1),
          static_cast<uint8_t>(i * 13 + 7)};
}

// 2^bits entries of 3 (core header) or 4 bytes, blue first.
inline std::string ColourTable(uint32_t entries, uint32_t entrySize) {
  std::string table;
  for (uint32_t i = 0; i < entries; ++i) {
    Colour c = TableColour(i);
    table += static_cast<char>(c.blue);
    table += static_cast<char>(c.green);
    table += static_cast<char>(c.red);
    if (entrySize == 4) table += '\0';
  }
  return table;
}

// Rows of colour indices, packed from the most significant bit, each padded to 4 bytes.
inline std::string IndexedRows(uint32_t bits, const std::vector<std::vector<uint32_t>>& rows) {
  std::string bytes;
  for (const auto& row : rows) {
    std::string packed((row.size() * bits + 31) / 32 * 4, '\0');
    for (size_t x = 0; x < row.size(); ++x) {
      size_t bit = x * bits;
      packed[bit / 8] = static_cast<char>(packed[bit / 8] | (row[x] << (8 - bits - bit % 8)));
    }
    bytes += packed;
  }
  return bytes;
}

// Rows of raw pixel values, little-endian in bytesPerPixel bytes, each padded to 4 bytes.
inline std::string DirectRows(uint32_t bytesPerPixel,
                              const std::vector<std::vector<uint32_t>>& rows) {
  std::string bytes;
  for (const auto& row : rows) {
    std::string packed;
    for (uint32_t value : row) {
      for (uint32_t b = 0; b < bytesPerPixel; ++b) packed += static_cast<char>(value >> (8 * b));
    }
    packed.resize((packed.size() + 3) / 4 * 4, '\0');
    bytes += packed;
  }
  return bytes;
}

}  // namespace stdfx_test
