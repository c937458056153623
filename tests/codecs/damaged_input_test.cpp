// Damaged and incomplete files through the loaders: what each keeps, what it marks as damaged and
// what it refuses, always with a reason. The files are written here and then cut or altered.
#include <gtest/gtest.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/codecs/codec_test_support.h"
#include "tests/codecs/fixture_writers.h"

namespace codec_test {
namespace {

using ns_qorlib::qor_MakePixel;
using ns_qorlib::qor_MakePixel8;

// What a loader is expected to make of a file.
enum class Outcome {
  kClean,    // result 0, no damaged mark
  kDamaged,  // result 0 with a damaged mark
  kFailed,   // a failure code, a reason and no picture
  // Either of the two outcomes above is accepted; ExpectOutcome then checks whichever one the
  // loader actually gave.
  kDamagedOrFailed,
};

// Readable name of an outcome, used in the failure trace; the final return is reached only for a
// value outside the four enumerators.
const char* Name(Outcome outcome) {
  switch (outcome) {
    case Outcome::kClean:
      return "clean";
    case Outcome::kDamaged:
      return "damaged";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kDamagedOrFailed:
      return "damaged or failed";
  }
  return "?";
}

// Checks the outcome and that the text it carries (mark or reason) contains `text`.
void ExpectOutcome(const Loaded& loaded, Outcome expected, const std::string& text) {
  // The image is read in both branches, so `loaded.image` must be non-null even when loading
  // failed.
  const qor_Image& image = *loaded.image;
  std::string mark = DamagedMark(image), reason = FailureReason(image);
  // Any result other than kOk counts as a failure; the scoped trace prints the result, mark and
  // reason with every failed expectation in this call.
  bool failed = loaded.result != kOk;
  SCOPED_TRACE(std::string("expected ") + Name(expected) + "; result " +
               std::to_string(loaded.result) + ", mark \"" + mark + "\", reason \"" + reason +
               "\"");
  // A failure must carry a reason, no mark, no pixels and no frames. An empty `text` always passes
  // the find check, because find of an empty string returns 0.
  if (failed) {
    EXPECT_TRUE(expected == Outcome::kFailed || expected == Outcome::kDamagedOrFailed);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(mark, "");
    EXPECT_EQ(image.Width() * image.Height(), 0u);
    EXPECT_EQ(image.FrameCount(), 0u);
    EXPECT_NE(reason.find(text), std::string::npos);
    return;
  }
  // A success has no reason and a non-empty picture; for kDamaged or kDamagedOrFailed a mark must
  // then be present, so a clean load does not satisfy those cases.
  EXPECT_EQ(reason, "");
  EXPECT_NE(image.Width() * image.Height(), 0u);
  if (expected == Outcome::kClean) {
    EXPECT_EQ(mark, "");
  } else {
    EXPECT_TRUE(expected == Outcome::kDamaged || expected == Outcome::kDamagedOrFailed);
    EXPECT_FALSE(mark.empty());
    EXPECT_NE(mark.find(text), std::string::npos);
  }
}

// Rows [first, last) of two pictures of equal width are the same.
bool SameRows(const qor_Image& a, const qor_Image& b, uint32_t first, uint32_t last) {
  // Returns false rather than reading out of range when widths differ or either picture is shorter
  // than `last`. Only the bits above the lowest 16 of each pixel value are compared, and GetPixel
  // takes the row first.
  if (a.Width() != b.Width() || a.Height() < last || b.Height() < last) return false;
  for (uint32_t y = first; y < last; ++y) {
    for (uint32_t x = 0; x < a.Width(); ++x) {
      if ((a.GetPixel(y, x) >> 16) != (b.GetPixel(y, x) >> 16)) return false;
    }
  }
  return true;
}

// Offset of the first match at or after `from`, or bytes.size() when there is none; `from` must
// not exceed bytes.size().
size_t Find(const Bytes& bytes, std::initializer_list<uint8_t> pattern, size_t from = 0) {
  auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                        pattern.begin(), pattern.end());
  return static_cast<size_t>(at - bytes.begin());
}

// The first `size` bytes; `size` must not exceed bytes.size().
Bytes Head(const Bytes& bytes, size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// Copy of `bytes` with `insert` placed before offset `at`; at == bytes.size() appends.
Bytes Inserted(Bytes bytes, size_t at, const Bytes& insert) {
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), insert.begin(), insert.end());
  return bytes;
}

// ---- JPEG

