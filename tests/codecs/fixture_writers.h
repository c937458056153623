// Fixture files written with the codec libraries themselves, and readers of the structure of
// files the plugins wrote. Independent of the plugins under test.
#pragma once

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/codecs/codec_test_support.h"

namespace codec_test {

// ---- JPEG

struct JpegFixture {
  uint32_t width = 16;
  uint32_t height = 8;
  J_COLOR_SPACE input = JCS_RGB;       // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK samples
  J_COLOR_SPACE stored = JCS_UNKNOWN;  // the file's colour space; unknown: libjpeg's default
  // Writes the samples of one pixel (1, 3 or 4 bytes by `input`).
  std::function<void(uint32_t x, uint32_t y, uint8_t* samples)> samples;
  int quality = 95;
  bool progressive = false;
  Bytes exif;  // APP1 payload, with "Exif\0\0"
  // ICC profile bytes, written through libjpeg's profile writer when non-empty.
  Bytes icc;
};

// Encodes the fixture into memory and returns the file bytes. in_color_space must be set before
// jpeg_set_defaults, which reads it, and the colour space, quality and progression are applied
// after the defaults so the defaults do not reset them.
inline Bytes WriteJpeg(const JpegFixture& f) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  // With the standard error manager, a fatal libjpeg error ends the process instead of returning.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows `buffer`, setting `size` when compression finishes; the buffer is
  // released with std::free below.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  // Grey takes 1 sample per pixel, CMYK takes 4, and any other input takes 3.
  int components = f.input == JCS_GRAYSCALE ? 1 : f.input == JCS_CMYK ? 4 : 3;
  cinfo.image_width = f.width;
  cinfo.image_height = f.height;
  cinfo.input_components = components;
  cinfo.in_color_space = f.input;
  jpeg_set_defaults(&cinfo);
  if (f.stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, f.stored);
  jpeg_set_quality(&cinfo, f.quality, TRUE);
  if (f.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // Extra markers must be written after jpeg_start_compress and before the first scanline, so the
  // EXIF payload goes in here as APP1.
  if (!f.exif.empty()) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, f.exif.data(), static_cast<unsigned>(f.exif.size()));
  }
  if (!f.icc.empty()) {
    jpeg_write_icc_profile(&cinfo, f.icc.data(), static_cast<unsigned>(f.icc.size()));
  }
  std::vector<uint8_t> row(size_t{f.width} * components);
  // next_scanline counts the rows written so far, so it serves as both the loop condition and the
  // y passed to `samples`.
  while (cinfo.next_scanline < f.height) {
    // Each pixel's samples land at x*components, so x=5 in RGB fills bytes 15 to 17.
    for (uint32_t x = 0; x < f.width; ++x) f.samples(x, cinfo.next_scanline, &row[x * components]);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The bytes are copied out before the libjpeg-allocated buffer is freed.
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// One marker segment: the code byte that follows 0xFF, and the data after the 2-byte length.
struct JpegSegment {
  uint8_t marker = 0;
  Bytes payload;
};

// The marker segments of a JPEG up to and including its first SOS.
inline std::vector<JpegSegment> JpegHeaderSegments(const Bytes& jpeg) {
  std::vector<JpegSegment> segments;
  // Starts past the 2-byte SOI; each segment is 0xFF, a code byte, and a big-endian length that
  // counts itself.
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    uint8_t marker = jpeg[at + 1];
    size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    // A length below 2, or one running past the end, ends the walk and returns the segments read
    // so far.
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    segments.push_back({marker, Bytes(jpeg.begin() + at + 4, jpeg.begin() + at + 2 + length)});
    // The SOS segment is kept but nothing after it, since entropy-coded data follows.
    if (marker == 0xDA) break;
    at += 2 + length;
  }
  return segments;
}

// First segment with the given code, or null; the pointer points into `segments` and is valid only
// as long as that vector is.
inline const JpegSegment* FindSegment(const std::vector<JpegSegment>& segments, uint8_t marker) {
  for (const auto& s : segments) {
    if (s.marker == marker) return &s;
  }
  return nullptr;
}

// The EXIF payload (with "Exif\0\0") of a JPEG's first such APP1 segment.
inline Bytes JpegExif(const Bytes& jpeg) {
  for (const auto& s : JpegHeaderSegments(jpeg)) {
    // 0xE1 is APP1; other APP1 segments are skipped, and a payload of exactly the 6-byte prefix is
    // not taken.
    if (s.marker == 0xE1 && s.payload.size() > 6 &&
        std::memcmp(s.payload.data(), "Exif\0\0", 6) == 0) {
      return s.payload;
    }
  }
  return {};
}

// The ICC profile of a JPEG, read by libjpeg.
inline Bytes JpegIccProfile(const Bytes& jpeg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  // APP2 markers must be marked for saving before the header is read; otherwise libjpeg discards
  // them and no profile can be assembled.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  JOCTET* data = nullptr;
  unsigned int size = 0;
  Bytes profile;
  // libjpeg allocates the profile it returns; std::free accepts null, so it runs whether or not a
  // profile was found, and an empty result means none.
  if (jpeg_read_icc_profile(&cinfo, &data, &size)) profile.assign(data, data + size);
  std::free(data);
  jpeg_destroy_decompress(&cinfo);
  return profile;
}

// ---- PNG

struct PngFixture {
  uint32_t width = 0;
  uint32_t height = 0;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  std::vector<Bytes> rows;  // packed samples as stored, 16-bit big-endian
  std::vector<png_color> palette;
  Bytes paletteAlpha;      // tRNS of a palette image
  bool colourKey = false;  // tRNS of a grey or RGB image
  png_color_16 key{};
  bool interlaced = false;
  Bytes exif;  // eXIf body, without "Exif\0\0"
  Bytes icc;
};

