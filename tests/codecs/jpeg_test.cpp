// "Load - Load JPEG" and "Save - Save JPEG": colour spaces, the options of both sections, and
// files that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "tests/codecs/codec_test_support.h"
#include "tests/codecs/fixture_writers.h"

namespace codec_test {
namespace {

namespace fs = std::filesystem;
using ns_qorlib::qor_PixelBlue;
using ns_qorlib::qor_PixelGreen;
using ns_qorlib::qor_PixelRed;

constexpr char kJpeg[] = "jpegfx.so";
constexpr char kLoad[] = "Load - Load JPEG";
constexpr char kSave[] = "Save - Save JPEG";

Loaded LoadJpeg(const std::string& path, const std::string& options = "/nonexistent") {
  return LoadWith(kJpeg, kLoad, path, options);
}

// A smooth picture: JPEG keeps it within a few levels at high quality.
uint64_t Smooth(uint32_t x, uint32_t y) {
  return ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 3),
                                   static_cast<uint8_t>(200 - x - y));
}

// Noise: every option of the coder changes how it is stored.
uint64_t Noise(uint32_t x, uint32_t y) {
  uint32_t h = (x * 2654435761u) ^ (y * 40503u + 0x9E3779B9u);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8),
                                   static_cast<uint8_t>(h >> 16));
}

// ---- colour spaces

struct ColourSpaceCase {
  const char* name;
  J_COLOR_SPACE input;
  J_COLOR_SPACE stored;
  uint8_t samples[4];  // of every pixel
  uint8_t red, green, blue;
};

constexpr ColourSpaceCase kColourSpaces[] = {
    {"rgb", JCS_RGB, JCS_UNKNOWN, {200, 40, 90}, 200, 40, 90},
    {"grey", JCS_GRAYSCALE, JCS_UNKNOWN, {77}, 77, 77, 77},
    // Adobe CMYK stores the inks inverted: 255 is no ink. Full magenta and yellow: red.
    {"cmyk", JCS_CMYK, JCS_UNKNOWN, {255, 0, 0, 255}, 255, 0, 0},
    // The same inks with a quarter black: 255 * 191 / 255 per channel.
    {"cmyk_black", JCS_CMYK, JCS_UNKNOWN, {255, 255, 255, 191}, 191, 191, 191},
    {"ycck", JCS_CMYK, JCS_YCCK, {255, 0, 0, 255}, 255, 0, 0},
};

class JpegColourSpaceTest : public ::testing::TestWithParam<ColourSpaceCase> {};

TEST_P(JpegColourSpaceTest, LoadsAsRgb) {
  const ColourSpaceCase& c = GetParam();
  TempDir dir;
  JpegFixture fixture;
  fixture.input = c.input;
  fixture.stored = c.stored;
  size_t components = c.input == JCS_GRAYSCALE ? 1 : c.input == JCS_CMYK ? 4 : 3;
  fixture.samples = [&](uint32_t, uint32_t, uint8_t* s) { std::memcpy(s, c.samples, components); };
  WriteFile(dir.File("in.jpg"), WriteJpeg(fixture));

  Loaded loaded = LoadJpeg(dir.File("in.jpg"));
  ASSERT_EQ(loaded.result, kOk);
  ASSERT_EQ(loaded.image->Width(), fixture.width);
  ASSERT_EQ(loaded.image->Height(), fixture.height);
  uint64_t p = loaded.image->GetPixel(4, 8);
  EXPECT_NEAR(qor_PixelRed(p) >> 8, c.red, 2);
  EXPECT_NEAR(qor_PixelGreen(p) >> 8, c.green, 2);
  EXPECT_NEAR(qor_PixelBlue(p) >> 8, c.blue, 2);
  EXPECT_EQ(p & 0xFFFF, 0u) << "the fourth channel stays 0";
  EXPECT_EQ(qor_PixelRed(p) & 0xFF, 0) << "8-bit values are stored times 256";
}

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegColourSpaceTest, ::testing::ValuesIn(kColourSpaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegRoundTrip, HighQualityStaysClose) {
  TempDir dir;
  auto image = MakeImage(48, 40, Smooth);
  std::string options = WriteOptions(dir, "Save - JPEG", {{"Quality", "95"}});
  ASSERT_EQ(SaveWith(kJpeg, kSave, dir.File("out"), *image, options), kOk);
  Loaded loaded = LoadJpeg(dir.File("out.jpg"));
  ASSERT_EQ(loaded.result, kOk);
  ASSERT_EQ(loaded.image->Width(), 48u);
  ASSERT_EQ(loaded.image->Height(), 40u);
  EXPECT_LE(MaxDifference8(*image, *loaded.image), 4);
}