constexpr char kJpeg[] = "jpegfx.so";

// 64 by 64 RGB where red rises by 4 per column and green by 4 per row; blue is x*y kept to its low
// 8 bits, so x=20, y=20 gives 400 mod 256 = 144.
Bytes GradientJpeg(bool progressive) {
  JpegFixture fixture;
  fixture.width = 64;
  fixture.height = 64;
  fixture.progressive = progressive;
  fixture.samples = [](uint32_t x, uint32_t y, uint8_t* s) {
    s[0] = static_cast<uint8_t>(x * 4);
    s[1] = static_cast<uint8_t>(y * 4);
    s[2] = static_cast<uint8_t>(x * y);
  };
  return WriteJpeg(fixture);
}

struct JpegCase {
  const char* name;
  bool progressive;
  // Builds the damaged file from the complete one; the captureless lambdas in the table convert to
  // this function pointer.
  Bytes (*damage)(const Bytes& jpeg);
  Outcome outcome;
  const char* text;  // libjpeg's words in the mark or reason
  uint32_t intactRows;  // rows that must equal the complete file's
};

const JpegCase kJpegCases[] = {
    {"complete", false, [](const Bytes& j) { return j; }, Outcome::kClean, "", 64},
    {"cut_in_half", false, [](const Bytes& j) { return Head(j, j.size() / 2); },
     Outcome::kDamaged, "Premature end of JPEG file", 8},
    // Only the end marker is missing: every row was decoded from real data.
    {"cut_right_before_end_marker", false, [](const Bytes& j) { return Head(j, j.size() - 2); },
     Outcome::kClean, "", 64},
    {"progressive_cut_right_before_end_marker", true,
     [](const Bytes& j) { return Head(j, j.size() - 2); }, Outcome::kClean, "", 64},
    // The file ends cleanly after a scan, but the refinement scans are missing.
    {"progressive_cut_between_scans", true,
     [](const Bytes& j) {
       // Each search starts one byte past the previous SOS marker, so after five rounds `scan` is
       // the offset of the fifth one and the cut keeps only the scans before it.
       size_t scan = 0;
       for (int i = 0; i < 5; ++i) scan = Find(j, {0xFF, 0xDA}, scan + 1);
       return Head(j, scan);
     },
     Outcome::kDamaged, "Premature end of JPEG file", 0},
    {"extraneous_bytes_before_scan", false,
     [](const Bytes& j) { return Inserted(j, Find(j, {0xFF, 0xDA}), {0x01, 0x02, 0x03}); },
     Outcome::kDamaged, "3 extraneous bytes", 64},
    // The data ends with the scan's header: libjpeg would show nothing but grey.
    {"nothing_after_scan_header", false,
     [](const Bytes& j) {
       size_t scan = Find(j, {0xFF, 0xDA});
       // The SOS length field counts itself but not the marker, so the cut falls right after the
       // scan header: a 3-component scan has length 12, and the file then ends at scan + 14.
       return Head(j, scan + 2 + ((j[scan + 2] << 8) | j[scan + 3]));
     },
     Outcome::kFailed, "Premature end of JPEG file", 0},
    {"cut_inside_the_header", false, [](const Bytes& j) { return Head(j, 100); },
     Outcome::kFailed, "", 0},
};

class JpegDamageTest : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegDamageTest, KeepsMarksOrRefuses) {
  const JpegCase& c = GetParam();
  TempDir dir;
  // The complete file serves both as the reference and as the source of the damage, so every case
  // is compared with the very encoder output it was cut from.
  Bytes complete = GradientJpeg(c.progressive);
  WriteFile(dir.File("complete.jpg"), complete);
  WriteFile(dir.File("damaged.jpg"), c.damage(complete));
  Loaded reference = LoadWith(kJpeg, "Load - Load JPEG", dir.File("complete.jpg"));
  // The reference must load; otherwise the row comparisons below would mean nothing.
  ASSERT_EQ(reference.result, kOk);
  Loaded loaded = LoadWith(kJpeg, "Load - Load JPEG", dir.File("damaged.jpg"));
  ExpectOutcome(loaded, c.outcome, c.text);
  // Only successful loads have rows to compare; kClean cases name 64 intact rows, so their whole
  // picture must match.
  if (loaded.result == kOk) {
    EXPECT_TRUE(SameRows(*loaded.image, *reference.image, 0, c.intactRows));
  }
  // In kJpegCases only cut_in_half meets all three conditions, and its last eight rows must differ
  // from the reference.
  if (c.outcome == Outcome::kDamaged && !c.progressive && c.intactRows < 64) {
    // libjpeg filled the rows it had no data for.
    EXPECT_FALSE(SameRows(*loaded.image, *reference.image, 56, 64));
  }
}

