// Shrink on load through the JPEG plugin's exports: the scale a load target picks (never below
// the target, whichever way the picture is turned), the full size the loader reports, and what
// the shrinking costs in quality after the standard plugin's resize.
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <cmath>
#include <string>

#include "tests/codecs/codec_test_support.h"
#include "tests/codecs/fixture_writers.h"

namespace codec_test {
namespace {

using pxb::plugin::LoadTarget;

constexpr char kJpeg[] = "jpegfx.so";
constexpr char kLoad[] = "Load - Load JPEG";

// A photograph-like picture: broad gradients with detail of several sizes on top.
void PhotoSamples(uint32_t x, uint32_t y, uint8_t* rgb) {
  double fx = x, fy = y;
  double detail = 40 * std::sin(fx / 7.0) * std::cos(fy / 11.0) + 20 * std::sin((fx + fy) / 3.0);
  rgb[0] = static_cast<uint8_t>(std::clamp(90 + fx / 20 + detail, 0.0, 255.0));
  rgb[1] = static_cast<uint8_t>(std::clamp(120 + fy / 15 - detail / 2, 0.0, 255.0));
  rgb[2] = static_cast<uint8_t>(std::clamp(160 - (fx + fy) / 30 + detail / 3, 0.0, 255.0));
}

std::string WritePhoto(const TempDir& dir, uint32_t width, uint32_t height, uint16_t orientation) {
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.samples = &PhotoSamples;
  fixture.quality = 90;
  if (orientation != 0) fixture.exif = MakeExif(orientation);
  std::string path = dir.File("photo.jpg");
  WriteFile(path, WriteJpeg(fixture));
  return path;
}

// A load as the conversion makes it when the format lets the loader shrink.
Loaded LoadFor(const std::string& path, const LoadTarget* target) {
  Loaded loaded;
  loaded.image = std::make_unique<qor_Image64bitRGB>();
  loaded.image->SetSize(1, 1);
  if (target != nullptr) {
    loaded.image->SetInfo(pxb::plugin::kInfoLoadTarget, target, sizeof *target, -1);
  }
  pxb::plugin::CallOutcome outcome = pxb::plugin::CallLoad(
      Function(kJpeg, kLoad), path.c_str(), loaded.image.get(), "/nonexistent/loadoptions.ini");
  EXPECT_FALSE(outcome.threw);
  loaded.result = outcome.result;
  return loaded;
}

struct ScaleCase {
  const char* name;
  uint32_t width, height;  // stored in the file
  uint16_t orientation;    // EXIF, 0: no EXIF block
  LoadTarget target;
  uint32_t loadedWidth, loadedHeight;  // 8 eighths: not shrunk
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

constexpr uint32_t kEither = LoadTarget::kEitherSide;
constexpr uint32_t kFit = LoadTarget::kEitherSide | LoadTarget::kAsSeen;

const ScaleCase kScaleCases[] = {
    // A width alone: 1600 / 8 = 200 is short of 300, 2/8 gives 400.
    {"WidthOnly", 1600, 1200, 0, {300, 0, 0}, 400, 300},
    {"WidthReachedExactly", 1600, 1200, 0, {400, 0, 0}, 400, 300},
    // Stretched to a box: both sides must be reached; the height (1200 * 3/8 = 450) decides.
    {"BothSidesStretch", 1600, 1200, 0, {400, 420, 0}, 600, 450},
    // A side that rounds up: 1001 * 1/8 = 125.125 makes 126.
    {"RoundedUpSide", 1001, 801, 0, {126, 0, 0}, 126, 101},
    // Fit inside 500 x 500: reaching one side is enough, 1600 * 3/8 = 600.
    {"FitLandscape", 1600, 1200, 0, {500, 500, kFit}, 600, 450},
    // Fit inside 400 x 300 of a picture seen turned (EXIF 6, seen 1200 x 1600): the box is
    // stored 300 x 400, reached by the stored height at 2/8 (400).
    {"FitTurnedPortrait", 1600, 1200, 6, {400, 300, kFit}, 400, 300},
    // Fit inside 1200 x 900: unturned both sides need 6/8 (1200 x 900); seen turned, the box
    // is stored 900 x 1200 and 900 / 1600 needs only 5/8 (1000 x 750).
    {"FitUnturnedBox", 1600, 1200, 1, {1200, 900, kFit}, 1200, 900},
    {"FitTurnedBox", 1600, 1200, 6, {1200, 900, kFit}, 1000, 750},
    // Without kAsSeen (a stretch) the box is taken as stored, turned or not.
    {"StretchTurnedBoxAsStored", 1600, 1200, 6, {1200, 900, 0}, 1200, 900},
    // Long side of a portrait: the height reaches 500 at 3/8 (1600 * 3/8 = 600).
    {"LongSidePortrait", 1200, 1600, 0, {500, 500, kEither}, 450, 600},
    // A target the picture does not reach: decoded whole, never enlarged.
    {"TargetLargerThanPicture", 800, 600, 0, {1000, 0, 0}, 800, 600},
    {"TargetOfTheFullSize", 800, 600, 0, {800, 600, 0}, 800, 600},
    {"NoDemand", 800, 600, 0, {0, 0, 0}, 800, 600},
};

class ShrinkScaleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ShrinkScaleTest, SmallestScaleThatReachesTheTarget) {
  const ScaleCase& c = GetParam();
  TempDir dir;
  std::string path = WritePhoto(dir, c.width, c.height, c.orientation);
  Loaded loaded = LoadFor(path, &c.target);
  ASSERT_EQ(loaded.result, kOk) << FailureReason(*loaded.image);
  EXPECT_EQ(loaded.image->Width(), c.loadedWidth);
  EXPECT_EQ(loaded.image->Height(), c.loadedHeight);
  uint32_t size = 0;
  const void* item = loaded.image->GetInfo(pxb::plugin::kInfoShrunkFrom, &size);
  if (c.loadedWidth == c.width) {
    EXPECT_LT(loaded.image->FindInfo(pxb::plugin::kInfoShrunkFrom), 0)
        << "a picture decoded whole claims to be shrunk";
  } else {
    ASSERT_EQ(size, 8u);
    uint32_t full[2];
    std::memcpy(full, item, sizeof full);
    EXPECT_EQ(full[0], c.width);
    EXPECT_EQ(full[1], c.height);
  }
}

INSTANTIATE_TEST_SUITE_P(Jpeg, ShrinkScaleTest, testing::ValuesIn(kScaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The scale arithmetic itself over many sizes: the picked scale reaches the target and the next
// smaller one would not.
TEST(ShrinkEighths, NeverBelowTheTargetAndNoLargerThanNeeded) {
  for (uint32_t full : {97u, 640u, 1001u, 4000u, 6000u}) {
    for (uint32_t other : {1u, 333u, 4000u}) {
      for (uint32_t want : {1u, 13u, 100u, 500u, 800u, 5999u, 7000u}) {
        for (uint32_t flags : {0u, kEither, kFit}) {
          for (uint32_t orientation : {0u, 6u}) {
            LoadTarget target{want, flags == 0 ? 0 : want, flags};
            uint32_t e = pxb::plugin::ShrinkEighths(target, full, other, orientation);
            ASSERT_GE(e, 1u);
            ASSERT_LE(e, 8u);
            auto reaches = [&](uint32_t eighths) {
              uint64_t w = pxb::plugin::ScaledSide(full, eighths);
              uint64_t h = pxb::plugin::ScaledSide(other, eighths);
              return flags == 0 ? w >= want : (w >= want || h >= want);
            };
            SCOPED_TRACE(std::to_string(full) + "x" + std::to_string(other) + " for " +
                         std::to_string(want) + " flags " + std::to_string(flags));
            if (e < 8) {
              EXPECT_TRUE(reaches(e));
            }
            if (e > 1) {
              EXPECT_FALSE(reaches(e - 1));
            }
          }
        }
      }
    }
  }
}

TEST(ShrinkOnLoad, WithoutTargetTheFullPictureAndNoMark) {
  TempDir dir;
  std::string path = WritePhoto(dir, 640, 480, 0);
  Loaded loaded = LoadFor(path, nullptr);
  ASSERT_EQ(loaded.result, kOk);
  EXPECT_EQ(loaded.image->Width(), 640u);
  EXPECT_EQ(loaded.image->Height(), 480u);
  EXPECT_LT(loaded.image->FindInfo(pxb::plugin::kInfoShrunkFrom), 0);
}

TEST(ShrinkOnLoad, MalformedTargetIsIgnored) {
  TempDir dir;
  std::string path = WritePhoto(dir, 640, 480, 0);
  Loaded loaded;
  loaded.image = std::make_unique<qor_Image64bitRGB>();
  loaded.image->SetSize(1, 1);
  uint32_t tooShort = 80;
  loaded.image->SetInfo(pxb::plugin::kInfoLoadTarget, &tooShort, sizeof tooShort, -1);
  pxb::plugin::CallOutcome outcome = pxb::plugin::CallLoad(
      Function(kJpeg, kLoad), path.c_str(), loaded.image.get(), "/nonexistent/loadoptions.ini");
  ASSERT_TRUE(outcome.Succeeded());
  EXPECT_EQ(loaded.image->Width(), 640u);
}

// A damaged file keeps its verdict when shrunk: the rows before the end, marked damaged.
TEST(ShrinkOnLoad, TruncatedFileIsStillMarkedDamaged) {
  TempDir dir;
  std::string path = WritePhoto(dir, 1600, 1200, 0);
  Bytes bytes = ReadFile(path);
  bytes.resize(bytes.size() / 2);
  WriteFile(path, bytes);
  LoadTarget target{400, 0, 0};
  Loaded loaded = LoadFor(path, &target);
  ASSERT_EQ(loaded.result, kOk);
  EXPECT_EQ(loaded.image->Width(), 400u);
  EXPECT_FALSE(DamagedMark(*loaded.image).empty());
}

double Psnr(const qor_Image& a, const qor_Image& b) {
  double sum = 0;
  for (uint32_t y = 0; y < a.Height(); ++y) {
    for (uint32_t x = 0; x < a.Width(); ++x) {
      uint64_t p = a.Row(y)[x], q = b.Row(y)[x];
      for (auto channel :
           {ns_qorlib::qor_PixelRed, ns_qorlib::qor_PixelGreen, ns_qorlib::qor_PixelBlue}) {
        double d = double(channel(p) >> 8) - double(channel(q) >> 8);
        sum += d * d;
      }
    }
  }
  double mse = sum / (3.0 * a.Width() * a.Height());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The WebP loader scales still pictures with libwebp by the same eighths.
TEST(ShrinkOnLoad, WebpStillIsScaledLikeJpeg) {
  TempDir dir;
  const uint32_t width = 1600, height = 1200;
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) PhotoSamples(x, y, &rgb[(size_t{y} * width + x) * 3]);
  }
  uint8_t* encoded = nullptr;
  size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, 90, &encoded);
  ASSERT_GT(size, 0u);
  std::string path = dir.File("photo.webp");
  WriteFile(path, Bytes(encoded, encoded + size));
  WebPFree(encoded);
  LoadTarget target{500, 0, 0};
  Loaded shrunk;
  shrunk.image = std::make_unique<qor_Image64bitRGB>();
  shrunk.image->SetSize(1, 1);
  shrunk.image->SetInfo(pxb::plugin::kInfoLoadTarget, &target, sizeof target, -1);
  ASSERT_TRUE(pxb::plugin::CallLoad(Function("webpfx.so", "Load - Load WebP"), path.c_str(),
                                    shrunk.image.get(), "/nonexistent/loadoptions.ini")
                  .Succeeded());
  EXPECT_EQ(shrunk.image->Width(), 600u);  // 3/8
  EXPECT_EQ(shrunk.image->Height(), 450u);
  EXPECT_EQ(ItemBytes(*shrunk.image, pxb::plugin::kInfoShrunkFrom).size(), 8u);
  Loaded full = LoadWith("webpfx.so", "Load - Load WebP", path);
  ASSERT_EQ(full.result, kOk);
  EXPECT_EQ(full.image->Width(), width);
  EXPECT_LT(full.image->FindInfo(pxb::plugin::kInfoShrunkFrom), 0);
}

// Quality held against the full-size path after the same resize (cubic shrink, the default).
// bench/batch_vs_tools.sh measures 40.5 to 42.5 dB on 24-megapixel photographs; this picture,
// nearly all fine detail, gives 37 dB. Below 35 dB the shrinking would be visible.
TEST(ShrinkOnLoad, ResizedResultStaysCloseToTheFullSizePath) {
  if (!PluginBuilt("stdfx.so")) GTEST_SKIP() << "the standard plugin is not built";
  TempDir dir;
  std::string path = WritePhoto(dir, 1600, 1200, 0);
  LoadTarget target{500, 0, 0};
  Loaded full = LoadFor(path, nullptr);
  Loaded shrunk = LoadFor(path, &target);
  ASSERT_EQ(full.result, kOk);
  ASSERT_EQ(shrunk.result, kOk);
  ASSERT_EQ(shrunk.image->Width(), 600u);  // 3/8
  auto resize = Function("stdfx.so", "Process - Resize");
  qor_Image64bitRGB fromFull, fromShrunk;
  ASSERT_TRUE(fromFull.SetSize(375, 500));
  ASSERT_TRUE(fromShrunk.SetSize(375, 500));
  ASSERT_TRUE(pxb::plugin::CallProcess(resize, &fromFull, full.image.get(), "/nonexistent/x.pbfex")
                  .Succeeded());
  ASSERT_TRUE(
      pxb::plugin::CallProcess(resize, &fromShrunk, shrunk.image.get(), "/nonexistent/x.pbfex")
          .Succeeded());
  double psnr = Psnr(fromFull, fromShrunk);
  RecordProperty("psnr", std::to_string(psnr));
  EXPECT_GT(psnr, 35.0);
}

}  // namespace
}  // namespace codec_test
