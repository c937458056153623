// "Save - Save Bitmap": the exact file it writes, the name it gives it, and what a failed save
// leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "core/qor_image.h"
#include "platform/temp_dir.h"
#include "pluginhost/plugininterface.h"
#include "stdfx/stdfx_library.h"

namespace stdfx_test {
namespace {

using ns_qorlib::qor_Image64bitRGB;
using ns_qorlib::qor_MakePixel;
using ns_qorlib::qor_MakePixel8;

// Gives the failure-reason text, or an empty string when the image holds no such item (FindInfo
// below 0), so a reason can be compared after any save.
std::string ReasonOf(const qor_Image64bitRGB& image) {
  return image.FindInfo(pxb::plugin::kInfoFailureReason) < 0
             ? std::string()
             : image.GetInfoText(pxb::plugin::kInfoFailureReason);
}

// The 70 bytes are a 14-byte file header, a 40-byte info header and four 4-byte pixels. Rows go
// bottom row first, and each pixel is stored as blue, green, red, fourth, keeping only the high
// byte of every 16-bit channel. So the pixel with red 0x01FF, green 0x0280, blue 0x0300 and fourth
// 0x4400 ends as 03 02 01 44, and 0x01FF gives 01 rather than a rounded 02.
TEST(BitmapWriteTest, TwoByTwoImageIsSeventyBytesBottomUp) {
  pxb::testing::ScopedTempDir directory;
  qor_Image64bitRGB image;
  ASSERT_TRUE(image.SetSize(2, 2));
  image.SetPixel(0, 0, qor_MakePixel8(255, 255, 255));
  image.SetPixel(0, 1, qor_MakePixel(0x01FF, 0x0280, 0x0300, 0x4400));  // high bytes only
  image.SetPixel(1, 0, qor_MakePixel8(0x10, 0x20, 0x30));
  image.SetPixel(1, 1, qor_MakePixel8(0, 0, 0, 0x99));

  std::string path = directory.File("pair.bmp");
  ASSERT_EQ(SaveFile(path, image), 0);
  // clang-format off
  const std::string expected = std::string(
      "BM" "\x46\0\0\0" "\0\0\0\0" "\x36\0\0\0"                // file header: 70 bytes, data at 54
      "\x28\0\0\0" "\x02\0\0\0" "\x02\0\0\0" "\x01\0" "\x20\0"  // 40-byte header, 2 x 2, 32 bits
      "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"        // compression ... colours: 0
      "\x30\x20\x10\0" "\0\0\0\x99"                             // image row 1 first
      "\xFF\xFF\xFF\0" "\x03\x02\x01\x44",                      // then row 0
      70);
  // clang-format on
  EXPECT_EQ(pxb::testing::ReadBytes(path), expected);
  // A successful save leaves two info items on the image: the path actually written and the MIME
  // type.
  EXPECT_STREQ(image.GetInfoText(ns_qorlib::qor_InfoWrittenPath), path.c_str());
  EXPECT_STREQ(image.GetInfoText(ns_qorlib::qor_InfoMimeType), "image/bmp");
}

// Three rows of five columns, each pixel coloured from its row and column, must come back from
// LoadFile unchanged apart from the fourth channel.
TEST(BitmapWriteTest, SavedFileLoadsBackWithTheSameColours) {
  pxb::testing::ScopedTempDir directory;
  qor_Image64bitRGB image;
  ASSERT_TRUE(image.SetSize(3, 5));
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      image.SetPixel(y, x,
                     qor_MakePixel8(static_cast<uint8_t>(40 * x + y), static_cast<uint8_t>(y * 90),
                                    static_cast<uint8_t>(255 - x), 0x7F));
    }
  }
  std::string path = directory.File("round.bmp");
  ASSERT_EQ(SaveFile(path, image), 0);
  qor_Image64bitRGB loaded;
  // The loaded image starts at 1 x 1, and LoadFile must replace that with the file's 3 x 5.
  ASSERT_TRUE(loaded.SetSize(1, 1));
  ASSERT_EQ(LoadFile(path, loaded), 0);
  ASSERT_EQ(loaded.Height(), 3u);
  ASSERT_EQ(loaded.Width(), 5u);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      // The fourth channel is written but never read back.
      EXPECT_EQ(loaded.GetPixel(y, x), image.GetPixel(y, x) & ~uint64_t{0xFFFF}) << y << "," << x;
    }
  }
}