// The case name becomes the test-name suffix, so names must be unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Damage, JpegDamageTest, ::testing::ValuesIn(kJpegCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- PNG

constexpr char kPng[] = "pngfx.so";

// Writes a 32 by 64 RGB picture to gradient.png in `dir` and returns its bytes; the test later
// loads that same file as its reference.
Bytes GradientPng(const TempDir& dir, bool interlaced) {
  PngFixture fixture;
  fixture.width = 32;
  fixture.height = 64;
  fixture.interlaced = interlaced;
  for (uint32_t y = 0; y < fixture.height; ++y) {
    Bytes row;
    for (uint32_t x = 0; x < fixture.width; ++x) {
      // Noise that no filter predicts, so that the compressed rows spread over the file.
      uint32_t noise = x * 7919u + y * 104729u;
      // Xorshift steps followed by a multiply mix the coordinates; only the top byte of the result
      // becomes blue.
      noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
      noise *= 2654435761u;
      // Each row holds 32 pixels of 3 bytes, 96 in all; red (x*8) reaches 248 and green (y*4)
      // reaches 252, so neither wraps.
      row.insert(row.end(), {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 4),
                             static_cast<uint8_t>(noise >> 24)});
    }
    fixture.rows.push_back(row);
  }
  WritePngFile(dir.File("gradient.png"), fixture);
  return ReadFile(dir.File("gradient.png"));
}

// Offset of the first byte of the named chunk (its length field).
size_t ChunkAt(const Bytes& png, const char* type) {
  // Starts past the 8-byte signature and stops once fewer than 8 bytes remain for a length and
  // type, returning png.size() when the type is never found.
  size_t at = 8;
  while (at + 8 <= png.size()) {
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    size_t length =
        (size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    // The length, type and CRC fields take 12 bytes around the data.
    at += 12 + length;
  }
  return png.size();
}

// Encodes a complete chunk: a big-endian length of the data alone, the type, the data, then a
// CRC-32 computed over type and data.
Bytes Chunk(const char* type, const Bytes& data) {
  Bytes chunk;
  for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(data.size() >> (24 - 8 * i)));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The CRC starts 4 bytes in, past the length field, and covers the type and the data.
  uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
  for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
  return chunk;
}

struct PngCase {
  const char* name;
  bool interlaced;
  Bytes (*damage)(const Bytes& png);
  Outcome outcome;
  const char* text;
};

const PngCase kPngCases[] = {
    {"complete", false, [](const Bytes& p) { return p; }, Outcome::kClean, ""},
    {"image_data_cut_in_half", false,
     [](const Bytes& p) {
       size_t idat = ChunkAt(p, "IDAT");
       // Keeps the bytes up to halfway between the start of the first IDAT and the start of IEND.
       return Head(p, idat + (ChunkAt(p, "IEND") - idat) / 2);
     },
     Outcome::kDamaged, "truncated: "},
    {"cut_right_after_the_image_data_header", false,
     [](const Bytes& p) { return Head(p, ChunkAt(p, "IDAT") + 10); }, Outcome::kFailed, ""},
    {"without_iend", false, [](const Bytes& p) { return Head(p, ChunkAt(p, "IEND")); },
     Outcome::kClean, ""},
    {"unknown_critical_chunk_after_the_image_data", false,
     [](const Bytes& p) { return Inserted(p, ChunkAt(p, "IEND"), Chunk("QQQQ", {1, 2, 3})); },
     Outcome::kClean, ""},
    {"image_data_crc_wrong", false,
     [](const Bytes& p) {
       Bytes bad = p;
       // The byte just before IEND is the last CRC byte of the chunk ahead of it, which here is
       // the final IDAT; XOR with 0x55 changes that byte without touching the image data.
       bad[ChunkAt(p, "IEND") - 1] ^= 0x55;
       return bad;
     },
     Outcome::kDamagedOrFailed, "CRC error"},
    // Adam7 passes spread over the whole picture; a cut one is no picture.
    {"interlaced_image_data_cut_in_half", true,
     [](const Bytes& p) {
       size_t idat = ChunkAt(p, "IDAT");
       // The same halfway cut as the non-interlaced case, but here the kept data holds the early
       // Adam7 passes rather than the top rows.
       return Head(p, idat + (ChunkAt(p, "IEND") - idat) / 2);
     },
     Outcome::kDamagedOrFailed, ""},
    {"interlaced_without_iend", true, [](const Bytes& p) { return Head(p, ChunkAt(p, "IEND")); },
     Outcome::kClean, ""},
};

