// "Save - Save AVIF" and "Save - Save HEIC": pictures read back by Pixbrook's HEIF loader and by
// ImageMagick, every offered encoder layout, the refused ones, the options' effect in the file,
// metadata and orientation, and an older file kept when a save fails.
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/codecs/codec_test_support.h"
#include "tests/codecs/external_readers.h"

namespace codec_test {
namespace {

namespace fs = std::filesystem;
using Keys = std::vector<std::pair<std::string, std::string>>;

constexpr char kHeif[] = "heiffx.so";
constexpr char kLoad[] = "Load - Load HEIF";
constexpr int32_t kBadOption = 22;

struct Format {
  const char* name;
  const char* saver;
  const char* section;
  const char* extension;
  const char* deepBits;  // the deep bit depth offered
  const char* box;       // the codec configuration box
};

constexpr Format kAvif = {"avif", "Save - Save AVIF", "Save - AVIF", ".avif", "12", "av1C"};
constexpr Format kHeic = {"heic", "Save - Save HEIC", "Save - HEIC", ".heic", "10", "hvcC"};

// Saves as `name` with the keys (speed 9 unless given, to keep the tests quick); the result.
int32_t Save(const Format& format, const TempDir& dir, const std::string& name, qor_Image& image,
             Keys keys) {
  bool speedGiven = false;
  for (const auto& [key, value] : keys) speedGiven = speedGiven || key == "Speed";
  if (!speedGiven) keys.emplace_back("Speed", "9");
  std::string options = WriteOptions(dir, format.section, keys, name + ".ini");
  return SaveWith(kHeif, format.saver, dir.File(name), image, options);
}

Bytes SavedBytes(const Format& format, const TempDir& dir, const std::string& name,
                 qor_Image& image, const Keys& keys) {
  EXPECT_EQ(Save(format, dir, name, image, keys), kOk) << FailureReason(image);
  return ReadFile(dir.File(name + format.extension));
}

// Values that fill 16 bits smoothly, so that a deep file keeps what an 8-bit one loses.
uint64_t Smooth16(uint32_t x, uint32_t y) {
  return ns_qorlib::qor_MakePixel(static_cast<uint16_t>(x * 700 + y * 13),
                                  static_cast<uint16_t>(y * 900 + 77),
                                  static_cast<uint16_t>(30000 + x * 101 - y * 51));
}

// Largest difference of a full 16-bit channel.
int MaxDifference16(const qor_Image& a, const qor_Image& b) {
  int worst = 0;
  for (uint32_t y = 0; y < a.Height(); ++y) {
    for (uint32_t x = 0; x < a.Width(); ++x) {
      for (int shift : {48, 32, 16}) {
        int d = static_cast<int>((a.GetPixel(y, x) >> shift) & 0xFFFF) -
                static_cast<int>((b.GetPixel(y, x) >> shift) & 0xFFFF);
        worst = std::max(worst, d < 0 ? -d : d);
      }
    }
  }
  return worst;
}

// ---- round trips

struct RoundTrip {
  const char* name;
  Format format;
  Keys keys;
  int tolerance8;  // Pixbrook's loader
  int toleranceImageMagick;
};

const RoundTrip kRoundTrips[] = {
    {"avif_default", kAvif, {}, 24, 24},
    {"avif_quality_90_444", kAvif, {{"Quality", "90"}, {"Chroma", "444"}}, 8, 8},
    // Lossless codes R, G and B themselves; ImageMagick 6.9 still takes the planes through a
    // colour conversion of its own, off by a few steps.
    {"avif_lossless", kAvif, {{"Lossless", "1"}}, 0, 4},
    {"heic_default", kHeic, {}, 24, 24},
    {"heic_quality_90_444", kHeic, {{"Quality", "90"}, {"Chroma", "444"}}, 8, 8},
    {"heic_lossless", kHeic, {{"Lossless", "1"}}, 0, 4},
};

class HeifRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(HeifRoundTripTest, PixelsWithinTheCodecsLoss) {
  const RoundTrip& c = GetParam();
  TempDir dir;
  auto picture = MakeImage(64, 48, Smooth8);
  ASSERT_EQ(Save(c.format, dir, "out", *picture, c.keys), kOk) << FailureReason(*picture);
  std::string written = dir.File(std::string("out") + c.format.extension);
  EXPECT_EQ(picture->GetInfoText(ns_qorlib::qor_InfoWrittenPath), written);

