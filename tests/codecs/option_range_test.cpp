// The numeric option keys of the JPEG and PNG savers and the raw loader outside their ranges:
// clamped to the end it plainly means (the save succeeds), or refused with a reason naming the
// key and no file written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/codecs/codec_test_support.h"

namespace codec_test {
namespace {

struct RangeCase {
  const char* name;
  const char* library;
  const char* function;
  const char* section;
  const char* key;
  const char* value;
  int32_t result;
  const char* reason;  // the start of the failure reason; "" for a success
};

constexpr char kJpeg[] = "Save - Save JPEG";
constexpr char kPng[] = "Save - Save PNG";
constexpr char kRaw[] = "Load - Raw";

const RangeCase kRangeCases[] = {
    {"JpegQualityBelow", "jpegfx.so", kJpeg, "Save - JPEG", "Quality", "-5", 0, ""},
    {"JpegQualityAbove", "jpegfx.so", kJpeg, "Save - JPEG", "Quality", "500", 0, ""},
    {"JpegQualityBeyond32Bits", "jpegfx.so", kJpeg, "Save - JPEG", "Quality", "99999999999", 0,
     ""},
    {"JpegSmoothFactorAbove", "jpegfx.so", kJpeg, "Save - JPEG", "Smooth Factor", "1000", 0, ""},
    {"JpegRestartRowsAbove", "jpegfx.so", kJpeg, "Save - JPEG", "Restart Rows", "100000", 0, ""},
    {"JpegRestartRowsNegative", "jpegfx.so", kJpeg, "Save - JPEG", "Restart Rows", "-1", 22,
     "Restart Rows -1 is outside 0..2147483647"},
    {"JpegMemoryNegative", "jpegfx.so", kJpeg, "Save - JPEG", "Memory", "-2147483648", 22,
     "Memory -2147483648 is outside"},
    {"PngLevelBelow", "pngfx.so", kPng, "Save - PNG", "Compression Level", "-3", 0, ""},
    {"PngLevelAbove", "pngfx.so", kPng, "Save - PNG", "Compression Level", "2147483647", 0, ""},
    {"RawInterpolation", "rawfx.so", kRaw, "Load - Raw", "Interpolation", "7", 22,
     "Interpolation 7 is not one of"},
    {"RawInterpolationIntMin", "rawfx.so", kRaw, "Load - Raw", "Interpolation", "-2147483648", 22,
     "Interpolation -2147483648 is not one of"},
    {"RawHighlightMode", "rawfx.so", kRaw, "Load - Raw", "Highlight Mode", "10", 22,
     "Highlight Mode 10 is not one of 0..9"},
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

class OptionRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(OptionRangeTest, ClampsOrRefusesWithTheKeysName) {
  const RangeCase& c = GetParam();
  if (!PluginBuilt(c.library)) GTEST_SKIP() << c.library << " is not built";
  TempDir dir;
  std::string options = WriteOptions(dir, c.section, {{c.key, c.value}});
  int32_t result = -1;
  std::string reason;
  const std::string output = dir.File("out.picture");
  if (std::string(c.function) == kRaw) {
    // The options are checked before the file is read, so no raw file is needed.
    Loaded loaded = LoadWith(c.library, c.function, dir.File("any.dng"), options);
    result = loaded.result;
    reason = FailureReason(*loaded.image);
    EXPECT_EQ(loaded.image->Height(), 0u);
  } else {
    auto image = MakeImage(16, 8, Pattern8);
    result = SaveWith(c.library, c.function, output, *image, options);
    reason = FailureReason(*image);
  }
  EXPECT_EQ(result, c.result);
  if (c.result == 0) {
    EXPECT_EQ(reason, "");
  } else {
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    // A refused save writes nothing beside the option file.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File(""))) {
      files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, OptionRangeTest, testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace codec_test