// ---- rows between libjpeg and the pictures

// libjpeg's own decoding of a file into RGB rows.
std::vector<uint8_t> DecodeRgb(const Bytes& file) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  std::vector<uint8_t> rgb(size_t{cinfo.output_width} * cinfo.output_height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row[] = {rgb.data() + size_t{cinfo.output_scanline} * cinfo.output_width * 3};
    jpeg_read_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return rgb;
}

// Rows pass between libjpeg and the pictures four pixels at a time and the rest one by one. At
// every width around those blocks a load gives exactly the pixels libjpeg decodes, and a save
// (in colour and in grey) writes the very bytes libjpeg writes from RGB rows.
TEST(JpegRows, EveryWidthLoadsAndSavesWhatLibjpegDoes) {
  for (uint32_t width : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 13u}) {
    SCOPED_TRACE("width " + std::to_string(width));
    TempDir dir;
    JpegFixture fixture;
    fixture.width = width;
    fixture.height = 3;
    fixture.samples = [](uint32_t x, uint32_t y, uint8_t* s) {
      uint64_t p = Noise(x, y);
      s[0] = static_cast<uint8_t>(qor_PixelRed(p) >> 8);
      s[1] = static_cast<uint8_t>(qor_PixelGreen(p) >> 8);
      s[2] = static_cast<uint8_t>(qor_PixelBlue(p) >> 8);
    };
    Bytes file = WriteJpeg(fixture);
    WriteFile(dir.File("in.jpg"), file);
    Loaded loaded = LoadJpeg(dir.File("in.jpg"));
    ASSERT_EQ(loaded.result, kOk);
    std::vector<uint8_t> rgb = DecodeRgb(file);
    for (uint32_t y = 0; y < fixture.height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* s = &rgb[(size_t{y} * width + x) * 3];
        ASSERT_EQ(loaded.image->GetPixel(y, x), ns_qorlib::qor_MakePixel8(s[0], s[1], s[2]))
            << x << "," << y;
      }
    }

    // The loaded picture saved again, against libjpeg fed its RGB rows.
    fixture.samples = [&](uint32_t x, uint32_t y, uint8_t* s) {
      std::memcpy(s, &rgb[(size_t{y} * width + x) * 3], 3);
    };
    fixture.quality = 50;
    for (bool grey : {false, true}) {
      fixture.stored = grey ? JCS_GRAYSCALE : JCS_UNKNOWN;
      std::string options = WriteOptions(dir, "Save - JPEG", {{"Grayscale", grey ? "1" : "0"}});
      ASSERT_EQ(SaveWith(kJpeg, kSave, dir.File("out"), *loaded.image, options), kOk);
      EXPECT_EQ(ReadFile(dir.File("out.jpg")), WriteJpeg(fixture)) << (grey ? "grey" : "colour");
    }
  }
}

// ---- "Load - JPEG"

