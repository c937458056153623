// The registry as the main program fills it: a scan of a plugins folder, then lookups by name and
// by extension, and the loading of an image file through them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/qor_image.h"
#include "pluginhost/plugin_folder.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/pluginregistry.h"

namespace {

using pxb::testing::BuiltPlugin;
using pxb::testing::PluginFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string Fixture(const std::string& name) {
  return std::string(PXB_FIXTURE_PLUGIN_DIR) + "/fixture_" + name + ".so";
}

std::vector<std::string> Names(const PXBPluginRegistry& registry) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < registry.Count(); ++i) names.emplace_back(registry.Get(i)->Name().CStr());
  return names;
}

TEST(RegistryTest, EmptyOrMissingFolderGivesAnEmptyRegistry) {
  PluginFolder folder;
  for (const std::string& directory : {folder.PluginDirectory(), folder.Root() + "/absent"}) {
    PXBPluginRegistry registry;
    std::vector<std::string> lines;
    registry.Scan(
        directory.c_str(),
        [&](const ns_qorlib::qor_String& line) { lines.emplace_back(line.CStr()); }, " loaded");
    EXPECT_EQ(registry.Count(), 0) << directory;
    EXPECT_EQ(registry.LibraryCount(), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_STREQ(registry.ReadableExtensions().CStr(), "");
    EXPECT_EQ(registry.IndexOf("Load - Load Bitmap"), -1);
    EXPECT_EQ(registry.FindLoader("bmp"), -1);
    ns_qorlib::qor_Image64bitRGB image;
    EXPECT_EQ(registry.LoadImageFile("/tmp/photo.bmp", &image, ""), -1);
  }
}

TEST(RegistryTest, StandardPluginIsRegisteredByNameWithoutItsInfoFunction) {
  PluginFolder folder;
  folder.Add(BuiltPlugin("stdfx.so"), "stdfx.so");
  PXBPluginRegistry registry;
  EXPECT_THAT(folder.Scan(registry), ElementsAre("*.bmp; loaded"));

  EXPECT_THAT(Names(registry),
              ElementsAre("Load - Load Bitmap", "Process - Brightness", "Process - Crop",
                          "Process - Frame", "Process - Grayscale", "Process - Overimpose",
                          "Process - Resize", "Process - Rotate", "Save - Save Bitmap"));
  for (int32_t i = 0; i < registry.Count(); ++i) {
    EXPECT_STREQ(registry.Get(i)->Extensions().CStr(), "*.bmp;");
    EXPECT_NE(registry.Get(i)->Entry(), nullptr);
    EXPECT_EQ(registry.IndexOf(registry.Get(i)->Name().CStr()), i);
  }
  EXPECT_STREQ(registry.ReadableExtensions().CStr(), "*.bmp;");
  EXPECT_EQ(registry.IndexOf("Info - GetInformation"), -1);
  EXPECT_EQ(registry.IndexOf("load - load bitmap"), -1);  // names compare byte for byte
  EXPECT_EQ(registry.IndexOf("Load - Load Bitmap "), -1);
  EXPECT_EQ(registry.Get(registry.Count()), nullptr);
  EXPECT_EQ(registry.Get(-1), nullptr);
}

// Libraries are taken from the last path of the walk to the first, so the copy in the
// subdirectory (walked after the folder's own files) owns every name.
TEST(RegistryTest, TwoCopiesRegisterEachNameOnceFromTheLaterPath) {
  PluginFolder folder;
  folder.Add(BuiltPlugin("stdfx.so"), "stdfx.so");
  std::string later = folder.Add(BuiltPlugin("stdfx.so"), "a/stdfx.so");
  PXBPluginRegistry registry;
  EXPECT_THAT(folder.Scan(registry), ElementsAre("*.bmp; loaded", "*.bmp; loaded"));

  EXPECT_EQ(registry.Count(), 9);
  EXPECT_STREQ(registry.ReadableExtensions().CStr(), "*.bmp;*.bmp;");
  ASSERT_EQ(registry.LibraryCount(), 2);
  const auto* first = registry.Library(0);
  const auto* second = registry.Library(1);
  EXPECT_EQ(std::string(first->Path().CStr()), later);
  ASSERT_NE(first->FindFunction("Load - Load Bitmap"), second->FindFunction("Load - Load Bitmap"))
      << "the copies must be separate libraries";
  for (int32_t i = 0; i < registry.Count(); ++i) {
    const auto* function = registry.Get(i);
    EXPECT_EQ(function->Entry(), first->FindFunction(function->Name().CStr()))
        << function->Name().CStr();
  }
}

TEST(RegistryTest, BrokenLibrariesAreSkippedSilently) {
  PluginFolder folder;
  folder.Add(BuiltPlugin("stdfx.so"), "stdfx.so");
  folder.Add(Fixture("missingexport"), "missingexport.so");
  folder.Add(Fixture("badcount"), "sub/badcount.so");
  folder.Add(Fixture("codec"), "codec.so.disabled");  // not a *.so name
  pxb::testing::PluginFolder scratch;
  std::string junk = scratch.Root() + "/junk";
  {
    FILE* file = std::fopen(junk.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not a library\n", file);
    std::fclose(file);
  }
  folder.Add(junk, "junk.so");
  folder.Add(junk, "empty.so/inner.so");  // a directory named like a library holds a broken one

  PXBPluginRegistry registry;
  EXPECT_THAT(folder.Scan(registry), ElementsAre("*.bmp; loaded"));
  EXPECT_EQ(registry.LibraryCount(), 1);
  EXPECT_EQ(registry.Count(), 9);
  EXPECT_EQ(registry.IndexOf("Process - Never Registered"), -1);
  EXPECT_EQ(registry.IndexOf("Load - Codec"), -1);
}

TEST(RegistryTest, SkippedLibraryReasonGoesToTheDebugLog) {
  PluginFolder folder;
  folder.Add(Fixture("missingexport"), "missingexport.so");
  setenv("PIXBROOK_DEBUG", "1", 1);
  ::testing::internal::CaptureStderr();
  PXBPluginRegistry registry;
  folder.Scan(registry);
  std::string log = ::testing::internal::GetCapturedStderr();
  unsetenv("PIXBROOK_DEBUG");
  EXPECT_THAT(log, HasSubstr("missingexport.so"));
  EXPECT_THAT(log, HasSubstr("GetExportedFunctionPointer"));

  ::testing::internal::CaptureStderr();
  folder.Scan(registry);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "quiet unless asked for";
}

TEST(RegistryTest, FunctionsWithGarbageNamesOrEntriesAreLeftOut) {
  PluginFolder folder;
  folder.Add(Fixture("badnames"), "badnames.so");
  PXBPluginRegistry registry;
  EXPECT_THAT(folder.Scan(registry), ElementsAre(" loaded"));
  EXPECT_THAT(Names(registry), ElementsAre("Process - Fine", "Process - " + std::string(245, 'y')));
}

TEST(RegistryTest, LibraryWithoutLoaderHasEmptyExtensionsAndIsNeverALoader) {
  PluginFolder folder;
  folder.Add(Fixture("saveonly"), "saveonly.so");
  folder.Add(Fixture("infoonly"), "infoonly.so");
  PXBPluginRegistry registry;
  EXPECT_THAT(folder.Scan(registry), ElementsAre(" loaded", " loaded"));
  EXPECT_EQ(registry.LibraryCount(), 2);  // the info-only library stays loaded
  EXPECT_THAT(Names(registry), ElementsAre("Save - Save Only"));
  EXPECT_STREQ(registry.Get(0)->Extensions().CStr(), "");
  EXPECT_STREQ(registry.ReadableExtensions().CStr(), "");
  EXPECT_EQ(registry.FindLoader("only"), -1);
  EXPECT_EQ(registry.FindLoader(""), -1);
}

// A library's extension list comes from its last loader, and within a library the first of two
// functions with one name keeps it.
TEST(RegistryTest, ExtensionsComeFromTheLastLoaderAndRepeatedNamesKeepTheFirst) {
  PluginFolder folder;
  folder.Add(Fixture("codec"), "codec.so");
  PXBPluginRegistry registry;
  EXPECT_THAT(folder.Scan(registry), ElementsAre("*.jpg;*.tiff; loaded"));
  EXPECT_THAT(Names(registry), ElementsAre("Load - Codec", "Load - Codec Preview", "Save - Codec"));
  for (int32_t i = 0; i < registry.Count(); ++i) {
    EXPECT_STREQ(registry.Get(i)->Extensions().CStr(), "*.jpg;*.tiff;");
  }
  ns_qorlib::qor_Image64bitRGB image;
  auto outcome = pxb::plugin::CallSave(registry.Get(registry.IndexOf("Save - Codec"))->Entry(),
                                       "/tmp/x.jpg", &image, "");
  EXPECT_EQ(outcome.result, 21);
}

struct LoaderCase {
  const char* extension;
  const char* loader;  // null: none
};
void PrintTo(const LoaderCase& c, std::ostream* out) { *out << '"' << c.extension << '"'; }

constexpr LoaderCase kLoaderCases[] = {
    {"jpg", "Load - Codec"},
    {"jp", "Load - Codec"},   // ".jp" is part of "*.jpg;"
    {"tif", "Load - Codec"},  // ".tif" is part of "*.tiff;"
    {"tiff", "Load - Codec"},
    {"bmp", "Load - Load Bitmap"},
    {"bm", "Load - Load Bitmap"},
    {"", "Load - Codec"},  // the bare "." matches the first library with any loader
    {"pg", nullptr},       // ".pg" is not in "*.jpg;"
    {"wrong", nullptr},    // only the last loader's list counts
    {"thr", "Load - Throwing"},
    {"only", nullptr},  // a saver's list is never a loader's
    {"gif", nullptr},
    {"JPG", nullptr},  // callers pass lower case
};

// One folder with the standard plugin and three fixtures, scanned once for the lookup tables.
class ScannedRegistry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new PluginFolder;
    folder_->Add(BuiltPlugin("stdfx.so"), "stdfx.so");
    folder_->Add(Fixture("codec"), "codec.so");
    folder_->Add(Fixture("throwing"), "throwing.so");
    folder_->Add(Fixture("saveonly"), "saveonly.so");
    registry_ = new PXBPluginRegistry;
    folder_->Scan(*registry_);
  }
  static void TearDownTestSuite() {
    delete registry_;
    delete folder_;
    registry_ = nullptr;
    folder_ = nullptr;
  }
  static PluginFolder* folder_;
  static PXBPluginRegistry* registry_;
};
PluginFolder* ScannedRegistry::folder_ = nullptr;
PXBPluginRegistry* ScannedRegistry::registry_ = nullptr;

