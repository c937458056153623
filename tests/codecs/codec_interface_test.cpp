// The codec libraries through the host's registry and call blocks: which loader a file extension
// reaches, what every loader does with files it cannot read, and the rules every saver keeps.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pluginhost/pluginregistry.h"
#include "tests/codecs/codec_test_support.h"
#include "tests/codecs/fixture_writers.h"

namespace codec_test {
namespace {

namespace fs = std::filesystem;

// Built once on first use; Scan gets the plugins folder itself, because the parent_path of a path
// ending in a slash drops only the empty last part.
const PXBPluginRegistry& Registry() {
  static PXBPluginRegistry* registry = [] {
    auto* r = new PXBPluginRegistry();  // libraries stay loaded to the end, as in the host
    r->Scan(fs::path(PluginPath("")).parent_path().c_str(), nullptr, "");
    return r;
  }();
  return *registry;
}

struct ExtensionCase {
  const char* extension;
  const char* loader;
};

constexpr ExtensionCase kExtensionCases[] = {
    {"jpg", "Load - Load JPEG"},  {"jpeg", "Load - Load JPEG"}, {"jpe", "Load - Load JPEG"},
    {"jfif", "Load - Load JPEG"}, {"png", "Load - Load PNG"},   {"tif", "Load - Load TIFF"},
    {"tiff", "Load - Load TIFF"}, {"webp", "Load - Load WebP"}, {"heic", "Load - Load HEIF"},
    {"heif", "Load - Load HEIF"}, {"avif", "Load - Load HEIF"}, {"dng", "Load - Raw"},
    {"cr2", "Load - Raw"},        {"cr3", "Load - Raw"},        {"nef", "Load - Raw"},
    {"arw", "Load - Raw"},        {"orf", "Load - Raw"},        {"rw2", "Load - Raw"},
    {"raf", "Load - Raw"},        {"pef", "Load - Raw"},        {"srw", "Load - Raw"},
};

class ExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionTest, RegistryPicksTheCodecLoader) {
  // A negative index means no registered loader claims the extension.
  int32_t index = Registry().FindLoader(GetParam().extension);
  ASSERT_GE(index, 0) << GetParam().extension;
  // The whole registered name is compared, which includes the type prefix before " - ".
  EXPECT_STREQ(Registry().Get(index)->Name().CStr(), GetParam().loader);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ExtensionTest, ::testing::ValuesIn(kExtensionCases));

// The raw library is listed by its loader name, since it registers no saver.
TEST(CodecRegistry, SaversTheFormatsNameAreRegistered) {
  for (const char* name :
       {"Save - Save JPEG", "Save - Save PNG", "Save - Save TIFF", "Save - Save WebP",
        "Save - Save AVIF", "Save - Save HEIC", "Load - Raw"}) {
    EXPECT_GE(Registry().IndexOf(name), 0) << name;
  }
}

TEST(CodecRegistry, EveryLibraryAnswersItsInformationCall) {
  for (const char* library :
       {"jpegfx.so", "pngfx.so", "tifffx.so", "rawfx.so", "webpfx.so", "heiffx.so"}) {
    // Result starts at -1 so that a call that leaves it unwritten fails the check below.
    int32_t result = -1, version = 0;
    const char* description = nullptr;
    // Values and types are parallel arrays: two integers filled in by the call and one string
    // pointer that it sets.
    void* values[] = {&result, &version, &description};
    const int32_t types[] = {pxb::plugin::kTypeInteger, pxb::plugin::kTypeInteger,
                             pxb::plugin::kTypeStringOut};
    ASSERT_TRUE(
        pxb::plugin::GuardedCall(Function(library, "Info - GetInformation"), values, types, 3));
    EXPECT_EQ(result, 0) << library;
    // Every codec library must report this same version value.
    EXPECT_EQ(version, 0x01000000) << library;
    ASSERT_NE(description, nullptr) << library;
    EXPECT_GT(std::strlen(description), 0u) << library;
  }
}

// ---- loaders and files they cannot read

struct Loader {
  // File name of the library under the plugins folder.
  const char* library;
  // Registered name of the loader function inside that library.
  const char* function;
};

constexpr Loader kLoaders[] = {
    {"jpegfx.so", "Load - Load JPEG"}, {"pngfx.so", "Load - Load PNG"},
    {"tifffx.so", "Load - Load TIFF"}, {"rawfx.so", "Load - Raw"},
    {"webpfx.so", "Load - Load WebP"}, {"heiffx.so", "Load - Load HEIF"},
};

class LoaderFailureTest : public ::testing::TestWithParam<Loader> {};

TEST_P(LoaderFailureTest, MissingFileCannotBeOpened) {
  TempDir dir;
  // LoadWith gives the loader a 1 x 1 picture, so a product of zero below shows the loader emptied
  // it rather than leaving it untouched.
  Loaded loaded = LoadWith(GetParam().library, GetParam().function, dir.File("missing.img"));
  EXPECT_EQ(loaded.result, kCannotOpen);
  EXPECT_EQ(loaded.image->Width() * loaded.image->Height(), 0u);
  // The reason text must be the system message for the errno that opening the file raised.
  EXPECT_EQ(FailureReason(*loaded.image), std::strerror(ENOENT));
}

TEST_P(LoaderFailureTest, DirectoryCannotBeOpened) {
  TempDir dir;
  // The temporary directory is passed as if it were an image file.
  Loaded loaded = LoadWith(GetParam().library, GetParam().function, dir.path());
  EXPECT_EQ(loaded.result, kCannotOpen);
  EXPECT_EQ(FailureReason(*loaded.image), std::strerror(EISDIR));
}

TEST_P(LoaderFailureTest, EmptyAndForeignFilesLeaveNoPicture) {
  TempDir dir;
  // 4000 bytes of 'x', long enough to get past any header-length check.
  Bytes text(4000, 'x');
  // A file of another format: a valid GIF header and nothing else.
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  // Covers an empty file, plain text and a foreign format; each must give kCannotDecode, leave no
  // frames and set a reason.
  for (const Bytes& content : {Bytes{}, text, gif}) {
    WriteFile(dir.File("input"), content);
    Loaded loaded = LoadWith(GetParam().library, GetParam().function, dir.File("input"));
    EXPECT_EQ(loaded.result, kCannotDecode) << content.size() << " bytes";
    EXPECT_EQ(loaded.image->Width() * loaded.image->Height(), 0u);
    EXPECT_EQ(loaded.image->FrameCount(), 0u);
    EXPECT_FALSE(FailureReason(*loaded.image).empty()) << content.size() << " bytes";
    // A file that cannot be decoded at all must not be reported as a damaged picture.
    EXPECT_EQ(DamagedMark(*loaded.image), "") << content.size() << " bytes";
  }
}

TEST_P(LoaderFailureTest, LoadsWithoutTheOptionsEntry) {
  // Three entries, as stdfx's loader is called by some hosts: a real call, not a request.
  TempDir dir;
  // -7 is not a result code, so a loader that never writes the result fails the check.
  int32_t result = -7;
  qor_Image64bitRGB image;
  std::string path = dir.File("missing");
  // Only result, path and image are passed; there is no options path.
  void* values[] = {&result, path.data(), &image};
  ASSERT_TRUE(pxb::plugin::GuardedCall(Function(GetParam().library, GetParam().function), values,
                                       pxb::plugin::kLoadCall, 3));
  EXPECT_EQ(result, kCannotOpen);
}

// Names each instance by the library stem, for example jpegfx.
INSTANTIATE_TEST_SUITE_P(Codecs, LoaderFailureTest, ::testing::ValuesIn(kLoaders),
                         [](const auto& info) { return LibraryStem(info.param.library); });

// ---- savers

struct Saver {
  const char* library;
  const char* function;
  const char* extension;
  const char* mimeType;
};

constexpr Saver kSavers[] = {
    {"jpegfx.so", "Save - Save JPEG", ".jpg", "image/jpeg"},
    {"pngfx.so", "Save - Save PNG", ".png", "image/png"},
    {"tifffx.so", "Save - Save TIFF", ".tif", "image/tiff"},
    {"webpfx.so", "Save - Save WebP", ".webp", "image/webp"},
    {"heiffx.so", "Save - Save AVIF", ".avif", "image/avif"},
    {"heiffx.so", "Save - Save HEIC", ".heic", "image/heic"},
};

class SaverTest : public ::testing::TestWithParam<Saver> {};

// Each saver decides the extension from the last dot in the file-name part of the path, never from
// a dot in the directory.
TEST_P(SaverTest, NamesTheFileByTheLastDotOfItsName) {
  TempDir dir;
  fs::create_directories(dir.File("out.d"));
  struct Name {
    const char* requested;
    const char* written;  // before the extension
  };
  const Name names[] = {
      {"out.d/photo", "out.d/photo"},      // a dot in the directory stays
      {"out.d/photo.bmp", "out.d/photo"},  // the extension is replaced
      {"out.d/.hidden", "out.d/.hidden"},  // a leading dot is no extension
      {"out.d/archive.tar.gz", "out.d/archive.tar"},
  };
  // The same image is saved once for every name, and each save sets the written-path item again.
  auto image = MakeImage(4, 3, Pattern8);
  for (const Name& name : names) {
    // For example, with the JPEG saver archive.tar.gz becomes archive.tar.jpg.
    std::string expected = dir.File(name.written) + GetParam().extension;
    ASSERT_EQ(SaveWith(GetParam().library, GetParam().function, dir.File(name.requested), *image),
              kOk)
        << name.requested;
    EXPECT_TRUE(fs::exists(expected)) << expected;
    EXPECT_STREQ(image->GetInfoText(ns_qorlib::qor_InfoWrittenPath), expected.c_str());
    EXPECT_STREQ(image->GetInfoText(ns_qorlib::qor_InfoMimeType), GetParam().mimeType);
  }
}

TEST_P(SaverTest, EmptyPathWritesNothing) {
  TempDir dir;
  auto image = MakeImage(2, 2, Pattern8);
  // Working in the empty temporary directory means that a stray write through a relative path
  // would make it non-empty.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(SaveWith(GetParam().library, GetParam().function, "", *image), kNoFileName);
  EXPECT_FALSE(FailureReason(*image).empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // Leaves the temporary directory before its destructor removes it.
  ASSERT_EQ(chdir("/"), 0);
}

TEST_P(SaverTest, EmptyImageLeavesTheOldFileAndNamesIt) {
  TempDir dir;
  // The file that the save would replace, named with this saver's extension.
  std::string target = dir.File(std::string("photo") + GetParam().extension);
  WriteFile(target, Bytes{'o', 'l', 'd'});
  qor_Image64bitRGB empty;
  // The request names photo.bmp, so the written path is photo with the saver's extension, which is
  // the target file.
  EXPECT_EQ(SaveWith(GetParam().library, GetParam().function, dir.File("photo.bmp"), empty),
            kEmptyImage);
  EXPECT_EQ(FailureReason(empty), "the picture is empty");
  EXPECT_EQ(ReadFile(target), (Bytes{'o', 'l', 'd'}));
  // The written-path items are set before anything can fail, as the bitmap writer does.
  EXPECT_STREQ(empty.GetInfoText(ns_qorlib::qor_InfoWrittenPath), target.c_str());
  // Only the old file is present, so no temporary or partly written file was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_P(SaverTest, MissingDirectoryCannotBeCreated) {
  TempDir dir;
  auto image = MakeImage(2, 2, Pattern8);
  // Two missing folder levels; the saver must not create them.
  EXPECT_EQ(SaveWith(GetParam().library, GetParam().function, dir.File("no/such/photo"), *image),
            kCannotCreate);
  // The system message only needs to appear somewhere in the reason.
  EXPECT_NE(FailureReason(*image).find(std::strerror(ENOENT)), std::string::npos)
      << FailureReason(*image);
}

TEST_P(SaverTest, ReplacesAnExistingFileWhole) {
  TempDir dir;
  std::string target = dir.File(std::string("photo") + GetParam().extension);
  WriteFile(target, Bytes(100000, 0xAB));  // longer than the new file: no old tail may remain
  auto image = MakeImage(3, 3, Pattern8);
  ASSERT_EQ(SaveWith(GetParam().library, GetParam().function, target, *image), kOk);
  EXPECT_EQ(FailureReason(*image), "");
  Bytes written = ReadFile(target);
  EXPECT_LT(written.size(), 100000u);
  // The old content is filler bytes, so a changed first byte shows the new file begins at offset
  // 0.
  EXPECT_NE(written[0], 0xAB);
  // Replacing the file leaves no backup or temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The extension tells the two savers of the HEIF library apart.
INSTANTIATE_TEST_SUITE_P(Codecs, SaverTest, ::testing::ValuesIn(kSavers), [](const auto& info) {
  // Skips the dot of the extension, giving names such as heiffx_avif and heiffx_heic.
  return LibraryStem(info.param.library) + "_" + (info.param.extension + 1);
});

// ---- several workers at once

TEST(CodecThreads, WorkersSavingAndLoadingAtOnceGetTheirOwnPictures) {
  // The conversion runs one worker per processor, all calling the same functions.
  TempDir dir;
  // Each worker has its own picture, its own file name and its own counter in failures.
  constexpr int kWorkers = 4;
  std::vector<std::unique_ptr<qor_Image64bitRGB>> pictures;
  for (int w = 0; w < kWorkers; ++w) {
    // Smooth, so that JPEG keeps it close; the workers' pictures differ by 60 levels of red.
    pictures.push_back(MakeImage(40 + w, 30, [w](uint32_t x, uint32_t y) {
      return ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(x + 60 * w),
                                       static_cast<uint8_t>(y * 3), 100);
    }));
  }
  // One saver with its matching save and load entry points.
  struct Entries {
    const Saver* saver;
    pxb::plugin::PluginFunction save;
    pxb::plugin::PluginFunction load;
  };
  // Looked up before the workers start, as the host fills its registry before a run.
  std::vector<Entries> codecs;
  for (const Saver& saver : kSavers) {
    const std::string extension = saver.extension;
    // Both HEIF savers, .avif and .heic, read back through the one HEIF loader.
    const char* loader = extension == ".jpg"    ? "Load - Load JPEG"
                         : extension == ".png"  ? "Load - Load PNG"
                         : extension == ".tif"  ? "Load - Load TIFF"
                         : extension == ".webp" ? "Load - Load WebP"
                                                : "Load - Load HEIF";
    codecs.push_back(
        {&saver, Function(saver.library, saver.function), Function(saver.library, loader)});
  }
  // Each thread writes only the element at its own index, so the counters need no lock.
  std::vector<int> failures(kWorkers, 0);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    // Captures by reference everything but w, which is copied so that each thread keeps its own
    // index.
    workers.emplace_back([&, w] {
      for (const Entries& codec : codecs) {
        // One base name per worker; each saver adds its own extension, and every round overwrites
        // the same file.
        std::string name = dir.File("worker" + std::to_string(w));
        for (int round = 0; round < 3; ++round) {
          pxb::plugin::CallOutcome saved =
              pxb::plugin::CallSave(codec.save, name.c_str(), pictures[w].get(), "");
          std::string written = name + codec.saver->extension;
          qor_Image64bitRGB loaded;
          // Starts from a 1 x 1 picture, as the conversion does before a load.
          loaded.SetSize(1, 1);
          pxb::plugin::CallOutcome read =
              pxb::plugin::CallLoad(codec.load, written.c_str(), &loaded, "");
          // JPEG, WebP, AVIF and HEIC are lossy by default, but another worker's picture would
          // differ by far more.
          const std::string extension = codec.saver->extension;
          bool lossless = extension == ".png" || extension == ".tif";
          bool same = lossless ? SamePixels(loaded, *pictures[w])
                               : MaxDifference8(loaded, *pictures[w]) <= 24;
          // Width is checked first, so the pixel comparisons run only on pictures of equal size.
          if (!saved.Succeeded() || !read.Succeeded() || loaded.Width() != pictures[w]->Width() ||
              !same) {
            ++failures[w];
          }
        }
      }
    });
  }
  // All threads are joined before any counter is read.
  for (std::thread& worker : workers) worker.join();
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(failures[w], 0) << "worker " << w;
}

}  // namespace
}  // namespace codec_test