TEST(JpegLoadOptions, DctMethodChangesTheDecodedPixels) {
  TempDir dir;
  auto image = MakeImage(64, 64, Noise);
  ASSERT_EQ(SaveWith(kJpeg, kSave, dir.File("noise"), *image), kOk);
  Loaded exact = LoadJpeg(dir.File("noise.jpg"));
  ASSERT_EQ(exact.result, kOk);
  for (const char* method : {"fast", "float"}) {
    std::string options = WriteOptions(dir, "Load - JPEG", {{"DCT", method}}, "load.ini");
    Loaded other = LoadJpeg(dir.File("noise.jpg"), options);
    ASSERT_EQ(other.result, kOk) << method;
    EXPECT_FALSE(SamePixels(*exact.image, *other.image)) << method;
    EXPECT_LE(MaxDifference8(*exact.image, *other.image), 16) << method;
  }
  // An unknown method is the default.
  std::string unknown = WriteOptions(dir, "Load - JPEG", {{"DCT", "wavelet"}}, "load.ini");
  EXPECT_TRUE(SamePixels(*exact.image, *LoadJpeg(dir.File("noise.jpg"), unknown).image));
}

// ---- "Save - JPEG"

struct SavedJpeg {
  Bytes bytes;
  std::vector<JpegSegment> segments;
};

// Saves the noise picture with one option set and the defaults otherwise.
SavedJpeg SaveNoise(const TempDir& dir, const std::string& key, const std::string& value,
                    uint32_t side = 64) {
  auto image = MakeImage(side, side, Noise);
  std::vector<std::pair<std::string, std::string>> keys;
  if (!key.empty()) keys.emplace_back(key, value);
  std::string options = WriteOptions(dir, "Save - JPEG", keys);
  std::string target = dir.File("saved-" + key);
  EXPECT_EQ(SaveWith(kJpeg, kSave, target, *image, options), kOk) << key;
  SavedJpeg saved;
  saved.bytes = ReadFile(target + ".jpg");
  saved.segments = JpegHeaderSegments(saved.bytes);
  return saved;
}

uint8_t FrameComponents(const SavedJpeg& saved) {
  for (uint8_t sof : {0xC0, 0xC1, 0xC2}) {
    if (const JpegSegment* s = FindSegment(saved.segments, sof)) return s->payload[5];
  }
  return 0;
}

struct SaveKeyCase {
  const char* key;
  const char* value;
  // What the option shows in the file, compared with the file written with the defaults.
  bool (*shows)(const SavedJpeg& withOption, const SavedJpeg& defaults);
};

const SaveKeyCase kSaveKeys[] = {
    {"Progressive", "1",
     [](const SavedJpeg& s, const SavedJpeg& d) {
       return FindSegment(s.segments, 0xC2) != nullptr && FindSegment(d.segments, 0xC2) == nullptr;
     }},
    {"Grayscale", "1",
     [](const SavedJpeg& s, const SavedJpeg& d) {
       return FrameComponents(s) == 1 && FrameComponents(d) == 3;
     }},
    {"Restart Rows", "2",
     [](const SavedJpeg& s, const SavedJpeg& d) {
       // 64 pixels with 2 x 2 subsampling are 4 MCUs per row: two rows restart every 8 MCUs.
       const JpegSegment* dri = FindSegment(s.segments, 0xDD);
       return dri != nullptr && ((dri->payload[0] << 8) | dri->payload[1]) == 8 &&
              FindSegment(d.segments, 0xDD) == nullptr;
     }},
    {"Quality", "95",
     [](const SavedJpeg& s, const SavedJpeg& d) { return s.bytes.size() > d.bytes.size(); }},
    {"Quality", "5",
     [](const SavedJpeg& s, const SavedJpeg& d) { return s.bytes.size() < d.bytes.size(); }},
    {"Optimized", "1",
     [](const SavedJpeg& s, const SavedJpeg& d) { return s.bytes.size() < d.bytes.size(); }},
    {"DCT", "float", [](const SavedJpeg& s, const SavedJpeg& d) { return s.bytes != d.bytes; }},
    {"DCT", "fast", [](const SavedJpeg& s, const SavedJpeg& d) { return s.bytes != d.bytes; }},
    {"Smooth Factor", "60",
     [](const SavedJpeg& s, const SavedJpeg& d) { return s.bytes.size() < d.bytes.size(); }},
};

