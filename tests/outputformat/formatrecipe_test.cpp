// The format wizard's recipe without a window: what it builds into a format and reads back from
// the saved files, and what each quick-selection preset makes of a new format.
#include "outputformat/formatrecipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "outputformat/quickpresets.h"

namespace fs = std::filesystem;
using pxb::FormatRecipe;
using pxb::UploadSite;

namespace {

// Gives each test its own new temporary directory for saved formats and removes it, with
// everything in it, afterwards.
class RecipeTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "/pxbrecipeXXXXXX";
    // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so pattern becomes the
    // created directory's name; a null return fails the test before dir_ is set.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds a new format from the recipe and saves it, as Accept does.
  std::string Save(const FormatRecipe& recipe) const {
    // Every call writes the same file name, so a second Save in one test overwrites the first.
    const std::string path = dir_ + "/format.pbf";
    PXBOutputFormat format;
    recipe.ApplyTo(format);
    // EXPECT rather than ASSERT, so the caller still gets the path and goes on to load it even
    // after a failed save.
    EXPECT_EQ(format.Save(path.c_str()), PXBOutputFormat::kSaved);
    return path;
  }

  std::string dir_;
};

// --- Round trip --------------------------------------------------------------------------------

struct RoundTripCase {
  // Also used as the test name suffix by the generator below, so each must be unique and a valid
  // identifier.
  const char* name;
  FormatRecipe recipe;
};

// Names the case in test output.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// Starts from a default recipe with only a file format and an output directory set, then lets the
// optional function change just what the case is about; without one, everything else keeps its
// default.
FormatRecipe Recipe(int32_t fileFormat, void (*change)(FormatRecipe&) = nullptr) {
  FormatRecipe recipe;
  recipe.fileFormat = fileFormat;
  recipe.outputDirectory = "/pictures/out";
  if (change != nullptr) change(recipe);
  return recipe;
}

// Every recipe here is one the wizard can show again unchanged: a JPEG item with a quality that
// stands for it, credentials only for a checked site that can upload.
const RoundTripCase kRoundTrips[] = {
    {"BitmapWithoutLog",
     Recipe(FormatRecipe::kBitmap, [](FormatRecipe& r) { r.writeLog = false; })},
    {"GifAnimationSkippingExistingFiles", Recipe(FormatRecipe::kGif,
                                                 [](FormatRecipe& r) {
                                                   r.outputMode = kManyToOne;
                                                   r.existingFiles = kExistingSkip;
                                                 })},
    {"PngResizedByPercentageWithOtherAlgorithms", Recipe(FormatRecipe::kPng,
                                                         [](FormatRecipe& r) {
                                                           r.width = 50;
                                                           r.height = 25;
                                                           r.percentage = true;
                                                           r.resizeAlgorithms = {0, 4};
                                                         })},
    {"TiffTurnedAndFlipped", Recipe(FormatRecipe::kTiff, [](FormatRecipe& r) { r.rotation = 6; })},
    {"WebpTurnedUpright", Recipe(FormatRecipe::kWebp, [](FormatRecipe& r) { r.autoRotate = true; })},
    {"AvifResized", Recipe(FormatRecipe::kAvif, [](FormatRecipe& r) { r.width = 1200; })},
    {"HeicSkippingExistingFiles",
     Recipe(FormatRecipe::kHeic, [](FormatRecipe& r) { r.existingFiles = kExistingSkip; })},
    {"AvifWithEditorOptions", Recipe(FormatRecipe::kAvif,
                                     [](FormatRecipe& r) {
                                       r.saverOptionText =
                                           "[Save - AVIF]\r\nQuality=75\r\nBit Depth=12\r\n";
                                     })},
    {"JpegHighWithEditorOptions",
     Recipe(FormatRecipe::kJpegHigh,
            [](FormatRecipe& r) {
              r.jpegOptionLines = {"Quality=80", "Progressive=1", "DCT=fast"};
              r.autoRotate = true;
            })},
    {"JpegLowUploadingToBothSites", Recipe(FormatRecipe::kJpegLow,
                                           [](FormatRecipe& r) {
                                             r.jpegOptionLines = {"Quality=50"};
                                             r.height = 600;
                                             // SiteOf returns an entry that can be assigned, so
                                             // Picasa gets a check with a user and password while
                                             // Facebook gets only the check.
                                             r.SiteOf(UploadSite::kPicasa) = {true, "ann", "pw"};
                                             r.SiteOf(UploadSite::kFacebook).checked = true;
                                           })},
};

