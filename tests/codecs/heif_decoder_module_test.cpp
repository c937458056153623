// The HEIF plugin's decoder module: libheif is mapped only once a HEIF file is read, and a plugin
// whose module is missing or broken fails the load and says why. This program links no libheif of
// its own, so whatever of it is mapped, the plugin mapped.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "pluginhost/plugincall.h"
#include "pluginhost/pluginregistry.h"
#include "tests/codecs/codec_test_support.h"

namespace codec_test {
namespace {

namespace fs = std::filesystem;

constexpr char kHeif[] = "heiffx.so";
constexpr char kLoad[] = "Load - Load HEIF";
constexpr char kSaveHeic[] = "Save - Save HEIC";
constexpr char kLibheif[] = "/libheif.so";

// Whether a file whose path contains `name` is mapped into this process.
bool Mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// The application's decoder module as the kernel names its mapping; the broken-module tests leave
// look-alikes of that name in other folders mapped.
std::string ModuleFile() {
  return fs::weakly_canonical(fs::path(PluginPath(kHeif)).parent_path().parent_path() /
                              "libpxbheifdecode.so")
      .string();
}

// A small HEIC picture written by the plugin's own saver, whose encoder runs in a program of its
// own; false when this system's libheif has no HEVC encoder.
bool WriteHeic(const std::string& path) {
  auto picture = MakeImage(16, 16, Pattern8);
  return SaveWith(kHeif, kSaveHeic, path, *picture) == kOk;
}

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A plugin whose decoder module is missing or is no decoder module.
struct BrokenModule {
  const char* name;
  bool pluginAsModule;  // a library without the entry point where the module belongs
  // What the reason says after "the HEIF decoder cannot be loaded: <module path>".
  const char* reason;
};

constexpr BrokenModule kBrokenModules[] = {
    {"missing", false, ": cannot open shared object file: No such file or directory"},
    {"without_entry_point", true, " lacks the entry point pxb_heif_decode_v1"},
};

void PrintTo(const BrokenModule& broken, std::ostream* out) { *out << broken.name; }

class HeifBrokenModule : public ::testing::TestWithParam<BrokenModule> {};

TEST_P(HeifBrokenModule, LoadFailsAndSaysWhy) {
  const BrokenModule& broken = GetParam();
  TempDir dir;
  const std::string picture = dir.File("photo.heic");
  if (!WriteHeic(picture)) GTEST_SKIP() << "no HEVC encoder";
  const Bytes written = ReadFile(picture);
  // A copy of the plugin at another path is a library of its own, which looks for its module one
  // folder above the copy.
  ASSERT_TRUE(fs::create_directory(dir.File("plugins")));
  fs::copy_file(PluginPath(kHeif), dir.File("plugins/heiffx.so"));
  std::vector<std::string> expectedEntries = {"photo.heic", "plugins"};
  if (broken.pluginAsModule) {
    fs::copy_file(PluginPath(kHeif), dir.File("libpxbheifdecode.so"));
    expectedEntries.insert(expectedEntries.begin(), "libpxbheifdecode.so");
  }
  StandardFunctionDLL::StdFuncDLL alone;
  ASSERT_TRUE(alone.Load(dir.File("plugins/heiffx.so").c_str()));
  pxb::plugin::PluginFunction load = alone.FindFunction(kLoad);
  ASSERT_NE(load, nullptr);

  const std::string expected = "the HEIF decoder cannot be loaded: " + dir.path() +
                               "/plugins/../libpxbheifdecode.so" + broken.reason;
  // The second load meets the failure the first one found.
  for (int attempt = 0; attempt < 2; ++attempt) {
    qor_Image64bitRGB image;
    image.SetSize(1, 1);
    pxb::plugin::CallOutcome outcome =
        pxb::plugin::CallLoad(load, picture.c_str(), &image, "/nonexistent/loadoptions.ini");
    EXPECT_FALSE(outcome.threw);
    EXPECT_EQ(outcome.result, kCannotDecode) << attempt;
    EXPECT_EQ(FailureReason(image), expected) << attempt;
    EXPECT_EQ(image.Width(), 0u);
  }
  EXPECT_EQ(ReadFile(picture), written);
  EXPECT_EQ(Entries(dir.path()), expectedEntries);
  EXPECT_FALSE(Mapped(kLibheif));
}

INSTANTIATE_TEST_SUITE_P(Modules, HeifBrokenModule, ::testing::ValuesIn(kBrokenModules),
                         [](const auto& info) { return std::string(info.param.name); });

// How far a fresh start got, as the exit code of the process that made it.
enum ProbeExit : int {
  kProbeOk = 0,
  kMappedAtStart = 10,
  kNoHeifFunctions,
  kMappedByScan,
  kMappedBySelfDescription,
  kNoEncoder,
  kMappedBySave,
  kLoadFailed,
  kNotMappedAfterLoad,
};

const char* Describe(int exitCode) {
  switch (exitCode) {
    case kProbeOk:
      return "ok";
    case kMappedAtStart:
      return "libheif was mapped before the plugins were scanned";
    case kNoHeifFunctions:
      return "the scan found no HEIF loader or HEIC saver";
    case kMappedByScan:
      return "scanning the plugins mapped libheif or the module";
    case kMappedBySelfDescription:
      return "describing the functions mapped libheif or the module";
    case kMappedBySave:
      return "saving a HEIC file mapped libheif or the module";
    case kLoadFailed:
      return "the HEIF file did not load";
    case kNotMappedAfterLoad:
      return "the load did not go through libheif in the module";
    default:
      return "the probe died";
  }
}

// A start as the programs make it: every plugin scanned and every function asked to describe
// itself; then a HEIC file saved, whose encoder runs in a program of its own, and read back.
int ProbeFreshStart(const std::string& picture) {
  const std::string module = ModuleFile();
  if (Mapped(kLibheif)) return kMappedAtStart;
  PXBPluginRegistry registry;
  const std::string plugins = PluginPath("");
  registry.Scan(plugins.c_str(), nullptr, "");
  const int32_t saver = registry.IndexOf(kSaveHeic);
  if (registry.IndexOf(kLoad) < 0 || saver < 0) return kNoHeifFunctions;
  if (Mapped(kLibheif) || Mapped(module)) return kMappedByScan;
  // Every function of every library, the "Info - " ones that the registry leaves out included.
  for (int32_t l = 0; l < registry.LibraryCount(); ++l) {
    const StandardFunctionDLL::StdFuncDLL& library = *registry.Library(l);
    for (int32_t f = 0; f < library.Count(); ++f) {
      char functionName[pxb::plugin::kNameBufferSize] = {};
      library.FunctionName(f, functionName);
      const char* name = nullptr;
      const char* text = nullptr;
      void* values[] = {nullptr, &name, &text};
      const int32_t types[] = {pxb::plugin::kRequestDescribe, pxb::plugin::kTypeStringOut,
                               pxb::plugin::kTypeStringOut};
      pxb::plugin::GuardedCall(library.FunctionPointer(f), values, types, 3);
    }
  }
  if (Mapped(kLibheif) || Mapped(module)) return kMappedBySelfDescription;
  auto written = MakeImage(16, 16, Pattern8);
  if (pxb::plugin::CallSave(registry.Get(saver)->Entry(), picture.c_str(), written.get(),
                            "/nonexistent/x.pbfex")
          .result != kOk) {
    return kNoEncoder;
  }
  if (Mapped(kLibheif) || Mapped(module)) return kMappedBySave;
  qor_Image64bitRGB image;
  image.SetSize(1, 1);
  if (registry.LoadImageFile(picture.c_str(), &image, "") != kOk || image.Width() != 16) {
    return kLoadFailed;
  }
  if (!Mapped(kLibheif) || !Mapped(module)) return kNotMappedAfterLoad;
  return kProbeOk;
}

TEST(HeifDecoderModule, AStartMapsNoLibheifUntilAHeifFileIsRead) {
  TempDir dir;
  // The child makes the whole start itself; nothing in this program maps libheif, so the tests
  // that ran before in this process do not count.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(ProbeFreshStart(dir.File("photo.heic")));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the probe was killed by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kNoEncoder) GTEST_SKIP() << "no HEVC encoder";
  EXPECT_EQ(WEXITSTATUS(status), kProbeOk) << Describe(WEXITSTATUS(status));
}

}  // namespace
}  // namespace codec_test