class JpegSaveKeyTest : public ::testing::TestWithParam<SaveKeyCase> {};

TEST_P(JpegSaveKeyTest, OptionShowsInTheFile) {
  TempDir dir;
  SavedJpeg defaults = SaveNoise(dir, "", "");
  SavedJpeg withOption = SaveNoise(dir, GetParam().key, GetParam().value);
  ASSERT_FALSE(withOption.segments.empty());
  EXPECT_TRUE(GetParam().shows(withOption, defaults)) << GetParam().key << "=" << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegSaveKeyTest, ::testing::ValuesIn(kSaveKeys),
                         [](const auto& info) {
                           std::string name = std::string(info.param.key) + "_" + info.param.value;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(JpegSaveOptions, DefaultsWithoutAnOptionFileAreQualityFiftyBaseline) {
  TempDir dir;
  SavedJpeg fromFile = SaveNoise(dir, "Quality", "50");
  auto image = MakeImage(64, 64, Noise);
  ASSERT_EQ(SaveWith(kJpeg, kSave, dir.File("nofile"), *image, dir.File("missing.pbfex")), kOk);
  Bytes withoutFile = ReadFile(dir.File("nofile.jpg"));
  EXPECT_EQ(withoutFile, fromFile.bytes);
  EXPECT_NE(FindSegment(JpegHeaderSegments(withoutFile), 0xC0), nullptr);
}

TEST(JpegSaveOptions, OptimizedCodingKeepsThePixels) {
  TempDir dir;
  SaveNoise(dir, "", "");
  SaveNoise(dir, "Optimized", "1");
  Loaded plain = LoadJpeg(dir.File("saved-.jpg"));
  Loaded optimized = LoadJpeg(dir.File("saved-Optimized.jpg"));
  ASSERT_EQ(optimized.result, kOk);
  EXPECT_TRUE(SamePixels(*plain.image, *optimized.image));
}

TEST(JpegSaveOptions, MemoryLimitTooSmallFailsAndKeepsTheOldFile) {
  TempDir dir;
  // A progressive picture keeps all its coefficients in memory: 1024 x 1024 needs about 3 MB.
  auto image = MakeImage(1024, 1024, Smooth);
  WriteFile(dir.File("big.jpg"), Bytes{'o', 'l', 'd'});
  std::string tight = WriteOptions(dir, "Save - JPEG", {{"Progressive", "1"}, {"Memory", "1"}});
  EXPECT_EQ(SaveWith(kJpeg, kSave, dir.File("big.jpg"), *image, tight), kOutOfMemory);
  EXPECT_EQ(ReadFile(dir.File("big.jpg")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

  std::string ample = WriteOptions(dir, "Save - JPEG", {{"Progressive", "1"}, {"Memory", "64"}});
  EXPECT_EQ(SaveWith(kJpeg, kSave, dir.File("big.jpg"), *image, ample), kOk);
  EXPECT_NE(FindSegment(JpegHeaderSegments(ReadFile(dir.File("big.jpg"))), 0xC2), nullptr);
}

TEST(JpegSaveOptions, PictureWiderThanJpegAllowsIsRefused) {
  TempDir dir;
  auto image = MakeImage(70000, 1, Smooth);
  WriteFile(dir.File("wide.jpg"), Bytes{'o', 'l', 'd'});
  EXPECT_EQ(SaveWith(kJpeg, kSave, dir.File("wide.jpg"), *image), kTooLarge);
  EXPECT_EQ(ReadFile(dir.File("wide.jpg")), (Bytes{'o', 'l', 'd'}));
}

// ---- files to refuse

JpegFixture UniformFixture(uint32_t width, uint32_t height, bool progressive) {
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.progressive = progressive;
  fixture.samples = [](uint32_t x, uint32_t y, uint8_t* s) {
    s[0] = static_cast<uint8_t>(x);
    s[1] = static_cast<uint8_t>(y);
    s[2] = 90;
  };
  return fixture;
}

// The last scan of a progressive file repeated before EOI: every copy makes the decoder pass over
// the picture again, so a hostile file can hold thousands of them.
Bytes WithRepeatedLastScan(int copies) {
  Bytes jpeg = WriteJpeg(UniformFixture(64, 64, true));
  size_t lastScan = 0;
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) lastScan = i;
  }
  Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan), jpeg.end() - 2);
  Bytes repeated(jpeg.begin(), jpeg.end() - 2);
  for (int i = 0; i < copies; ++i) repeated.insert(repeated.end(), scan.begin(), scan.end());
  repeated.push_back(0xFF);
  repeated.push_back(0xD9);
  return repeated;
}

