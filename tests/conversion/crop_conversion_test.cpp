// The crop and the resize of the standard plugin in one conversion run, in the order the wizard
// and pixbrook-batch write them: the size of the bitmap saved, and a crop that leaves nothing
// failing the picture with its reason in the log and no file written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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
#include "plugins/options/crop_options.h"
#include "plugins/options/resize_options.h"

namespace fs = std::filesystem;
using pxb::options::CropOptions;
using pxb::options::ResizePrepareOptions;
using testing::HasSubstr;

namespace {

// A 24-bit bitmap of columns x rows, bottom-up, every pixel grey.
void WriteBitmap(const std::string& path, uint32_t columns, uint32_t rows) {
  // Each bitmap row is padded to a multiple of four bytes. For example, 60 columns give 180 bytes,
  // which needs no padding, while 10 columns give 30 bytes, rounded up to 32.
  const uint32_t stride = (columns * 3 + 3) / 4 * 4;
  // Appends `value` least significant byte first, which is the byte order of every header field
  // written below.
  auto le = [](std::string& out, uint32_t value, int bytes) {
    // Bytes past the fourth are zero: a 32-bit value cannot be shifted that far.
    for (int i = 0; i < bytes; ++i) {
      out.push_back(i < 4 ? static_cast<char>(value >> (8 * i)) : '\0');
    }
  };
  // The file header holds the whole file's size (54 header bytes plus the padded rows), four
  // reserved zero bytes, and the offset 54 at which the pixels begin.
  std::string file = "BM";
  le(file, 54 + stride * rows, 4);
  le(file, 0, 4);
  le(file, 54, 4);
  // The 40-byte info header: width, then a positive height so rows are stored bottom-up, one
  // plane, 24 bits per pixel. The 24 zero bytes fill compression, image size, resolutions and
  // palette counts, ending at byte 54.
  le(file, 40, 4);
  le(file, columns, 4);
  le(file, rows, 4);
  le(file, 1, 2);
  le(file, 24, 2);
  le(file, 0, 24);
  // Pixels and row padding are all 0x80, so every pixel is the same mid grey.
  file.append(static_cast<size_t>(stride) * rows, '\x80');
  std::ofstream(path, std::ios::binary) << file;
}

// "<width>x<height>" from a bitmap header, "" when there is no file.
std::string BitmapSize(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string header(26, '\0');
  // A missing file, or one shorter than 26 bytes, fails the read and returns "", so a size
  // mismatch shows up in the expectation instead of crashing.
  if (!file.read(header.data(), 26)) return "";
  auto at = [&header](int offset) {
    uint32_t value = 0;
    // Assembles the four bytes at `offset` little-endian, highest byte first. Width sits at byte
    // 18 and height at byte 22, as WriteBitmap puts them.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(header[offset + i]);
    return value;
  };
  return std::to_string(at(18)) + "x" + std::to_string(at(22));
}

// Lets the options serialise themselves into an ini document, then feeds that text to the
// operation line by line, so the section header and keys reach the saved format exactly as Write
// produced them.
template <typename Options>
void AddSection(PXBOperation& operation, const Options& options) {
  pxb::IniDocument keys;
  options.Write(&keys);
  std::istringstream text(keys.Text());
  for (std::string line; std::getline(text, line);) operation.AddLine(line.c_str());
}

class CropConversionTest : public testing::Test {
 protected:
  // The registry is scanned once for the whole suite, in the plugins folder under PXB_APP_DIR when
  // that is set and under the build directory otherwise.
  static void SetUpTestSuite() {
    const char* app = std::getenv("PXB_APP_DIR");
    registry_ = new PXBPluginRegistry();
    registry_->Scan((std::string(app != nullptr ? app : PXB_APP_DIR_BUILD) + "/plugins").c_str(),
                    nullptr, "");
  }
  static void TearDownTestSuite() { delete registry_; }