// The extension of the file name is replaced; a "." in a directory name is not an extension.
struct NameCase {
  // Name handed to SaveFile, relative to the temporary directory.
  const char* requested;
  // Name SaveFile must write and report as the written path, also relative to that directory.
  const char* written;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.requested; }

// Only the last extension is swapped ("photo.tar.gz" gives "photo.tar.bmp"), a name that starts
// with a dot keeps it and gains ".bmp", and a trailing dot counts as an empty extension.
constexpr NameCase kNameCases[] = {
    {"photo.jpg", "photo.bmp"},
    {"photo.tar.gz", "photo.tar.bmp"},
    {"photo", "photo.bmp"},
    {".photo", ".photo.bmp"},
    {"out.d/photo", "out.d/photo.bmp"},
    {"out.d/.photo", "out.d/.photo.bmp"},
    {"out.d/photo.png", "out.d/photo.bmp"},
    {"photo.", "photo.bmp"},
};

class OutputNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNameTest, WritesTheNameWithABmpExtensionAndReportsIt) {
  pxb::testing::ScopedTempDir directory;
  // The subfolder takes the "out.d/..." names and puts a dot into a directory part of the path.
  ASSERT_EQ(mkdir(directory.File("out.d").c_str(), 0755), 0);
  qor_Image64bitRGB image;
  ASSERT_TRUE(image.SetSize(1, 1));
  image.SetPixel(0, 0, 0);
  ASSERT_EQ(SaveFile(directory.File(GetParam().requested), image), 0);
  std::string written = directory.File(GetParam().written);
  EXPECT_STREQ(image.GetInfoText(ns_qorlib::qor_InfoWrittenPath), written.c_str());
  // 58 bytes: 54 bytes of headers plus one 4-byte pixel.
  EXPECT_EQ(pxb::testing::ReadBytes(written).size(), 58u);
  std::set<std::string> expected = {"out.d"};
  // Names with a slash lie inside out.d, so only a top-level written file joins out.d in the
  // expected listing.
  if (std::string(GetParam().written).find('/') == std::string::npos) {
    expected.insert(GetParam().written);
  }
  EXPECT_EQ(pxb::testing::ListDirectory(directory.path()), expected) << "nothing else is written";
}

INSTANTIATE_TEST_SUITE_P(Names, OutputNameTest, ::testing::ValuesIn(kNameCases));

// An empty name is refused with 1024, and neither the written path nor the MIME type item is set.
TEST(BitmapWriteTest, EmptyNameGives1024AndNoItems) {
  qor_Image64bitRGB image;
  ASSERT_TRUE(image.SetSize(1, 1));
  EXPECT_EQ(SaveFile("", image), 1024);
  EXPECT_EQ(ReasonOf(image), "no file name given");
  EXPECT_EQ(image.FindInfo(ns_qorlib::qor_InfoWrittenPath), -1);
  EXPECT_EQ(image.FindInfo(ns_qorlib::qor_InfoMimeType), -1);
}

// A missing folder fails with 1, and the reason names that folder with the system's message; the
// written path, already ending in .bmp, and the MIME type are set all the same.
TEST(BitmapWriteTest, UncreatableFileGivesOneWithTheItemsAlreadySet) {
  pxb::testing::ScopedTempDir directory;
  qor_Image64bitRGB image;
  ASSERT_TRUE(image.SetSize(1, 1));
  std::string requested = directory.File("missing/photo.jpg");
  EXPECT_EQ(SaveFile(requested, image), 1);
  EXPECT_EQ(ReasonOf(image), directory.File("missing/") + ": No such file or directory");
  EXPECT_STREQ(image.GetInfoText(ns_qorlib::qor_InfoWrittenPath),
               directory.File("missing/photo.bmp").c_str());
  EXPECT_STREQ(image.GetInfoText(ns_qorlib::qor_InfoMimeType), "image/bmp");
}