class RecipeRoundTrip : public RecipeTest, public testing::WithParamInterface<RoundTripCase> {};

// Save applies the recipe and writes it, Load reads the file into a fresh format, and ReadFrom
// rebuilds a recipe, so a field that any of the three drops or changes makes the comparison fail.
TEST_P(RecipeRoundTrip, ASavedFormatReadsBackAsTheSameRecipe) {
  const FormatRecipe& recipe = GetParam().recipe;
  PXBOutputFormat loaded;
  loaded.Load(Save(recipe).c_str());
  FormatRecipe read;
  read.ReadFrom(loaded);
  EXPECT_EQ(read, recipe);
}

INSTANTIATE_TEST_SUITE_P(Recipes, RecipeRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// A format changed from one of the savers webopts edits to another writes none of the old
// saver's keys.
TEST_F(RecipeTest, SaverOptionsOfAnotherFormatAreNotWritten) {
  // Both a WebP and a HEIC section are given while the format is HEIC; only the HEIC section may
  // reach the saved save operation.
  FormatRecipe recipe;
  recipe.fileFormat = FormatRecipe::kHeic;
  recipe.outputDirectory = "/tmp/out";
  recipe.saverOptionText = "[Save - WebP]\r\nLossless=1\r\n[Save - HEIC]\r\nSpeed=2\r\n";
  PXBOutputFormat format;
  format.Load(Save(recipe).c_str());
  ASSERT_GT(format.OperationCount(), 0u);
  // The save is taken to be the last operation in the chain, after any processing steps.
  const PXBOperation& save = *format.Operation(format.OperationCount() - 1);
  EXPECT_STREQ(save.Name().CStr(), "Save - Save HEIC");
  // Exact text match, so a WebP key left anywhere in the block fails the test.
  EXPECT_EQ(save.OptionTextBlock(), "[Save - HEIC]\r\nSpeed=2\r\n");
}

// --- Quick selection ---------------------------------------------------------------------------

constexpr char kResize800[] =
    "[Prepare - Process - Resize]\r\nWidth=800\r\nHeight=0\r\nPercentage=0\r\n"
    "[Process - Resize]\r\nEnlarge Algorithm=1\r\nShrink Algorithm=2\r\n";
// Same as kResize800 except the width; height 0 and percentage 0 in all three.
constexpr char kResize1600[] =
    "[Prepare - Process - Resize]\r\nWidth=1600\r\nHeight=0\r\nPercentage=0\r\n"
    "[Process - Resize]\r\nEnlarge Algorithm=1\r\nShrink Algorithm=2\r\n";
constexpr char kResize604[] =
    "[Prepare - Process - Resize]\r\nWidth=604\r\nHeight=0\r\nPercentage=0\r\n"
    "[Process - Resize]\r\nEnlarge Algorithm=1\r\nShrink Algorithm=2\r\n";
// The same rotate text appears in every preset below.
constexpr char kAutoRotate[] = "[Process - Rotate]\r\nDirection=-1\r\n";

// One quick-selection preset and the format it is expected to save.
struct PresetCase {
  const char* name;
  pxb::QuickPresetId preset;
  // Name and option text of each operation, in chain order.
  std::vector<std::pair<std::string, std::string>> operations;
  // Expected upload flags of the saved format, compared with PicasaUpload and FacebookUpload.
  bool picasa;
  bool facebook;
};

// Names the case in test output.
void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.name; }

