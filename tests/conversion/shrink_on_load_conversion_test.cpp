// Shrink on load in a conversion run with the real plugins: a format whose first step is a
// shrinking resize gets a JPEG decoded at a reduced scale, saves the same size as the full-size
// path, and "Shrink On Load" switched off (or a second format that needs more) gives exactly the
// full-size result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "conversion/conversionrun.h"
#include "outputformat/Outputformat.h"
#include "platform/inifile.h"
#include "pluginhost/pluginregistry.h"
#include "plugins/options/grayscale_options.h"
#include "plugins/options/resize_options.h"

namespace fs = std::filesystem;
using pxb::options::GrayscaleOptions;
using pxb::options::ResizeOptions;
using pxb::options::ResizePrepareOptions;
using testing::HasSubstr;

namespace {

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// A photograph-like JPEG: gradients with detail of several sizes.
void WritePhoto(const std::string& path, uint32_t width, uint32_t height) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t{width} * 3);
  while (cinfo.next_scanline < height) {
    double y = cinfo.next_scanline;
    for (uint32_t x = 0; x < width; ++x) {
      double detail = 40 * std::sin(x / 7.0) * std::cos(y / 11.0) + 20 * std::sin((x + y) / 3.0);
      row[x * 3] = static_cast<uint8_t>(std::clamp(90 + x / 20.0 + detail, 0.0, 255.0));
      row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(120 + y / 15 - detail / 2, 0.0, 255.0));
      row[x * 3 + 2] =
          static_cast<uint8_t>(std::clamp(160 - (x + y) / 30 + detail / 3, 0.0, 255.0));
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

Picture ReadJpeg(const std::string& path) {
  Picture picture;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return picture;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  picture.width = cinfo.output_width;
  picture.height = cinfo.output_height;
  picture.rgb.resize(size_t{picture.width} * picture.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[] = {picture.rgb.data() + size_t{cinfo.output_scanline} * picture.width * 3};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return picture;
}

std::string Slurp(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

template <typename Options>
void AddSection(PXBOperation& operation, const Options& options) {
  pxb::IniDocument keys;
  options.Write(&keys);
  std::istringstream text(keys.Text());
  for (std::string line; std::getline(text, line);) operation.AddLine(line.c_str());
}

class ShrinkOnLoadConversionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* app = std::getenv("PXB_APP_DIR");
    registry_ = new PXBPluginRegistry();
    registry_->Scan((std::string(app != nullptr ? app : PXB_APP_DIR_BUILD) + "/plugins").c_str(),
                    nullptr, "");
  }
  static void TearDownTestSuite() { delete registry_; }

  void SetUp() override {
    ASSERT_GE(registry_->IndexOf("Process - Resize"), 0) << "the standard plugin was not found";
    ASSERT_GE(registry_->IndexOf("Save - Save JPEG"), 0) << "the JPEG plugin was not found";
    std::string pattern = testing::TempDir() + "/pxbshrinkXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
    fs::create_directories(dir_ + "in");
    WritePhoto(dir_ + "in/photo.jpg", 1600, 1200);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A format: a grayscale by rule `gray` when it is not -1, the resize to `prepare`, shrinking
  // on load or not, then the JPEG save.
  std::string Format(const std::string& name, const ResizePrepareOptions& prepare,
                     bool shrinkOnLoad, int32_t gray = -1) {
    PXBOutputFormat format;
    format.SetOutputDirectory((dir_ + name).c_str());
    format.SetLogFile((dir_ + name + ".log").c_str(), 1);
    if (gray >= 0) {
      PXBOperation grayscale(kOperationGrayscale, "Process - Grayscale", "");
      AddSection(grayscale, GrayscaleOptions{.algorithm = gray});
      format.AddOrReplaceOperation(grayscale);
    }
    PXBOperation resize(kOperationResize, "Process - Resize", "");
    AddSection(resize, prepare);
    ResizeOptions options;
    options.shrinkOnLoad = shrinkOnLoad;
    AddSection(resize, options);
    format.AddOrReplaceOperation(resize);
    format.AddOrReplaceOperation(PXBOperation(kOperationSaveJpeg, "Save - Save JPEG", ""));
    std::string path = dir_ + name + ".pbf";
    EXPECT_EQ(format.Save(path.c_str()), 0);
    return path;
  }

  PXBConversionRun::Totals Convert(const std::vector<std::string>& formats) {
    PXBConversionRun run(
        *registry_, [](int n) { return "<" + std::to_string(n) + ">"; }, dir_ + "load.ini");
    std::vector<uint32_t> processors(1, 0);
    EXPECT_EQ(
        run.StartOn({PXBSourceFile::FromPath(dir_ + "in/photo.jpg")}, formats, formats, processors),
        PXBConversionRun::StartResult::kStarted);
    for (int i = 0; i < 12000 && run.Running(); ++i) {
      run.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(run.Running()) << "the run did not end";
    return run.Total();
  }

  static inline PXBPluginRegistry* registry_ = nullptr;
  std::string dir_;
};

double Psnr(const Picture& a, const Picture& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    double d = double(a.rgb[i]) - double(b.rgb[i]);
    sum += d * d;
  }
  double mse = sum / static_cast<double>(a.rgb.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct SizeCase {
  const char* name;
  ResizePrepareOptions prepare;
  uint32_t width, height;  // saved
  bool shrinks;            // the loader decodes at a reduced scale
  int32_t gray = -1;       // the rule of a grayscale ahead of the resize, or -1
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

const SizeCase kSizeCases[] = {
    // 500 wide: decoded at 3/8 (600 x 450), the height follows the full picture's 1600 x 1200.
    {"Width", {.width = 500}, 500, 375, true},
    {"Height", {.height = 301}, 401, 301, true},
    {"Stretch", {.width = 300, .height = 500}, 300, 500, true},
    {"FitInside", {.width = 500, .height = 500, .fitInside = true}, 500, 375, true},
    {"LongSide", {.longSide = 333}, 333, 249, true},
    {"ShrinkOnlyPassesALargerBoxOn", {.width = 2000, .shrinkOnly = true}, 1600, 1200, false},
    // Percentages are of the full picture, which only the loader knows: 30 % at 3/8, 50 % of the
    // width and 20 % of the height at 4/8 (the wider need decides), 150 % not at all.
    {"Percentage", {.width = 30, .height = 30, .percentage = true}, 480, 360, true},
    {"PercentagesOfTwoSides", {.width = 50, .height = 20, .percentage = true}, 800, 240, true},
    // Decoded at 4/8, the picture already has the new size and is passed on without the copy.
    {"HalfDecodedForFiftyPercent", {.width = 50, .height = 50, .percentage = true}, 800, 600,
     true},
    {"PercentageThatEnlarges", {.width = 150, .height = 150, .percentage = true}, 2400, 1800,
     false},
    // A gray that is a weighted sum of the channels is the same before and after a shrink; the
    // minimum rule is not, and keeps the full-size path.
    {"AfterLuminanceGray", {.width = 500}, 500, 375, true, 0},
    {"AfterOneChannelGray", {.width = 500}, 500, 375, true, 5},
    {"AfterMinimumGrayNot", {.width = 500}, 500, 375, false, 2},
};

class ShrinkOnLoadSizeTest : public ShrinkOnLoadConversionTest,
                             public testing::WithParamInterface<SizeCase> {};

// The same size with and without shrinking, and the pictures close (the floor as in the codec
// test: the bench measures over 40 dB on photographs); off is the full-size path.
TEST_P(ShrinkOnLoadSizeTest, SameSizeAsTheFullSizePath) {
  const SizeCase& c = GetParam();
  std::string on = Format("on", c.prepare, true, c.gray);
  std::string off = Format("off", c.prepare, false, c.gray);
  PXBConversionRun::Totals onTotals = Convert({on});
  PXBConversionRun::Totals offTotals = Convert({off});
  EXPECT_EQ(onTotals.failed, 0u) << Slurp(dir_ + "on.log");
  EXPECT_EQ(offTotals.failed, 0u) << Slurp(dir_ + "off.log");
  Picture shrunk = ReadJpeg(dir_ + "on/photo.jpg");
  Picture full = ReadJpeg(dir_ + "off/photo.jpg");
  EXPECT_EQ(shrunk.width, c.width);
  EXPECT_EQ(shrunk.height, c.height);
  ASSERT_EQ(full.width, c.width);
  ASSERT_EQ(full.height, c.height);
  EXPECT_GT(Psnr(shrunk, full), 35.0);
  EXPECT_EQ(Slurp(dir_ + "on/photo.jpg") != Slurp(dir_ + "off/photo.jpg"), c.shrinks)
      << (c.shrinks ? "nothing was shrunk on load" : "the picture was shrunk on load");
  EXPECT_THAT(Slurp(dir_ + "on.log"), HasSubstr("success - saved to " + dir_ + "on/photo.jpg"));
}

INSTANTIATE_TEST_SUITE_P(Resize, ShrinkOnLoadSizeTest, testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Switched off, the run gives the full-size result exactly: the same bytes as a run in which a
// second format needs the whole picture, so nothing can be shrunk for the first.
TEST_F(ShrinkOnLoadConversionTest, SwitchedOffGivesExactlyTheFullSizeResult) {
  std::string off = Format("off", {.width = 500}, false);
  std::string on = Format("on", {.width = 500}, true);
  std::string shared = Format("shared", {.width = 500}, true);
  std::string whole = Format("whole", {.width = 1600, .height = 1200}, true);
  ASSERT_EQ(Convert({off}).failed, 0u);
  ASSERT_EQ(Convert({on}).failed, 0u);
  ASSERT_EQ(Convert({shared, whole}).failed, 0u);
  std::string offBytes = Slurp(dir_ + "off/photo.jpg");
  ASSERT_FALSE(offBytes.empty());
  EXPECT_EQ(Slurp(dir_ + "shared/photo.jpg"), offBytes)
      << "a picture shared with a format that needs it whole was shrunk anyway";
  EXPECT_NE(Slurp(dir_ + "on/photo.jpg"), offBytes) << "shrinking on load changed nothing";
  EXPECT_EQ(ReadJpeg(dir_ + "whole/photo.jpg").width, 1600u);
}

}  // namespace
