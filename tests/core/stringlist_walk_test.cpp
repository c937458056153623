// Folder walks over trees whose links and names have tripped walks up: links between folders,
// links up to the start folder or "/", links to files, and names holding a backslash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/qor_stringlist.h"

namespace fs = std::filesystem;

namespace {

using Paths = std::vector<std::string>;

int Collect(const char* path, void* userData) {
  static_cast<Paths*>(userData)->push_back(path);
  return 0;
}

class FolderWalkTest : public testing::Test {
 protected:
  // base/ holds the scanned folder root/ and folders beside it that links point to.
  void SetUp() override {
    std::string pattern = testing::TempDir() + "/pxbwalkXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern + "/";
    root_ = base_ + "root";
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(base_); }

  void Touch(const std::string& relativeToBase) {
    fs::create_directories(fs::path(base_ + relativeToBase).parent_path());
    std::ofstream(base_ + relativeToBase) << "x";
  }
  void Link(const std::string& target, const std::string& relativeToBase) {
    fs::create_directories(fs::path(base_ + relativeToBase).parent_path());
    fs::create_symlink(target, base_ + relativeToBase);
  }

  // What each walk of the scanned folder reports, relative to base/, sorted.
  Paths Relative(Paths paths) const {
    for (std::string& path : paths) path = path.substr(base_.size());
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  Paths FoundFiles(const std::string& folder) const {
    Paths found;
    ns_qorlib::FindFiles(folder.c_str(), "*.bmp;", &Collect, true, &found);
    return Relative(found);
  }
  Paths WalkedFiles(const std::string& folder) const {
    Paths found;
    ns_qorlib::WalkDirectory(folder.c_str(), "*.bmp", &Collect, true,
                             ns_qorlib::qor_AttributeDirectory, 0, &found);
    return Relative(found);
  }

  std::string base_;
  std::string root_;
};

TEST_F(FolderWalkTest, EachRealFolderIsEnteredOnceAndNothingAboveTheStart) {
  Touch("root/a/a.bmp");
  Touch("root/b/b.bmp");
  Link(root_ + "/b", "root/a/to-b");  // two folders linking to each other
  Link(root_ + "/a", "root/b/to-a");
  Link("/", "root/machine");  // would take in the whole machine
  Link(base_, "root/up");     // the folder above the start
  Link("..", "root/a/parent");
  Touch("beside.bmp");
  Touch("other/other.bmp");
  Touch("shared/s.bmp");  // a folder outside, linked twice: its pictures come once
  Link(base_ + "shared", "root/shared");
  Link(base_ + "shared", "root/b/shared-again");
  Link(base_ + "other/other.bmp", "root/picture-link.bmp");  // links to files are followed

  Paths expected{"root/a/a.bmp", "root/b/b.bmp", "root/picture-link.bmp", "root/shared/s.bmp"};
  EXPECT_EQ(FoundFiles(root_), expected);
  EXPECT_EQ(WalkedFiles(root_), expected);
}

// 2^depth names for the same folders when every link is walked.
TEST_F(FolderWalkTest, FoldersLinkingToAllOthersAreWalkedOnceEach) {
  constexpr int kFolders = 6;
  Paths expected;
  for (int i = 0; i < kFolders; ++i) {
    std::string name = "root/f" + std::to_string(i);
    Touch(name + "/p.bmp");
    expected.push_back(name + "/p.bmp");
    for (int j = 0; j < kFolders; ++j) {
      if (j != i) Link(root_ + "/f" + std::to_string(j), name + "/link" + std::to_string(j));
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FoundFiles(root_), expected);
  EXPECT_EQ(WalkedFiles(root_), expected);
}

// "\" is an ordinary character of a Linux name, in the start folder as below it.
TEST_F(FolderWalkTest, BackslashesInNamesAreKept) {
  Touch("root/back\\slash/in.bmp");
  Touch("root/win\\style.bmp");
  Touch("start\\here/sub/deep.bmp");
  EXPECT_EQ(FoundFiles(root_), (Paths{"root/back\\slash/in.bmp", "root/win\\style.bmp"}));
  EXPECT_EQ(WalkedFiles(root_), (Paths{"root/back\\slash/in.bmp", "root/win\\style.bmp"}));
  EXPECT_EQ(FoundFiles(base_ + "start\\here"), (Paths{"start\\here/sub/deep.bmp"}));
  EXPECT_EQ(WalkedFiles(base_ + "start\\here"), (Paths{"start\\here/sub/deep.bmp"}));
}

}  // namespace
