// The resize step's Long Side, Fit Inside and Shrink Only as a conversion run applies them: the
// size the host makes the destination, or the resize left out, seen by the recording probe
// plugin and in the file the save step writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "conversion/conversionrun.h"
#include "outputformat/Outputformat.h"
#include "pluginhost/pluginregistry.h"
#include "plugins/options/resize_options.h"

namespace fs = std::filesystem;
using pxb::options::ResizePrepareOptions;
using testing::HasSubstr;

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::string Slurp(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ResizePrepareTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    registry_ = new PXBPluginRegistry();
    registry_->Scan(PROBE_PLUGIN_DIR, nullptr, "");
  }
  static void TearDownTestSuite() { delete registry_; }

  void SetUp() override {
    ASSERT_GE(registry_->IndexOf("Process - Resize"), 0) << "the probe plugin was not found";
    std::string pattern = testing::TempDir() + "/pxbresizeXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
    fs::create_directories(dir_ + "in");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A format of the resize with the prepare keys as the wizard writes them, then the save.
  std::string Format(const ResizePrepareOptions& prepare) {
    PXBOutputFormat format;
    format.SetOutputDirectory((dir_ + "out").c_str());
    format.SetLogFile((dir_ + "f.log").c_str(), 1);
    for (const char* name : {"Process - Resize", "Save - Probe"}) {
      bool resize = std::string(name) == "Process - Resize";
      PXBOperation operation(resize ? 65010 : 65100, name, "");
      operation.AddSection("Probe");
      operation.AddValue("Log", (dir_ + "record.txt").c_str());
      if (resize) {
        pxb::IniDocument keys;
        prepare.Write(&keys);
        std::istringstream text(keys.Text());
        for (std::string line; std::getline(text, line);) operation.AddLine(line.c_str());
      }
      format.AddOrReplaceOperation(operation);
    }
    std::string path = dir_ + "f.pbf";
    EXPECT_EQ(format.Save(path.c_str()), 0);
    return path;
  }

  // Converts one probe picture of `size` ("<width>x<height>"); the run's counters.
  PXBConversionRun::Totals Convert(const std::string& size, const ResizePrepareOptions& prepare) {
    std::ofstream(dir_ + "in/pic.probe") << size;
    PXBConversionRun run(
        *registry_, [](int n) { return "<" + std::to_string(n) + ">"; }, dir_ + "load.ini");
    std::string format = Format(prepare);
    std::vector<uint32_t> processors(1, 0);
    EXPECT_EQ(run.StartOn({PXBSourceFile::FromPath(dir_ + "in/pic.probe")}, {format}, {format},
                          processors),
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

struct SizeCase {
  const char* name;
  const char* source;
  ResizePrepareOptions prepare;
  const char* resized;  // the destination the resize got; "" when it was left out
  const char* saved;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

const SizeCase kSizeCases[] = {
    // Long Side: the longer side, whichever it is; the other follows.
    {"LongSideOfLandscape", "800x600", {.longSide = 400}, "400x300", "400x300"},
    {"LongSideOfPortrait", "600x800", {.longSide = 400}, "300x400", "300x400"},
    {"LongSideOfSquare", "500x500", {.longSide = 400}, "400x400", "400x400"},
    {"LongSideEnlarges", "300x200", {.longSide = 900}, "900x600", "900x600"},
    {"LongSideOverridesTheSides",
     "600x800",
     {.width = 50, .height = 50, .percentage = true, .longSide = 200},
     "150x200",
     "150x200"},
    // Fit Inside: one scale, the side that reaches the box first.
    {"FitLandscape",
     "800x600",
     {.width = 400, .height = 400, .fitInside = true},
     "400x300",
     "400x300"},
    {"FitPortrait",
     "600x800",
     {.width = 400, .height = 400, .fitInside = true},
     "300x400",
     "300x400"},
    // The probe marks every picture as turned clockwise (EXIF 6): seen 100 x 1000, it fits the
    // 400 x 300 box as 30 x 300, stored 300 x 30.
    {"FitPanoramaAsSeen",
     "1000x100",
     {.width = 400, .height = 300, .fitInside = true},
     "300x30",
     "300x30"},
    {"WithoutFitStretches", "800x600", {.width = 400, .height = 400}, "400x400", "400x400"},
    // Shrink Only: larger pictures shrink, the others pass untouched.
    {"ShrinkOnlyShrinks", "800x600", {.width = 400, .shrinkOnly = true}, "400x300", "400x300"},
    {"ShrinkOnlyPortraitLongSide",
     "600x800",
     {.longSide = 400, .shrinkOnly = true},
     "300x400",
     "300x400"},
    {"ShrinkOnlySmallerPasses", "300x200", {.width = 400, .shrinkOnly = true}, "", "300x200"},
    {"ShrinkOnlyExactSizePasses", "400x300", {.width = 400, .shrinkOnly = true}, "", "400x300"},
    {"ShrinkOnlyLongSidePasses", "600x800", {.longSide = 1000, .shrinkOnly = true}, "", "600x800"},
    {"ShrinkOnlyPercentagePasses",
     "800x600",
     {.width = 150, .height = 150, .percentage = true, .shrinkOnly = true},
     "",
     "800x600"},
    {"ShrinkOnlyFitPasses",
     "300x200",
     {.width = 400, .height = 400, .fitInside = true, .shrinkOnly = true},
     "",
     "300x200"},
    // Wider but lower: only the height shrinks, the width keeps the picture's.
    {"ShrinkOnlyCutsTheLargerSideBack",
     "800x600",
     {.width = 1000, .height = 300, .shrinkOnly = true},
     "800x300",
     "800x300"},
};

class ResizePrepareSizeTest : public ResizePrepareTest,
                              public testing::WithParamInterface<SizeCase> {};

TEST_P(ResizePrepareSizeTest, SizesOrPassesThePicture) {
  const SizeCase& c = GetParam();
  PXBConversionRun::Totals total = Convert(c.source, c.prepare);
  EXPECT_EQ(total.failed, 0u);
  EXPECT_EQ(total.succeeded, 1u);
  std::vector<std::string> record = Lines(dir_ + "record.txt");
  std::string resizeCall = std::string("process Resize src=") + c.source + " dst=" + c.resized;
  if (*c.resized != '\0') {
    ASSERT_EQ(record.size(), 2u);
    EXPECT_THAT(record[0], HasSubstr(resizeCall));
  } else {
    ASSERT_EQ(record.size(), 1u) << "the resize was called: " << record[0];
  }
  EXPECT_THAT(record.back(), HasSubstr(std::string("size=") + c.saved));
  EXPECT_EQ(Slurp(dir_ + "out/pic.probeout"), c.saved);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizePrepareSizeTest, testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResizePrepareTest, ANegativeLongSideFailsThePairWithTheReason) {
  PXBConversionRun::Totals total = Convert("800x600", {.longSide = -5});
  EXPECT_EQ(total.failed, 1u);
  EXPECT_EQ(total.succeeded, 0u);
  EXPECT_THAT(Lines(dir_ + "f.log"),
              testing::Contains(HasSubstr(
                  "cannot size the image for Process - Resize: [Prepare - Process - Resize] "
                  "Long Side=-5 is negative")));
  EXPECT_TRUE(Lines(dir_ + "record.txt").empty());  // neither the resize nor the save ran
  EXPECT_FALSE(fs::exists(dir_ + "out/pic.probeout"));
}

}  // namespace