  Loaded ours = LoadWith(kHeif, kLoad, written);
  ASSERT_EQ(ours.result, kOk) << FailureReason(*ours.image);
  ASSERT_EQ(ours.image->Width(), 64u);
  ASSERT_EQ(ours.image->Height(), 48u);
  EXPECT_LE(MaxDifference8(*picture, *ours.image), c.tolerance8);

  auto theirs = ReadWithImageMagick(written);
  ASSERT_NE(theirs, nullptr) << "ImageMagick could not read " << written;
  ASSERT_EQ(theirs->Width(), 64u);
  EXPECT_LE(MaxDifference8(*picture, *theirs), c.toleranceImageMagick);
}

INSTANTIATE_TEST_SUITE_P(Heif, HeifRoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- every layout offered encodes, and keeps the precision it promises

struct Layout {
  Format format;
  const char* bits;
  const char* chroma;
  bool lossless;
};

std::vector<Layout> OfferedLayouts() {
  std::vector<Layout> layouts;
  for (const Format& format : {kAvif, kHeic}) {
    for (const char* bits : {"8", format.deepBits}) {
      for (const char* chroma : {"420", "444"}) {
        for (bool lossless : {false, true}) layouts.push_back({format, bits, chroma, lossless});
      }
    }
  }
  return layouts;
}

class HeifLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(HeifLayoutTest, EncodesAndReadsBackWithItsBitDepth) {
  const Layout& c = GetParam();
  TempDir dir;
  auto picture = MakeImage(32, 24, Smooth16);
  ASSERT_EQ(Save(c.format, dir, "out", *picture,
                 {{"Bit Depth", c.bits}, {"Chroma", c.chroma}, {"Lossless", c.lossless ? "1" : "0"}}),
            kOk)
      << FailureReason(*picture);
  Bytes file = ReadFile(dir.File(std::string("out") + c.format.extension));
  heif_context* context = heif_context_alloc();
  ASSERT_EQ(heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code,
            heif_error_Ok);
  heif_image_handle* handle = nullptr;
  ASSERT_EQ(heif_context_get_primary_image_handle(context, &handle).code, heif_error_Ok);
  EXPECT_EQ(heif_image_handle_get_luma_bits_per_pixel(handle), std::stoi(c.bits));
  heif_image_handle_release(handle);
  heif_context_free(context);

  Loaded loaded = LoadWith(kHeif, kLoad, dir.File(std::string("out") + c.format.extension));
  ASSERT_EQ(loaded.result, kOk) << FailureReason(*loaded.image);
  if (c.lossless) {
    // Exact to the file's precision: dropping the low bits loses less than the step of the last
    // bit kept (in 16-bit units), and the loader's widening adds less than one more.
    int step = 1 << (16 - std::stoi(c.bits));
    EXPECT_LT(MaxDifference16(*picture, *loaded.image), 2 * step);
  } else {
    EXPECT_LE(MaxDifference8(*picture, *loaded.image), 24);
  }
}

INSTANTIATE_TEST_SUITE_P(Heif, HeifLayoutTest, ::testing::ValuesIn(OfferedLayouts()),
                         [](const auto& info) {
                           const Layout& c = info.param;
                           return std::string(c.format.name) + "_" + c.bits + "bit_" + c.chroma +
                                  (c.lossless ? "_lossless" : "_lossy");
                         });

// ---- refused settings: the layouts an encoder aborts on never reach it

struct Refusal {
  const char* name;
  Format format;
  const char* key;
  const char* value;
  const char* reason;
};

const Refusal kRefusals[] = {
    {"avif_10_bit", kAvif, "Bit Depth", "10", "Bit Depth 10 is not one of 8, 12"},
    {"heic_12_bit", kHeic, "Bit Depth", "12", "Bit Depth 12 is not one of 8, 10"},
    {"avif_422", kAvif, "Chroma", "422", "Chroma 422 is not one of 420, 444"},
    {"heic_422", kHeic, "Chroma", "422", "Chroma 422 is not one of 420, 444"},
};

class HeifRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(HeifRefusalTest, FailsNamingTheKeyAndKeepsTheOldFile) {
  const Refusal& c = GetParam();
  TempDir dir;
  std::string target = dir.File(std::string("photo") + c.format.extension);
  WriteFile(target, Bytes{'o', 'l', 'd'});
  auto picture = MakeImage(16, 16, Smooth16);
  EXPECT_EQ(Save(c.format, dir, "photo", *picture, {{c.key, c.value}}), kBadOption);
  EXPECT_EQ(FailureReason(*picture), c.reason);
  EXPECT_EQ(ReadFile(target), (Bytes{'o', 'l', 'd'}));
  // The old file and the option file, nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(Heif, HeifRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- options in the file

uint64_t Noise(uint32_t x, uint32_t y) {
  uint32_t v = (x * 73856093u) ^ (y * 19349663u);
  v ^= v >> 13;
  v *= 0x5BD1E995u;
  v ^= v >> 15;
  return ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                   static_cast<uint8_t>(v >> 8));
}

// The chroma layout in the codec configuration box: 420 or 444, 0 when none is found.
int ChromaOf(const Bytes& file, const char* box) {
  std::string text(file.begin(), file.end());
  size_t at = text.find(box);
  if (at == std::string::npos || at + 4 + 17 > file.size()) return 0;
  const uint8_t* payload = file.data() + at + 4;
  if (std::string(box) == "av1C") {
    // Byte 2: ... chroma_subsampling_x, chroma_subsampling_y, chroma_sample_position (2 bits).
    bool halved = ((payload[2] >> 3) & 1) != 0 && ((payload[2] >> 2) & 1) != 0;
    return halved ? 420 : 444;
  }
  // hvcC: chroma_format_idc in the low two bits of byte 16, 1 for 4:2:0 and 3 for 4:4:4.
  int idc = payload[16] & 3;
  return idc == 1 ? 420 : idc == 3 ? 444 : 0;
}

class HeifOptionTest : public ::testing::TestWithParam<Format> {};

TEST_P(HeifOptionTest, EveryOptionShowsInTheFile) {
  const Format& format = GetParam();
  TempDir dir;
  auto picture = MakeImage(64, 64, Noise);
  Bytes defaults = SavedBytes(format, dir, "defaults", *picture, {});
  Bytes low = SavedBytes(format, dir, "low", *picture, {{"Quality", "10"}});
  Bytes high = SavedBytes(format, dir, "high", *picture, {{"Quality", "95"}});
  Bytes lossless = SavedBytes(format, dir, "lossless", *picture, {{"Lossless", "1"}});
  Bytes slower = SavedBytes(format, dir, "slower", *picture, {{"Speed", "5"}});
  Bytes full = SavedBytes(format, dir, "full", *picture, {{"Chroma", "444"}});
  EXPECT_LT(low.size(), defaults.size());
  EXPECT_GT(high.size(), defaults.size());
  EXPECT_GT(lossless.size(), high.size());
  EXPECT_NE(slower, defaults);
  EXPECT_EQ(ChromaOf(defaults, format.box), 420);
  EXPECT_EQ(ChromaOf(full, format.box), 444);
  // A quality past the top is the top.
  EXPECT_EQ(SavedBytes(format, dir, "over", *picture, {{"Quality", "900"}}),
            SavedBytes(format, dir, "top", *picture, {{"Quality", "100"}}));
}

INSTANTIATE_TEST_SUITE_P(Heif, HeifOptionTest, ::testing::Values(kAvif, kHeic),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- metadata and orientation

class HeifMetadataTest : public ::testing::TestWithParam<Format> {};

TEST_P(HeifMetadataTest, ExifAndProfileAreCarriedWithOrientationOneAfterARotation) {
  const Format& format = GetParam();
  TempDir dir;
  auto picture = MakeImage(8, 4, Smooth8);
  Bytes exif = MakeExif(6);
  Bytes icc = MakeIccProfile("RGB ");
  picture->SetInfo(pxb::plugin::kInfoExif, exif.data(), static_cast<uint32_t>(exif.size()));
  picture->SetInfo(pxb::plugin::kInfoIccProfile, icc.data(), static_cast<uint32_t>(icc.size()));
  uint32_t rotated = 9;
  picture->SetInfo(ns_qorlib::qor_InfoOrientation, &rotated, 4);
  ASSERT_EQ(Save(format, dir, "meta", *picture, {}), kOk) << FailureReason(*picture);

  Loaded loaded = LoadWith(kHeif, kLoad, dir.File(std::string("meta") + format.extension));
  ASSERT_EQ(loaded.result, kOk);
  EXPECT_EQ(loaded.image->Width(), 8u);
  ExifFacts facts = ReadExif(ItemBytes(*loaded.image, pxb::plugin::kInfoExif));
  EXPECT_TRUE(facts.valid);
  EXPECT_EQ(facts.orientation, 1);
  EXPECT_EQ(facts.make, "Pixbrook Camera");
  EXPECT_EQ(facts.dateTimeOriginal, "2021:05:06 07:08:09");
  EXPECT_EQ(facts.gpsLatitudeRef, "N");
  EXPECT_EQ(ItemBytes(*loaded.image, pxb::plugin::kInfoIccProfile), icc);
  // The image's own block is left as it was.
  EXPECT_EQ(ItemBytes(*picture, pxb::plugin::kInfoExif), exif);
}

TEST_P(HeifMetadataTest, UnturnedPictureIsTurnedByTheFileNotTwiceByItsExif) {
  const Format& format = GetParam();
  TempDir dir;
  // Loaded with orientation 6 and not rotated: the file records the quarter turn.
  auto picture = MakeImage(8, 4, Smooth8);
  Bytes exif = MakeExif(6);
  picture->SetInfo(pxb::plugin::kInfoExif, exif.data(), static_cast<uint32_t>(exif.size()));
  uint32_t orientation = 6;
  picture->SetInfo(ns_qorlib::qor_InfoOrientation, &orientation, 4);
  ASSERT_EQ(Save(format, dir, "turn", *picture, {{"Lossless", "1"}}), kOk);

  Loaded loaded = LoadWith(kHeif, kLoad, dir.File(std::string("turn") + format.extension));
  ASSERT_EQ(loaded.result, kOk);
  ASSERT_EQ(loaded.image->Width(), 4u);
  ASSERT_EQ(loaded.image->Height(), 8u);
  // A quarter turn clockwise: the left column, read upwards, becomes the top row.
  EXPECT_EQ(loaded.image->GetPixel(0, 0) >> 16, picture->GetPixel(3, 0) >> 16);
  EXPECT_EQ(ReadExif(ItemBytes(*loaded.image, pxb::plugin::kInfoExif)).orientation, 1);
}

INSTANTIATE_TEST_SUITE_P(Heif, HeifMetadataTest, ::testing::Values(kAvif, kHeic),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- an encoder that aborts ends its own program, not the converter

// A copy of the plugin beside a stand-in encoding program that aborts as libaom does on input it
// cannot handle.
TEST(HeifEncoderAbort, FailsThePictureKeepsTheOlderFileAndTheProcessGoesOn) {
  TempDir dir;
  fs::create_directory(dir.File("plugins"));
  fs::copy_file(PluginPath(kHeif), dir.File("plugins/heiffx.so"));
  WriteFile(dir.File("plugins/pxb-heifencode"), [] {
    std::string script = "#!/bin/sh\ncat > /dev/null\nkill -ABRT $$\n";
    return Bytes(script.begin(), script.end());
  }());
  fs::permissions(dir.File("plugins/pxb-heifencode"), fs::perms::owner_all);
  StandardFunctionDLL::StdFuncDLL copy;
  ASSERT_TRUE(copy.Load(dir.File("plugins/heiffx.so").c_str()));
  fs::create_directory(dir.File("out"));
  WriteFile(dir.File("out/photo.avif"), Bytes{'o', 'l', 'd'});
  auto picture = MakeImage(16, 16, Smooth8);
  pxb::plugin::CallOutcome outcome = pxb::plugin::CallSave(
      copy.FindFunction("Save - Save AVIF"), dir.File("out/photo").c_str(), picture.get(),
      "/nonexistent/options.ini");
  EXPECT_FALSE(outcome.threw);
  EXPECT_EQ(outcome.result, kCannotWrite);
  EXPECT_EQ(FailureReason(*picture), "the HEIF encoder crashed (signal 6)");
  EXPECT_EQ(ReadFile(dir.File("out/photo.avif")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("out")), fs::directory_iterator()), 1);
}

// ---- a failing write keeps the older file, for every saver of this kind

struct Saver {
  const char* library;
  const char* function;
  const char* extension;
};

constexpr Saver kNewSavers[] = {
    {"webpfx.so", "Save - Save WebP", ".webp"},
    {"heiffx.so", "Save - Save AVIF", ".avif"},
    {"heiffx.so", "Save - Save HEIC", ".heic"},
};

class OlderFileTest : public ::testing::TestWithParam<Saver> {};

// The file-size limit of a child process stands in for a full disk: the write of the new file
// fails after its first 4 KiB.
TEST_P(OlderFileTest, FailedWriteKeepsTheOlderFileAndLeavesNoTemporary) {
  const Saver& saver = GetParam();
  TempDir dir;
  std::string target = dir.File(std::string("photo") + saver.extension);
  WriteFile(target, Bytes{'o', 'l', 'd'});
  std::string options = dir.File("lossless.ini");
  // Lossless noise is far larger than the limit in every format.
  WriteFile(options, [] {
    std::string text =
        "[Save - WebP]\r\nLossless=1\r\n[Save - AVIF]\r\nLossless=1\r\nSpeed=9\r\n"
        "[Save - HEIC]\r\nLossless=1\r\nSpeed=9\r\n";
    return Bytes(text.begin(), text.end());
  }());
  Library(saver.library);  // loaded before the limit, as the host has it
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    std::string text = "skip";
    if (setrlimit(RLIMIT_FSIZE, &limit) == 0) {
      auto picture = MakeImage(128, 128, Noise);
      int32_t result = SaveWith(saver.library, saver.function, dir.File("photo"), *picture, options);
      text = std::to_string(result) + "\n" + FailureReason(*picture);
    }
    ssize_t ignored = write(pipeFds[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(pipeFds[1]);
  std::string text;
  char buffer[1024];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save ended the process";
  if (text == "skip") GTEST_SKIP() << "no file-size limit";
  EXPECT_EQ(text.substr(0, text.find('\n')), std::to_string(kCannotWrite)) << text;
  EXPECT_NE(text.find(std::strerror(EFBIG)), std::string::npos) << text;
  EXPECT_EQ(ReadFile(target), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(Savers, OlderFileTest, ::testing::ValuesIn(kNewSavers),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

}  // namespace
}  // namespace codec_test