class FindLoaderTest : public ScannedRegistry, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(FindLoaderTest, FindsTheFirstLoaderWhoseListHoldsTheExtension) {
  int32_t index = registry_->FindLoader(GetParam().extension);
  if (GetParam().loader == nullptr) {
    EXPECT_EQ(index, -1);
  } else {
    ASSERT_GE(index, 0);
    EXPECT_STREQ(registry_->Get(index)->Name().CStr(), GetParam().loader);
  }
}

INSTANTIATE_TEST_SUITE_P(Extensions, FindLoaderTest, ::testing::ValuesIn(kLoaderCases));

struct LoadFileCase {
  const char* path;
  int32_t result;
  bool byCodec;  // the codec fixture got the call (it records the path in item 16)
};
void PrintTo(const LoadFileCase& c, std::ostream* out) { *out << c.path; }

constexpr LoadFileCase kLoadFileCases[] = {
    {"/pictures/photo.JPG", 0, true},  // the extension is lower-cased
    {"/pictures/photo.tif", 0, true},
    {"/pictures.d/photo", 0, true},  // no "." in the name: the first library with a loader
    {"/pictures/photo.gif", -1, false},
    {"/pictures/photo.thr", 1, false},    // the loader threw: the preset result stays
    {"/pictures/missing.bmp", 1, false},  // the bitmap loader cannot open it
};

class LoadImageFileTest : public ScannedRegistry,
                          public ::testing::WithParamInterface<LoadFileCase> {};

TEST_P(LoadImageFileTest, CallsTheLoaderForTheFileNameExtension) {
  const LoadFileCase& c = GetParam();
  ns_qorlib::qor_Image64bitRGB image;
  ASSERT_TRUE(image.SetSize(1, 1));
  EXPECT_EQ(registry_->LoadImageFile(c.path, &image, "/settings/loadoptions.ini"), c.result);
  if (c.byCodec) {
    EXPECT_EQ(image.Height(), 2u);
    EXPECT_STREQ(image.GetInfoText(ns_qorlib::qor_InfoWrittenPath), c.path);
    EXPECT_STREQ(image.GetInfoText(ns_qorlib::qor_InfoMimeType), "/settings/loadoptions.ini");
  } else {
    EXPECT_EQ(image.FindInfo(ns_qorlib::qor_InfoWrittenPath), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, LoadImageFileTest, ::testing::ValuesIn(kLoadFileCases));

}  // namespace
