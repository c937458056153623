// "Save - Save WebP": pictures read back by Pixbrook's loader and by dwebp, the effect of every
// option in the file, and the EXIF block and ICC profile carried in their chunks.
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <string>
#include <vector>

#include "tests/codecs/codec_test_support.h"
#include "tests/codecs/external_readers.h"

namespace codec_test {
namespace {

// These are the plugin, its save and load entries, and the option section the save reads.
constexpr char kWebp[] = "webpfx.so";
constexpr char kSave[] = "Save - Save WebP";
constexpr char kLoad[] = "Load - Load WebP";
constexpr char kSection[] = "Save - WebP";

using Keys = std::vector<std::pair<std::string, std::string>>;

// Saves `image` as `name`.webp with the keys; the file's bytes, empty when the save failed.
Bytes Save(const TempDir& dir, const std::string& name, qor_Image& image, const Keys& keys) {
  // Each save gets its own ini file named after it, so several saves in one test keep separate
  // settings.
  std::string options = WriteOptions(dir, kSection, keys, name + ".ini");
  // The path has no extension and the saver is expected to add .webp. EXPECT rather than ASSERT
  // lets the function still return the bytes, empty on failure.
  EXPECT_EQ(SaveWith(kWebp, kSave, dir.File(name), image, options), kOk) << FailureReason(image);
  return ReadFile(dir.File(name + ".webp"));
}

struct RoundTrip {
  const char* name;
  Keys keys;
  int tolerance;  // largest difference of an 8-bit channel, for both readers
};

// The lossless cases must match exactly even at effort 0 and quality 0. The lossy tolerances must
// hold for both readers.
const RoundTrip kRoundTrips[] = {
    {"lossless_is_exact", {{"Lossless", "1"}}, 0},
    {"lossless_fastest_is_exact", {{"Lossless", "1"}, {"Effort", "0"}, {"Quality", "0"}}, 0},
    // Smooth gradients lose little even to the lossy coder's 4:2:0 colour.
    {"quality_95", {{"Quality", "95"}}, 12},
    {"default_quality", {}, 20},
};

class WebpRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(WebpRoundTripTest, PixelsWithinTheCodecsLoss) {
  TempDir dir;
  auto picture = MakeImage(64, 48, Smooth8);
  ASSERT_FALSE(Save(dir, "out", *picture, GetParam().keys).empty());
  // After a save, the picture carries the written path and MIME type as info items.
  EXPECT_EQ(picture->GetInfoText(ns_qorlib::qor_InfoWrittenPath), dir.File("out.webp"));
  EXPECT_STREQ(picture->GetInfoText(ns_qorlib::qor_InfoMimeType), "image/webp");

  Loaded ours = LoadWith(kWebp, kLoad, dir.File("out.webp"));
  ASSERT_EQ(ours.result, kOk) << FailureReason(*ours.image);
  ASSERT_EQ(ours.image->Width(), 64u);
  ASSERT_EQ(ours.image->Height(), 48u);
  EXPECT_LE(MaxDifference8(*picture, *ours.image), GetParam().tolerance);