// In every preset the rotate step comes just before the save; every one except OptimizeSize
// resizes first, and only WebWebp saves WebP, with an empty option block.
const PresetCase kPresets[] = {
    {"OptimizeSize",
     pxb::kOptimizeSize,
     {{"Process - Rotate", kAutoRotate}, {"Save - Save JPEG", "[Save - JPEG]\r\nQuality=95\r\n"}},
     false,
     false},
    {"PicasaLow",
     pxb::kPicasaLow,
     {{"Process - Resize", kResize800},
      {"Process - Rotate", kAutoRotate},
      {"Save - Save JPEG", "[Save - JPEG]\r\nQuality=75\r\n"}},
     true,
     false},
    {"PicasaHigh",
     pxb::kPicasaHigh,
     {{"Process - Resize", kResize1600},
      {"Process - Rotate", kAutoRotate},
      {"Save - Save JPEG", "[Save - JPEG]\r\nQuality=95\r\n"}},
     true,
     false},
    {"Facebook",
     pxb::kFacebookUpload,
     {{"Process - Resize", kResize604},
      {"Process - Rotate", kAutoRotate},
      {"Save - Save JPEG", "[Save - JPEG]\r\nQuality=75\r\n"}},
     false,
     true},
    {"Email",
     pxb::kEmail,
     {{"Process - Resize", kResize800},
      {"Process - Rotate", kAutoRotate},
      {"Save - Save JPEG", "[Save - JPEG]\r\nQuality=75\r\n"}},
     false,
     false},
    // The WebP saver's own defaults apply.
    {"WebWebp",
     pxb::kWebWebp,
     {{"Process - Resize", kResize1600}, {"Process - Rotate", kAutoRotate}, {"Save - Save WebP", ""}},
     false,
     false},
};

class QuickPresetFormat : public RecipeTest, public testing::WithParamInterface<PresetCase> {};

TEST_P(QuickPresetFormat, ANewFormatGetsThePresetsOperations) {
  const PresetCase& c = GetParam();
  FormatRecipe recipe;
  // kQuickPresets is indexed by the preset id; the output directory is set after ApplyTo, so the
  // directory checked below is the one given here.
  pxb::kQuickPresets[c.preset].ApplyTo(recipe);
  recipe.outputDirectory = "/home/ann/Pictures/pixbrook";

  PXBOutputFormat format;
  format.Load(Save(recipe).c_str());
  std::vector<std::pair<std::string, std::string>> operations;
  // Gathers each operation's name and option text in chain order, so one expectation compares the
  // whole chain, including its length and order.
  for (uint32_t i = 0; i < format.OperationCount(); ++i) {
    const PXBOperation& operation = *format.Operation(i);
    operations.emplace_back(operation.Name().CStr(), operation.OptionTextBlock());
  }
  EXPECT_EQ(operations, c.operations);
  EXPECT_STREQ(format.OutputDirectory().CStr(), "/home/ann/Pictures/pixbrook");
  // The log file is processing.log inside the output directory set above, and the expectations
  // below hold for every preset.
  EXPECT_STREQ(format.LogFile().CStr(), "/home/ann/Pictures/pixbrook/processing.log");
  EXPECT_EQ(format.LogOverwrite(), 1);
  EXPECT_EQ(format.OutputMode(), kOneToOne);
  EXPECT_EQ(format.PicasaUpload(), c.picasa);
  EXPECT_EQ(format.FacebookUpload(), c.facebook);
}

// Names each instance after its case, for example
// Presets/QuickPresetFormat.ANewFormatGetsThePresetsOperations/Email.
INSTANTIATE_TEST_SUITE_P(Presets, QuickPresetFormat, testing::ValuesIn(kPresets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