// Writes the fixture with libpng. On a file that cannot be opened, ASSERT_NE returns from this
// function only, and the test goes on without the file.
inline void WritePngFile(const std::string& path, const PngFixture& f) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colourType,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // PLTE and each tRNS form are set only when given; palette alpha and a colour key are separate
  // calls for the same chunk.
  if (!f.palette.empty()) {
    png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
  }
  if (!f.paletteAlpha.empty()) {
    png_set_tRNS(png, info, f.paletteAlpha.data(), static_cast<int>(f.paletteAlpha.size()),
                 nullptr);
  }
  if (f.colourKey) {
    png_color_16 key = f.key;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  if (!f.icc.empty()) {
    // The profile is stored under the name "test" with compression type 0, the only one PNG
    // defines.
    png_set_iCCP(png, info, "test", 0, f.icc.data(), static_cast<png_uint_32>(f.icc.size()));
  }
  if (!f.exif.empty()) {
    // const_cast because libpng takes a non-const pointer; the body is stored without the
    // "Exif\0\0" prefix.
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(f.exif.size()),
                   const_cast<png_bytep>(f.exif.data()));
  }
  png_write_info(png, info);
  // Returns 7 for Adam7 and 1 otherwise; on each pass every full row is passed again, and libpng
  // picks out that pass's pixels.
  int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (const Bytes& row : f.rows) png_write_row(png, row.data());
  }
  // Writes any chunks still pending and then IEND.
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

struct PngChunk {
  std::string type;
  Bytes data;
};

// Every complete chunk after the 8-byte signature, in file order; a chunk that runs past the end
// stops the walk, and CRCs are not checked.
inline std::vector<PngChunk> PngChunks(const Bytes& png) {
  std::vector<PngChunk> chunks;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    size_t length =
        (size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (at + 12 + length > png.size()) break;
    chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                      Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

// First chunk of that type, or null; the pointer points into `chunks`.
inline const PngChunk* FindChunk(const std::vector<PngChunk>& chunks, const std::string& type) {
  for (const auto& c : chunks) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

// ---- TIFF

struct TiffPage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bitsPerSample = 8;
  uint16_t samplesPerPixel = 3;
  uint16_t photometric = PHOTOMETRIC_RGB;
  std::vector<uint16_t> extraSamples;
  uint16_t orientation = 0;  // 0: no tag
  uint32_t subfileType = 0;
  uint32_t tileSize = 0;  // 0: strips
  uint16_t compression = COMPRESSION_NONE;
  Bytes data;  // rows of contiguous samples, 16-bit ones in the machine's byte order
  Bytes icc;
};

// Writes each page as its own directory with libtiff, reading the data as rows of rowBytes bytes
// each.
inline void WriteTiffFile(const std::string& path, const std::vector<TiffPage>& pages) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  for (const TiffPage& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    // Optional tags are set only when their value is non-zero or non-empty.
    if (p.subfileType != 0) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, p.subfileType);
    if (p.orientation != 0) TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
    if (!p.extraSamples.empty()) {
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(p.extraSamples.size()),
                   p.extraSamples.data());
    }
    if (!p.icc.empty()) {
      TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(p.icc.size()), p.icc.data());
    }
    // Row size rounded up to whole bytes: 16 RGB pixels of 8 bits make 384 bits, which is 48
    // bytes.
    size_t rowBytes = (size_t{p.width} * p.samplesPerPixel * p.bitsPerSample + 7) / 8;
    if (p.tileSize != 0) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tileSize);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tileSize);
      size_t pixelBytes = size_t{p.samplesPerPixel} * p.bitsPerSample / 8;
      // TIFFTileSize depends on the tile and sample fields set above, so it must be called after
      // them.
      Bytes tile(static_cast<size_t>(TIFFTileSize(tif)));
      for (uint32_t ty = 0; ty < p.height; ty += p.tileSize) {
        for (uint32_t tx = 0; tx < p.width; tx += p.tileSize) {
          // Zeroing each tile leaves zeros wherever the tile runs past the right or bottom edge.
          std::fill(tile.begin(), tile.end(), 0);
          for (uint32_t y = ty; y < std::min(p.height, ty + p.tileSize); ++y) {
            for (uint32_t x = tx; x < std::min(p.width, tx + p.tileSize); ++x) {
              // Copies one pixel from its row in `data` to its place in the tile, whose rows are
              // tileSize pixels long; pixelBytes counts whole bytes only.
              std::memcpy(&tile[((y - ty) * p.tileSize + (x - tx)) * pixelBytes],
                          &p.data[y * rowBytes + x * pixelBytes], pixelBytes);
            }
          }
          TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
        }
      }
    } else {
      // Two rows per strip: a 16-row page gets 8 strips, the layout the damage tests rely on.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
      Bytes row(rowBytes);
      for (uint32_t y = 0; y < p.height; ++y) {
        // The row is copied into a scratch buffer because the page's data is const, while libtiff
        // takes a writable pointer.
        std::memcpy(row.data(), &p.data[y * rowBytes], rowBytes);
        TIFFWriteScanline(tif, row.data(), y, 0);
      }
    }
    // Ends the page, so that the next page starts a new directory.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// 16-bit samples in the machine's byte order, as libtiff takes them.
inline Bytes Samples16(const std::vector<uint16_t>& values) {
  // Two bytes per value in host order, so 0x0102 becomes the bytes 02 01 on a little-endian
  // machine.
  Bytes bytes(values.size() * 2);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

}  // namespace codec_test