// A write that fails part way (here: the file size limit) leaves the earlier file as it was and no
// partial file beside it.
TEST(BitmapWriteTest, FailedWriteKeepsTheExistingFile) {
  pxb::testing::ScopedTempDir directory;
  std::string path = directory.File("keep.bmp");
  const std::string original(100, 'K');
  pxb::testing::WriteBytes(path, original);
  ASSERT_NE(SaveBitmap(), nullptr);  // load the library here, not in the child
  int result = pxb::testing::RunInChild([&] {
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    // 200 bytes is below the 1654 the image needs (54 + 400 pixels x 4), so the write stops part
    // way.
    struct rlimit limit = {200, 200};
    // Codes 100 to 102 mark failed set-up or a wrong reason, apart from SaveFile's own results.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    qor_Image64bitRGB image;
    if (!image.SetSize(20, 20)) return 101;  // 1654 bytes to write
    for (uint32_t y = 0; y < 20; ++y) {
      for (uint32_t x = 0; x < 20; ++x) image.SetPixel(y, x, 0);
    }
    int32_t saved = SaveFile(path, image);
    // The reason is the system's: the file size limit.
    if (saved == 2 && ReasonOf(image) != path + ": File too large") return 102;
    return saved;
  });
  // The child's return value comes back as result, so 2 means SaveFile failed on the write with
  // the expected reason.
  EXPECT_EQ(result, 2);
  EXPECT_EQ(pxb::testing::ReadBytes(path), original);
  EXPECT_EQ(pxb::testing::ListDirectory(directory.path()), std::set<std::string>{"keep.bmp"});
}

// A 1 x 2 image makes 54 + 2 x 4 = 62 bytes, so the 500-byte file must be replaced outright, with
// no stale tail and no extra file.
TEST(BitmapWriteTest, SavingReplacesAnExistingFile) {
  pxb::testing::ScopedTempDir directory;
  std::string path = directory.File("again.bmp");
  pxb::testing::WriteBytes(path, std::string(500, 'x'));
  qor_Image64bitRGB image;
  ASSERT_TRUE(image.SetSize(1, 2));
  image.SetPixel(0, 0, 0);
  image.SetPixel(0, 1, 0);
  ASSERT_EQ(SaveFile(path, image), 0);
  EXPECT_EQ(pxb::testing::ReadBytes(path).size(), 62u);
  EXPECT_EQ(pxb::testing::ListDirectory(directory.path()), std::set<std::string>{"again.bmp"});
}

// A folder that cannot take the file: the code, the system's reason, and nothing left behind in
// it, neither a file nor a temporary.
struct UnwritableCase {
  const char* name;
  bool needsPermissions;  // root writes into read-only folders
  // Makes the folder unable to take photo.bmp before the save.
  void (*prepare)(const std::string& folder);
  std::string (*reason)(const std::string& folder);
  std::set<std::string> left;  // the folder's entries afterwards
};
void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }

// A read-only folder must give Permission denied on the folder itself and stay empty. A folder
// already named photo.bmp gives Is a directory and must be the only entry left.
const UnwritableCase kUnwritableCases[] = {
    {"read_only_folder",
     true,
     [](const std::string& folder) { chmod(folder.c_str(), 0555); },
     [](const std::string& folder) { return folder + "/: Permission denied"; },
     {}},
    {"name_taken_by_a_folder",
     false,
     [](const std::string& folder) { mkdir((folder + "/photo.bmp").c_str(), 0755); },
     [](const std::string& folder) { return folder + "/photo.bmp: Is a directory"; },
     {"photo.bmp"}},
};

class UnwritableTargetTest : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableTargetTest, FailsWithTheSystemsReasonAndLeavesNothing) {
  const UnwritableCase& c = GetParam();
  // A root process would write into the read-only folder anyway, so that case is skipped there.
  if (c.needsPermissions && geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  pxb::testing::ScopedTempDir directory;
  const std::string folder = directory.File("out");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  c.prepare(folder);
  qor_Image64bitRGB image;
  ASSERT_TRUE(image.SetSize(2, 2));
  for (uint32_t y = 0; y < 2; ++y) image.SetPixel(y, 0, 0), image.SetPixel(y, 1, 0);
  // The requested .jpg becomes photo.bmp, the name both cases block, and either way the result is
  // 1.
  EXPECT_EQ(SaveFile(folder + "/photo.jpg", image), 1);
  EXPECT_EQ(ReasonOf(image), c.reason(folder));
  EXPECT_EQ(pxb::testing::ListDirectory(folder), c.left);
  chmod(folder.c_str(), 0755);  // so that the folder can go
}

INSTANTIATE_TEST_SUITE_P(Targets, UnwritableTargetTest, ::testing::ValuesIn(kUnwritableCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stdfx_test
