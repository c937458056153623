// The savers and loaders with every key of their section written out at the declared default do
// what they do with a section that names none: the same file bytes from a saver, the same pixels
// from the JPEG loader, and no refusal from the raw loader.
#include <gtest/gtest.h>

#include <string>

#include "platform/inifile.h"
#include "plugins/options/heif_save_options.h"
#include "plugins/options/jpeg_load_options.h"
#include "plugins/options/jpeg_save_options.h"
#include "plugins/options/png_save_options.h"
#include "plugins/options/raw_load_options.h"
#include "plugins/options/tiff_save_options.h"
#include "plugins/options/webp_save_options.h"
#include "tests/codecs/codec_test_support.h"

namespace codec_test {
namespace {

// An option file holding a declaration's section written out in full.
template <typename Options>
std::string WriteDeclared(const TempDir& dir, const Options& options, const std::string& name) {
  pxb::IniDocument file;
  // Write fills the document with every key of the declaration's section. The EXPECT checks do not
  // stop the test, so a failed write or save still returns the path, and the later comparison is
  // what fails.
  EXPECT_TRUE(options.Write(&file));
  const std::string path = dir.File(name);
  EXPECT_TRUE(file.Save(path));
  return path;
}

// One saver under test: the library and saver names handed to SaveWith, the section an empty
// option file names, the extension the saver adds to the output base name, and the maker of the
// fully written option file.
struct SaverCase {
  const char* name;
  const char* library;
  const char* saver;
  const char* section;
  const char* extension;
  // Capture-free lambdas convert to this plain function pointer, which lets the table below stay a
  // constant array.
  std::string (*declared)(const TempDir& dir);
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const SaverCase& c, std::ostream* out) { *out << c.name; }

// Avif and Heic share heiffx.so but differ in saver and section, so each of the six rows checks
// its own declaration.
const SaverCase kSaverCases[] = {
    {"Jpeg", "jpegfx.so", "Save - Save JPEG", "Save - JPEG", ".jpg",
     [](const TempDir& dir) {
       return WriteDeclared(dir, pxb::options::JpegSaveOptions{}, "declared.ini");
     }},
    {"Png", "pngfx.so", "Save - Save PNG", "Save - PNG", ".png",
     [](const TempDir& dir) {
       return WriteDeclared(dir, pxb::options::PngSaveOptions{}, "declared.ini");
     }},
    {"Tiff", "tifffx.so", "Save - Save TIFF", "Save - TIFF", ".tif",
     [](const TempDir& dir) {
       return WriteDeclared(dir, pxb::options::TiffSaveOptions{}, "declared.ini");
     }},
    {"Webp", "webpfx.so", "Save - Save WebP", "Save - WebP", ".webp",
     [](const TempDir& dir) {
       return WriteDeclared(dir, pxb::options::WebpSaveOptions{}, "declared.ini");
     }},
    {"Avif", "heiffx.so", "Save - Save AVIF", "Save - AVIF", ".avif",
     [](const TempDir& dir) {
       return WriteDeclared(dir, pxb::options::AvifSaveOptions{}, "declared.ini");
     }},
    {"Heic", "heiffx.so", "Save - Save HEIC", "Save - HEIC", ".heic",
     [](const TempDir& dir) {
       return WriteDeclared(dir, pxb::options::HeicSaveOptions{}, "declared.ini");
     }},
};

class SaverDefaults : public testing::TestWithParam<SaverCase> {};

TEST_P(SaverDefaults, WrittenDefaultsSaveTheBytesOfAnEmptySection) {
  const SaverCase& c = GetParam();
  if (!PluginBuilt(c.library)) GTEST_SKIP() << c.library << " is not built";
  TempDir dir;
  auto image = MakeImage(40, 24, Pattern16);
  // The two option files have different names and the two outputs different base names, so neither
  // save overwrites the other in the shared directory.
  const std::string empty = WriteOptions(dir, c.section, {}, "empty.ini");
  ASSERT_EQ(SaveWith(c.library, c.saver, dir.File("empty"), *image, empty), kOk);
  ASSERT_EQ(SaveWith(c.library, c.saver, dir.File("declared"), *image, c.declared(dir)), kOk);
  const Bytes fromEmpty = ReadFile(dir.File(std::string("empty") + c.extension));
  // Without this, two failed saves would read as equal empty files and pass.
  ASSERT_FALSE(fromEmpty.empty());
  // Byte equality means any key whose written default differs from what the saver uses when the
  // key is absent changes the output and fails the case.
  EXPECT_EQ(ReadFile(dir.File(std::string("declared") + c.extension)), fromEmpty);
}

INSTANTIATE_TEST_SUITE_P(Savers, SaverDefaults, testing::ValuesIn(kSaverCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoaderDefaults, JpegDecodesAlikeWithTheDeclaredDefaults) {
  if (!PluginBuilt("jpegfx.so")) GTEST_SKIP() << "jpegfx.so is not built";
  TempDir dir;
  auto image = MakeImage(40, 24, Pattern8);
  // The input is saved with no option file, and both loads below read this one file.
  ASSERT_EQ(SaveWith("jpegfx.so", "Save - Save JPEG", dir.File("picture"), *image), kOk);
  const std::string empty = WriteOptions(dir, "Load - JPEG", {}, "empty.ini");
  const std::string declared = WriteDeclared(dir, pxb::options::JpegLoadOptions{}, "load.ini");
  Loaded fromEmpty = LoadWith("jpegfx.so", "Load - Load JPEG", dir.File("picture.jpg"), empty);
  Loaded fromDeclared =
      LoadWith("jpegfx.so", "Load - Load JPEG", dir.File("picture.jpg"), declared);
  ASSERT_EQ(fromEmpty.result, kOk);
  ASSERT_EQ(fromDeclared.result, kOk);
  // Pixels are compared rather than bytes because the loader yields an image, not a file.
  EXPECT_TRUE(SamePixels(*fromDeclared.image, *fromEmpty.image));
}

// The options are checked before the file is opened: a refused default would show as code 22.
TEST(LoaderDefaults, RawAcceptsTheDeclaredDefaults) {
  if (!PluginBuilt("rawfx.so")) GTEST_SKIP() << "rawfx.so is not built";
  TempDir dir;
  const std::string declared = WriteDeclared(dir, pxb::options::RawLoadOptions{}, "raw.ini");
  // missing.dng is never created, so once the options pass, the load can only fail at opening. The
  // reason is printed if another code comes back.
  Loaded loaded = LoadWith("rawfx.so", "Load - Raw", dir.File("missing.dng"), declared);
  EXPECT_EQ(loaded.result, kCannotOpen) << FailureReason(*loaded.image);
}

}  // namespace
}  // namespace codec_test