TEST(JpegHostileFiles, EndlessProgressiveScansAreRefused) {
  TempDir dir;
  struct Case {
    int copies;
    int32_t result;
  };
  // The simple progression has 10 scans of its own; the decoder stops after 500.
  for (Case c : {Case{100, kOk}, Case{1000, kCannotDecode}}) {
    WriteFile(dir.File("scans.jpg"), WithRepeatedLastScan(c.copies));
    Loaded loaded = LoadJpeg(dir.File("scans.jpg"));
    EXPECT_EQ(loaded.result, c.result) << c.copies;
    EXPECT_EQ(loaded.image->Width(), c.result == kOk ? 64u : 0u);
  }
}

// Rewrites the frame size in a JPEG's SOF segment.
Bytes WithFrameSize(Bytes jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

TEST(JpegHostileFiles, HeaderClaimingMoreThanTheFileHoldsIsRefused) {
  TempDir dir;
  // 60000 x 60000 is over the pixel limit; 9000 x 9000 is under it but far more than 1 KB of
  // data can describe.
  for (uint16_t side : {60000, 9000}) {
    WriteFile(dir.File("claim.jpg"),
              WithFrameSize(WriteJpeg(UniformFixture(16, 16, false)), side, side));
    Loaded loaded = LoadJpeg(dir.File("claim.jpg"));
    EXPECT_EQ(loaded.result, kTooLarge) << side;
    EXPECT_EQ(loaded.image->Width(), 0u);
  }
}

TEST(JpegHostileFiles, PixelLimitOfTheCoreApplies) {
  TempDir dir;
  WriteFile(dir.File("small.jpg"), WriteJpeg(UniformFixture(32, 32, false)));
  uint64_t limit = qor_Image::PixelLimit();
  qor_Image::SetPixelLimit(32 * 32 - 1);
  Loaded refused = LoadJpeg(dir.File("small.jpg"));
  qor_Image::SetPixelLimit(32 * 32);
  Loaded accepted = LoadJpeg(dir.File("small.jpg"));
  qor_Image::SetPixelLimit(limit);
  EXPECT_EQ(refused.result, kTooLarge);
  EXPECT_EQ(accepted.result, kOk);
}

TEST(JpegHostileFiles, TruncatedFileLoadsWhatItHoldsMarkedDamaged) {
  TempDir dir;
  Bytes jpeg = WriteJpeg(UniformFixture(64, 64, false));
  // The scan data starts some 600 bytes in; keep the first rows of blocks of it.
  jpeg.resize(jpeg.size() * 9 / 10);
  WriteFile(dir.File("cut.jpg"), jpeg);
  Loaded loaded = LoadJpeg(dir.File("cut.jpg"));
  EXPECT_EQ(loaded.result, kOk);
  EXPECT_EQ(loaded.image->Width(), 64u);
  EXPECT_EQ(DamagedMark(*loaded.image), "Premature end of JPEG file");
  // The top rows were in the file.
  EXPECT_NEAR(qor_PixelGreen(loaded.image->GetPixel(1, 3)) >> 8, 1, 3);
}

}  // namespace
}  // namespace codec_test