class PngDamageTest : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngDamageTest, KeepsMarksOrRefuses) {
  const PngCase& c = GetParam();
  TempDir dir;
  // GradientPng writes gradient.png itself; only damaged.png is written here, and the reference
  // below reads gradient.png.
  Bytes complete = GradientPng(dir, c.interlaced);
  WriteFile(dir.File("damaged.png"), c.damage(complete));
  Loaded reference = LoadWith(kPng, "Load - Load PNG", dir.File("gradient.png"));
  ASSERT_EQ(reference.result, kOk);
  Loaded loaded = LoadWith(kPng, "Load - Load PNG", dir.File("damaged.png"));
  ExpectOutcome(loaded, c.outcome, c.text);
  // Failures have already been fully checked by ExpectOutcome.
  if (loaded.result != kOk) return;
  std::string mark = DamagedMark(*loaded.image);
  // Only kClean cases get here, since ExpectOutcome demands a mark for every other success; such a
  // load must equal the reference pixel for pixel.
  if (mark.empty()) {
    EXPECT_TRUE(SamePixels(*loaded.image, *reference.image));
    return;
  }
  // "truncated: N of 64 rows read": those rows are the file's, the others white.
  unsigned rows = 0, total = 0;
  // Only a mark in exactly this form gets the row checks; any other mark is checked by
  // ExpectOutcome alone.
  if (std::sscanf(mark.c_str(), "truncated: %u of %u rows read", &rows, &total) == 2) {
    EXPECT_EQ(total, 64u);
    EXPECT_GT(rows, 0u);
    EXPECT_LT(rows, 64u);
    EXPECT_TRUE(SameRows(*loaded.image, *reference.image, 0, rows));
    for (uint32_t y = rows; y < 64; ++y) {
      // Column 5 of each row after the ones read must be white in its bits above the lowest 16.
      EXPECT_EQ(loaded.image->GetPixel(y, 5) >> 16, qor_MakePixel8(255, 255, 255) >> 16) << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Damage, PngDamageTest, ::testing::ValuesIn(kPngCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- TIFF

constexpr char kTiff[] = "tifffx.so";

// Aims the named strips of a little-endian TIFF's first directory past the end of the file.
Bytes WithStripsOutside(Bytes tiff, const std::vector<uint32_t>& strips) {
  // Little-endian readers over `tiff`; they capture it by reference, so they see the writes made
  // below.
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(tiff[at] | (tiff[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
  // Offset of the first directory, stored at byte 4 after the byte-order mark and the magic
  // number.
  uint32_t ifd = u32(4);
  // The directory begins with a 2-byte entry count, followed by 12-byte entries holding tag, type,
  // count, and a value or an offset.
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != TIFFTAG_STRIPOFFSETS) continue;
    uint32_t count = u32(entry + 4);
    // A single offset sits in the entry itself; several are stored at the offset the entry holds.
    // With 8 strips that array lies elsewhere and is written as 4-byte elements.
    size_t offsets = count == 1 ? entry + 8 : u32(entry + 8);
    for (uint32_t strip : strips) {
      // Strip numbers at or past the count are ignored.
      if (strip >= count) continue;
      // Points 1000 bytes beyond the end of the file.
      uint32_t outside = static_cast<uint32_t>(tiff.size()) + 1000;
      for (int k = 0; k < 4; ++k) {
        // Writes the new offset little-endian, with byte k holding bits 8k to 8k+7.
        tiff[offsets + 4 * strip + k] = static_cast<uint8_t>(outside >> (8 * k));
      }
    }
  }
  return tiff;
}

struct TiffCase {
  const char* name;
  uint16_t bitsPerSample;
  std::vector<uint32_t> lostStrips;  // of 8 strips of 2 rows
  Outcome outcome;
};

const TiffCase kTiffCases[] = {
    {"complete8", 8, {}, Outcome::kClean},
    {"one_strip_lost8", 8, {3}, Outcome::kDamaged},
    {"one_strip_lost16", 16, {3}, Outcome::kDamaged},
    {"every_strip_lost8", 8, {0, 1, 2, 3, 4, 5, 6, 7}, Outcome::kFailed},
    {"every_strip_lost16", 16, {0, 1, 2, 3, 4, 5, 6, 7}, Outcome::kFailed},
};

class TiffDamageTest : public ::testing::TestWithParam<TiffCase> {};

TEST_P(TiffDamageTest, KeepsTheReadableStrips) {
  const TiffCase& c = GetParam();
  TempDir dir;
  TiffPage page;
  page.width = 16;
  page.height = 16;
  page.bitsPerSample = c.bitsPerSample;
  std::vector<uint16_t> wide;
  // 768 samples (16 by 16 pixels by 3). i*97+1 is kept to 16 bits, and the 8-bit page keeps only
  // its low byte: i=3 gives 292, stored as 36.
  for (uint32_t i = 0; i < 16 * 16 * 3; ++i) wide.push_back(static_cast<uint16_t>(i * 97 + 1));
  if (c.bitsPerSample == 16) {
    page.data = Samples16(wide);
  } else {
    for (uint16_t v : wide) page.data.push_back(static_cast<uint8_t>(v));
  }
  // WriteTiffFile puts 2 rows in each strip, which gives the 8 strips that lostStrips numbers.
  WriteTiffFile(dir.File("complete.tif"), {page});
  WriteFile(dir.File("damaged.tif"),
            WithStripsOutside(ReadFile(dir.File("complete.tif")), c.lostStrips));
  Loaded reference = LoadWith(kTiff, "Load - Load TIFF", dir.File("complete.tif"));
  ASSERT_EQ(reference.result, kOk);
  Loaded loaded = LoadWith(kTiff, "Load - Load TIFF", dir.File("damaged.tif"));
  // libtiff's own words: it found the strip's data missing.
  ExpectOutcome(loaded, c.outcome, c.lostStrips.empty() ? "" : "strip");
  if (loaded.result != kOk) return;
  for (uint32_t strip = 0; strip < 8; ++strip) {
    bool lost = std::find(c.lostStrips.begin(), c.lostStrips.end(), strip) != c.lostStrips.end();
    // A lost strip is checked at one pixel, row strip*2+1 and column 7, for white at the page's
    // depth; a kept strip must match the reference in both of its rows.
    if (lost) {
      uint64_t white = c.bitsPerSample == 16 ? qor_MakePixel(0xFFFF, 0xFFFF, 0xFFFF)
                                             : qor_MakePixel8(255, 255, 255);
      EXPECT_EQ(loaded.image->GetPixel(strip * 2 + 1, 7) >> 16, white >> 16) << strip;
    } else {
      EXPECT_TRUE(SameRows(*loaded.image, *reference.image, strip * 2, strip * 2 + 2)) << strip;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Damage, TiffDamageTest, ::testing::ValuesIn(kTiffCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- WebP

TEST(WebpDamage, CutFilesFailWithAReasonOrKeepTheirRowsMarked) {
  const uint32_t width = 64, height = 64;
  Bytes rgb(size_t{width} * height * 3);
  // Bytes that change from one to the next, taken from a multiplicative hash of the index.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  // Encodes at a stride of width*3, with the lossy path at quality 90; libwebp allocates the
  // output, so it is copied out and then released with WebPFree.
  auto encode = [&](bool lossless) {
    uint8_t* output = nullptr;
    size_t size = lossless ? WebPEncodeLosslessRGB(rgb.data(), width, height, width * 3, &output)
                           : WebPEncodeRGB(rgb.data(), width, height, width * 3, 90, &output);
    Bytes bytes(output, output + size);
    WebPFree(output);
    return bytes;
  };
  TempDir dir;
  for (bool lossless : {false, true}) {
    Bytes complete = encode(lossless);
    // Each file is cut to half its size and to 20 bytes, which is the 12-byte RIFF header plus the
    // 8-byte header of the first chunk, with none of its data.
    for (size_t size : {complete.size() / 2, size_t{20}}) {
      SCOPED_TRACE((lossless ? "lossless cut at " : "lossy cut at ") + std::to_string(size));
      WriteFile(dir.File("cut.webp"), Head(complete, size));
      Loaded loaded = LoadWith("webpfx.so", "Load - Load WebP", dir.File("cut.webp"));
      // Either outcome is accepted, and with empty text any reason or mark will do; only the shape
      // that ExpectOutcome checks is required.
      ExpectOutcome(loaded, Outcome::kDamagedOrFailed, "");
    }
  }
}

}  // namespace
}  // namespace codec_test
