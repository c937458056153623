/*
 * Tests the directory walking and directory creation functions against a fresh temporary tree for
 * each test. SetUp makes a unique directory with mkdtemp and TearDown deletes it recursively.
 * Touch builds files and their parent directories under it. Found runs FindFiles with the
 * string-array collector, strips the root prefix and sorts, since the file system decides the
 * order of entries.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/qor_stringlist.h"

namespace fs = std::filesystem;
using ns_qorlib::qor_StringArray;

namespace {

class DirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "/pxbdirXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  void Touch(const std::string& relative) {
    fs::create_directories(fs::path(root_ + "/" + relative).parent_path());
    // Writes one byte so the file exists; the temporary stream closes at the end of the statement.
    std::ofstream(root_ + "/" + relative) << "x";
  }

  // Paths reported by FindFiles, relative to the root, sorted (the file system decides order).
  std::vector<std::string> Found(const char* patterns, bool recurse) {
    qor_StringArray list;
    ns_qorlib::FindFiles(root_.c_str(), patterns, &ns_qorlib::CollectToStringArray, recurse, &list);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.Count(); ++i) {
      // Each collected path starts with root_ and a separator, so skipping root_.size() + 1
      // characters leaves the relative path.
      out.push_back(std::string(list.Get(static_cast<int32_t>(i)).CStr()).substr(root_.size() + 1));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string root_;
};

using Paths = std::vector<std::string>;

TEST_F(DirectoryTest, FindFilesTakesOnlyPiecesEndingInSemicolon) {
  Touch("a.jpg");
  Touch("b.jpeg");
  Touch("c.png");
  // The last piece has no semicolon and is ignored, so b.jpeg is missed in the first call; an
  // empty pattern string finds nothing.
  EXPECT_EQ(Found("*.jpg;*.jpeg", false), (Paths{"a.jpg"}));
  EXPECT_EQ(Found("*.jpg;*.jpeg;", false), (Paths{"a.jpg", "b.jpeg"}));
  EXPECT_EQ(Found("", false), Paths{});
}

TEST_F(DirectoryTest, FindFilesReportsTwiceForTwoMatchingPatterns) {
  Touch("a.jpg");
  // No deduplication: a file matched by two pieces is reported once per piece.
  EXPECT_EQ(Found("*.jpg;a.*;", false), (Paths{"a.jpg", "a.jpg"}));
}

TEST_F(DirectoryTest, FindFilesRecursesSkipsHiddenAndMatchesAnyCase) {
  Touch("top.JPG");
  Touch("sub/one.jpg");
  Touch("sub/deeper/two.jpg");
  Touch("sub/.hidden.jpg");
  Touch(".cache/three.jpg");
  Touch("sub/x.jpg/notafile");  // a directory named like a file is never reported
  // Names starting with a point are skipped, both files and directories, and matching ignores
  // case, so *.jpg takes top.JPG; ? stands for exactly one character, so two.jpg is not taken.
  EXPECT_EQ(Found("*.jpg;", false), (Paths{"top.JPG"}));
  EXPECT_EQ(Found("*.jpg;", true), (Paths{"sub/deeper/two.jpg", "sub/one.jpg", "top.JPG"}));
  EXPECT_EQ(Found("?ne.jpg;", true), (Paths{"sub/one.jpg"}));
}

TEST_F(DirectoryTest, WalkReportsDirectoryEntriesBeforeSubdirectoriesAndStopsLocally) {
  Touch("f1.txt");
  Touch("d/f2.txt");
  Touch("d/f3.txt");
  struct Seen {
    std::vector<std::string> paths;
  } seen;
  auto stopInside = [](const char* path, void* data) {
    auto* s = static_cast<Seen*>(data);
    s->paths.push_back(path);
    return std::string(path).find("/d/") != std::string::npos ? 1 : 0;
  };
  // Mask qor_AttributeDirectory with wanted value 0 passes only non-directory entries; the
  // callback's 1 for a path under d/ ends d's walk after its first file, while the walk as a whole
  // still returns 0.
  EXPECT_EQ(ns_qorlib::WalkDirectory(root_.c_str(), "*.txt", stopInside, true,
                                     ns_qorlib::qor_AttributeDirectory, 0, &seen),
            0);
  ASSERT_EQ(seen.paths.size(), 2u);  // the stop inside d/ ends only that directory's walk
  EXPECT_EQ(seen.paths[0], root_ + "/f1.txt");
  EXPECT_EQ(seen.paths[1].substr(0, root_.size() + 3), root_ + "/d/");
}

TEST_F(DirectoryTest, WalkSelectsDirectoriesByAttributeAndSurvivesLinkCycles) {
  Touch("d1/f.txt");
  Touch("d1/d2/g.txt");
  // The link points back to d1, so following it would loop; the expected list holds the link once
  // and nothing below it.
  fs::create_directory_symlink(root_ + "/d1", root_ + "/d1/d2/loop");
  std::vector<std::string> dirs;
  auto collect = [](const char* path, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(path);
    return 0;
  };
  // Mask and value both set to qor_AttributeDirectory pass only directories to the callback.
  ns_qorlib::WalkDirectory(root_.c_str(), "*", collect, true, ns_qorlib::qor_AttributeDirectory,
                           ns_qorlib::qor_AttributeDirectory, &dirs);
  std::sort(dirs.begin(), dirs.end());
  EXPECT_EQ(dirs, (Paths{root_ + "/d1", root_ + "/d1/d2", root_ + "/d1/d2/loop"}));
}

TEST_F(DirectoryTest, WalkOfMissingDirectoryReportsTheError) {
  auto never = [](const char*, void*) { return 0; };
  EXPECT_NE(ns_qorlib::WalkDirectory((root_ + "/missing").c_str(), "*", never, false, 0, 0, nullptr),
            0);
}

TEST_F(DirectoryTest, CreateDirectoryPathCreatesEveryMissingLevel) {
  std::string path = root_ + "/out/2011/may";
  EXPECT_EQ(ns_qorlib::CreateDirectoryPath(path.c_str(), true), 0);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(ns_qorlib::CreateDirectoryPath(path.c_str(), true), 0);  // all levels exist already
  std::string backslashes = root_ + "\\win\\style";
  // Backslashes act as separators, giving win/style under the root.
  EXPECT_EQ(ns_qorlib::CreateDirectoryPath(backslashes.c_str(), true), 0);
  EXPECT_TRUE(fs::is_directory(root_ + "/win/style"));
}

TEST_F(DirectoryTest, CreateDirectoryPathReportsThreeOnFailure) {
  Touch("file");
  // A plain file in the way, missing parents with parent creation off, and an empty path each give
  // 3; a single missing level needs no parents.
  EXPECT_EQ(ns_qorlib::CreateDirectoryPath((root_ + "/file/below").c_str(), true), 3);
  EXPECT_EQ(ns_qorlib::CreateDirectoryPath((root_ + "/a/b").c_str(), false), 3);  // no parents
  EXPECT_EQ(ns_qorlib::CreateDirectoryPath((root_ + "/single").c_str(), false), 0);
  EXPECT_EQ(ns_qorlib::CreateDirectoryPath("", true), 3);
}

}  // namespace