  // mkdtemp fills in the six X characters in place, so `pattern` afterwards names the folder it
  // created, which is unique to this test.
  void SetUp() override {
    ASSERT_GE(registry_->IndexOf("Process - Crop"), 0) << "the standard plugin was not found";
    std::string pattern = testing::TempDir() + "/pxbcropXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
    fs::create_directories(dir_ + "in");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds the steps in the order crop, optional resize, then bitmap save, and saves the format.
  // It starts one source with one processor entry and polls Tick every 5 ms for at most 6000
  // rounds, then returns the run's counters.
  PXBConversionRun::Totals Convert(uint32_t columns, uint32_t rows, const CropOptions& crop,
                                   const ResizePrepareOptions* prepare) {
    WriteBitmap(dir_ + "in/pic.bmp", columns, rows);
    PXBOutputFormat format;
    format.SetOutputDirectory((dir_ + "out").c_str());
    format.SetLogFile((dir_ + "f.log").c_str(), 1);
    PXBOperation cropping(kOperationCrop, "Process - Crop", "");
    AddSection(cropping, crop);
    format.AddOrReplaceOperation(cropping);
    if (prepare != nullptr) {
      PXBOperation resize(kOperationResize, "Process - Resize", "");
      AddSection(resize, *prepare);
      format.AddOrReplaceOperation(resize);
    }
    format.AddOrReplaceOperation(PXBOperation(kOperationSaveBitmap, "Save - Save Bitmap", ""));
    const std::string path = dir_ + "f.pbf";
    EXPECT_EQ(format.Save(path.c_str()), 0);

    PXBConversionRun run(
        *registry_, [](int n) { return "<" + std::to_string(n) + ">"; }, dir_ + "load.ini");
    std::vector<uint32_t> processors(1, 0);
    EXPECT_EQ(
        run.StartOn({PXBSourceFile::FromPath(dir_ + "in/pic.bmp")}, {path}, {path}, processors),
        PXBConversionRun::StartResult::kStarted);
    for (int i = 0; i < 6000 && run.Running(); ++i) {
      run.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(run.Running()) << "the run did not end";
    return run.Total();
  }

  static inline PXBPluginRegistry* registry_ = nullptr;
  std::string dir_;
};

// `prepare` is used only when `resizes` is true; `saved` is the expected "<width>x<height>" of the
// output bitmap.
struct CropCase {
  const char* name;
  uint32_t columns, rows;
  CropOptions crop;
  bool resizes;
  ResizePrepareOptions prepare;
  const char* saved;
};

// Makes gtest print only the case name for a failing parameter, not the struct's raw bytes.
void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }

// Traces: RectangleClipped asks for 30x30 at left 40, top 20 on 60x40, keeping columns 40..59 and
// rows 20..39, which is 20x20. RectangleThenFitInside scales 30x20 by 0.5 into the 15x15 box,
// giving 15x10. CropWithinShrinkOnlyPasses keeps 10x10 because a width of 50 would enlarge it.
const CropCase kCropCases[] = {
    {"SquareThenLongSide", 60, 40, {.mode = CropOptions::kAspect}, true, {.longSide = 20}, "20x20"},
    {"RectangleClipped",
     60,
     40,
     {.width = 30, .height = 30, .left = 40, .top = 20},
     false,
     {},
     "20x20"},
    // 40 x 9 / 16 = 22 rows, then the long side 20 shrinks it to 20 x 11.
    {"WidePortraitThenShrinkOnly",
     40,
     60,
     {.mode = CropOptions::kAspect, .aspectWidth = 16, .aspectHeight = 9},
     true,
     {.longSide = 20, .shrinkOnly = true},
     "20x11"},
    // A bitmap has no orientation mark: the box is taken as stored.
    {"RectangleThenFitInside",
     60,
     40,
     {.width = 30, .height = 20},
     true,
     {.width = 15, .height = 15, .fitInside = true},
     "15x10"},
    {"CropWithinShrinkOnlyPasses",
     60,
     40,
     {.width = 10, .height = 10},
     true,
     {.width = 50, .shrinkOnly = true},
     "10x10"},
};

class CropConversionSizes : public CropConversionTest,
                            public testing::WithParamInterface<CropCase> {};

TEST_P(CropConversionSizes, SavesTheKeptPartAtItsSize) {
  const CropCase& c = GetParam();
  PXBConversionRun::Totals total =
      Convert(c.columns, c.rows, c.crop, c.resizes ? &c.prepare : nullptr);
  EXPECT_EQ(total.succeeded, 1u);
  EXPECT_EQ(total.failed, 0u);
  EXPECT_EQ(BitmapSize(dir_ + "out/pic.bmp"), c.saved);
}

// Names each instance after the case, so failures read as
// Steps/CropConversionSizes.RectangleClipped and similar.
INSTANTIATE_TEST_SUITE_P(Steps, CropConversionSizes, testing::ValuesIn(kCropCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CropConversionTest, ACropThatLeavesNothingFailsThePictureAndWritesNoFile) {
  ResizePrepareOptions prepare{.longSide = 20};
  PXBConversionRun::Totals total =
      Convert(60, 40, {.width = 10, .height = 10, .left = 100}, &prepare);
  EXPECT_EQ(total.failed, 1u);
  EXPECT_EQ(total.succeeded, 0u);
  std::ifstream log(dir_ + "f.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  EXPECT_THAT(lines, testing::Contains(HasSubstr(
                         "Process - Crop failed: the crop rectangle 10x10+100+0 leaves nothing "
                         "of the 60 x 40 picture")));
  // A failed picture leaves no output bitmap behind.
  EXPECT_FALSE(fs::exists(dir_ + "out/pic.bmp"));
}

}  // namespace
