// What a path names: every kind of thing a path can lead to, asked through each question, since
// callers rely on the differences (a link to a file is a file, a dangling link takes a name).

#include "platform/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "temp_dir.h"

namespace pxb {
namespace {

using ::pxb::testing::ScopedTempDir;
using ::pxb::testing::WriteBytes;

// Made once per test in a fresh folder: "file", "folder", "fifo", and links to each of them and
// to nothing.
void MakeTree(const std::string& root) {
  WriteBytes(root + "/file", "x");
  ASSERT_EQ(::mkdir((root + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("file", (root + "/link-to-file").c_str()), 0);
  ASSERT_EQ(::symlink("folder", (root + "/link-to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("nothing", (root + "/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (root + "/loop").c_str()), 0);
}

struct PathCase {
  const char* name;  // below the test folder; "" asks about the empty path itself
  bool regularFile;
  bool directory;
  bool exists;
  bool nameTaken;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class PathKindTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathKindTest, AnswersEachQuestion) {
  const PathCase& c = GetParam();
  ScopedTempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeTree(dir.path()));
  std::string path = *c.name == '\0' ? std::string() : dir.File(c.name);
  EXPECT_EQ(IsRegularFile(path), c.regularFile);
  EXPECT_EQ(IsDirectory(path), c.directory);
  EXPECT_EQ(PathExists(path), c.exists);
  EXPECT_EQ(NameTaken(path), c.nameTaken);
  EXPECT_EQ(IdentityOf(path).has_value(), c.exists);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, PathKindTest,
    ::testing::Values(
        //       name               file   folder exists taken
        PathCase{"file",            true,  false, true,  true},
        PathCase{"folder",          false, true,  true,  true},
        PathCase{"folder/",         false, true,  true,  true},
        PathCase{"fifo",            false, false, true,  true},
        // Links count as what they lead to ...
        PathCase{"link-to-file",    true,  false, true,  true},
        PathCase{"link-to-folder",  false, true,  true,  true},
        // ... and a link that leads nowhere only takes its name.
        PathCase{"dangling",        false, false, false, true},
        PathCase{"loop",            false, false, false, true},
        // Failures answer "no".
        PathCase{"missing",         false, false, false, false},
        PathCase{"file/below",      false, false, false, false},  // ENOTDIR
        PathCase{"",                false, false, false, false}));
// clang-format on

TEST(FileIdentityTest, NamesOfOneFileShareTheIdentity) {
  ScopedTempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeTree(dir.path()));
  ASSERT_EQ(::link(dir.File("file").c_str(), dir.File("hard-link").c_str()), 0);
  auto file = IdentityOf(dir.File("file"));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(IdentityOf(dir.File("link-to-file")), file);
  EXPECT_EQ(IdentityOf(dir.File("hard-link")), file);
  EXPECT_EQ(IdentityOf(dir.File("folder/../file")), file);
  EXPECT_NE(IdentityOf(dir.File("folder")), file);
}

}  // namespace
}  // namespace pxb