  // Decoding with dwebp as well checks that the file is readable outside this plugin's loader.
  auto theirs = ReadWithDwebp(dir.File("out.webp"));
  ASSERT_NE(theirs, nullptr) << "dwebp could not read the file";
  ASSERT_EQ(theirs->Width(), 64u);
  EXPECT_LE(MaxDifference8(*picture, *theirs), GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(Webp, WebpRoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// Noise, where every option changes the coded data.
uint64_t Noise(uint32_t x, uint32_t y) {
  // The coordinates are mixed into one integer, and bytes 3, 2 and 1 of the result become the
  // three channels.
  uint32_t v = (x * 73856093u) ^ (y * 19349663u);
  v ^= v >> 13;
  v *= 0x5BD1E995u;
  v ^= v >> 15;
  return ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                   static_cast<uint8_t>(v >> 8));
}

// The fourcc of the image chunk: "VP8 " lossy, "VP8L" lossless.
std::string BitstreamKind(const Bytes& file) {
  WebPData data{file.data(), file.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  // An empty string marks a file the demuxer cannot parse, so both kind checks below fail.
  if (demux == nullptr) return "";
  WebPIterator frame;
  std::string kind;
  // Demux frame numbers start at 1, and a non-zero return means the frame was found.
  if (WebPDemuxGetFrame(demux, 1, &frame) != 0) {
    // The frame starts with the header of its image chunk.
    if (frame.fragment.size >= 4) kind.assign(reinterpret_cast<const char*>(frame.fragment.bytes), 4);
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demux);
  return kind;
}

TEST(WebpSaveOptions, EveryOptionShowsInTheFile) {
  TempDir dir;
  auto picture = MakeImage(96, 96, Noise);
  Bytes defaults = Save(dir, "defaults", *picture, {});
  Bytes low = Save(dir, "low", *picture, {{"Quality", "10"}});
  Bytes high = Save(dir, "high", *picture, {{"Quality", "100"}});
  Bytes lossless = Save(dir, "lossless", *picture, {{"Lossless", "1"}});
  Bytes fastest = Save(dir, "fastest", *picture, {{"Effort", "0"}});
  EXPECT_EQ(BitstreamKind(defaults), "VP8 ");
  EXPECT_EQ(BitstreamKind(lossless), "VP8L");
  // With noise the quality shows in the size: 10 must give a smaller file than the default and 100
  // a larger one.
  EXPECT_LT(low.size(), defaults.size());
  EXPECT_GT(high.size(), defaults.size());
  // Effort 0 needs only to change the bytes, not the size order.
  EXPECT_NE(fastest, defaults);
  // Past either end of their ranges, numbers mean that end.
  EXPECT_EQ(Save(dir, "over", *picture, {{"Quality", "500"}}), high);
  EXPECT_EQ(Save(dir, "slowest", *picture, {{"Effort", "99"}}),
            Save(dir, "six", *picture, {{"Effort", "6"}}));
}

TEST(WebpSaveOptions, NoOptionFileMeansTheDeclaredDefaults) {
  TempDir dir;
  auto picture = MakeImage(32, 32, Noise);
  Bytes declared = Save(dir, "declared", *picture, {{"Quality", "80"}, {"Lossless", "0"}, {"Effort", "4"}});
  // missing.ini does not exist, so the output must equal, byte for byte, the save with quality 80,
  // lossy coding and effort 4 spelled out.
  ASSERT_EQ(SaveWith(kWebp, kSave, dir.File("plain"), *picture, dir.File("missing.ini")), kOk);
  EXPECT_EQ(ReadFile(dir.File("plain.webp")), declared);
}

TEST(WebpSaveMetadata, ExifAndProfileAreCarriedWithTheOrientationAfterARotation) {
  TempDir dir;
  auto picture = MakeImage(8, 4, Smooth8);
  Bytes exif = MakeExif(6);
  Bytes icc = MakeIccProfile("RGB ");
  picture->SetInfo(pxb::plugin::kInfoExif, exif.data(), static_cast<uint32_t>(exif.size()));
  picture->SetInfo(pxb::plugin::kInfoIccProfile, icc.data(), static_cast<uint32_t>(icc.size()));
  // The orientation item is set apart from the EXIF block's 6. The saved EXIF must then report 1
  // while its other fields survive.
  uint32_t rotated = 9;
  picture->SetInfo(ns_qorlib::qor_InfoOrientation, &rotated, 4);
  ASSERT_FALSE(Save(dir, "meta", *picture, {}).empty());

  Loaded loaded = LoadWith(kWebp, kLoad, dir.File("meta.webp"));
  ASSERT_EQ(loaded.result, kOk);
  ExifFacts facts = ReadExif(ItemBytes(*loaded.image, pxb::plugin::kInfoExif));
  EXPECT_TRUE(facts.valid);
  EXPECT_EQ(facts.orientation, 1);
  EXPECT_EQ(facts.make, "Pixbrook Camera");
  EXPECT_EQ(facts.dateTimeOriginal, "2021:05:06 07:08:09");
  EXPECT_EQ(facts.gpsLatitudeRef, "N");
  EXPECT_EQ(ItemBytes(*loaded.image, pxb::plugin::kInfoIccProfile), icc);
  // Readers that know the extended format see the chunks too.
  auto theirs = ReadWithDwebp(dir.File("meta.webp"));
  ASSERT_NE(theirs, nullptr);
  // The default save is lossy, so the two decoders need only agree with each other, not match the
  // source.
  EXPECT_EQ(MaxDifference8(*picture, *theirs), MaxDifference8(*picture, *loaded.image));
}

TEST(WebpSaveMetadata, CmykProfileIsLeftOut) {
  TempDir dir;
  auto picture = MakeImage(8, 4, Smooth8);
  // The saver must drop a CMYK profile, which leaves the loaded file with no profile item.
  Bytes icc = MakeIccProfile("CMYK");
  picture->SetInfo(pxb::plugin::kInfoIccProfile, icc.data(), static_cast<uint32_t>(icc.size()));
  ASSERT_FALSE(Save(dir, "cmyk", *picture, {}).empty());
  Loaded loaded = LoadWith(kWebp, kLoad, dir.File("cmyk.webp"));
  ASSERT_EQ(loaded.result, kOk);
  EXPECT_TRUE(ItemBytes(*loaded.image, pxb::plugin::kInfoIccProfile).empty());
}

TEST(WebpSaveLimits, PictureWiderThanWebpAllowsFailsAndKeepsTheOldFile) {
  TempDir dir;
  // 16384 is one past the 16383 width WebP allows, and the failure reason must name that limit.
  auto picture = MakeImage(16384, 1, [](uint32_t, uint32_t) { return 0; });
  WriteFile(dir.File("wide.webp"), Bytes{'o', 'l', 'd'});
  EXPECT_EQ(SaveWith(kWebp, kSave, dir.File("wide"), *picture), kTooLarge);
  EXPECT_NE(FailureReason(*picture).find("16383"), std::string::npos) << FailureReason(*picture);
  // The old file must be untouched and the directory must hold nothing else, so a failed save
  // leaves no partial file behind.
  EXPECT_EQ(ReadFile(dir.File("wide.webp")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace codec_test
