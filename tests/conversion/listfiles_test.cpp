/*
 * Exercises the list-file readers and writers, the folder scan and PXBSourceFile's splitting of a
 * path. Source lists hold one path per line, format lists hold numbered ini sections under
 * [Formats], and ScanFolder takes semicolon-separated patterns. Each test works in its own mkdtemp
 * folder, which TearDown removes. The unreadable-folder test forks a child that bind-mounts a
 * folder in a private mount namespace and drops root, so permissions are really enforced; the
 * child reports only through its exit code.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "conversion/conversionrun.h"
#include "conversion/listfiles.h"

namespace fs = std::filesystem;

namespace {

class ListFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "/pxblistXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Creates any missing parent folders, writes one byte and returns the full path.
  std::string Touch(const std::string& name) {
    fs::create_directories(fs::path(dir_ + name).parent_path());
    std::ofstream(dir_ + name) << "x";
    return dir_ + name;
  }
  std::string dir_;
};

TEST_F(ListFileTest, SourceListKeepsExistingFilesAndTrimsLineEnds) {
  std::string a = Touch("a.jpg"), b = Touch("b c.png");
  // The list mixes a line with trailing blanks, a tab and CR, a missing file, an empty CRLF line
  // and a plain LF line. Only the two existing files are expected back, without the trailing
  // whitespace.
  std::ofstream(dir_ + "list.pbl") << a << "  \t\r\n" << dir_ << "gone.jpg\r\n\r\n" << b << "\n";
  std::vector<std::string> files;
  ASSERT_TRUE(ReadSourceListFile(dir_ + "list.pbl", &files));
  EXPECT_EQ(files, (std::vector<std::string>{a, b}));
  EXPECT_FALSE(ReadSourceListFile(dir_ + "none.pbl", &files));
  // Writing and reading back must give the same list in the same order.
  ASSERT_TRUE(WriteSourceListFile(dir_ + "out.pbl", files));
  std::vector<std::string> back;
  ReadSourceListFile(dir_ + "out.pbl", &back);
  EXPECT_EQ(back, files);
}

TEST_F(ListFileTest, FormatListSkipsMissingDefinitionsAndHugeCounts) {
  std::string pbf = Touch("web.pbf");
  std::ofstream(pbf) << "[PicassaOptions]\nUploadToPicassa=1\n";
  // The count is far above the rows present. Row 1's format file does not exist, so only rows 0
  // and 2 come back. Row 2 has no Active key and reads as inactive, while uploadToPicasa comes
  // from the [PicassaOptions] section inside the .pbf itself.
  std::ofstream(dir_ + "list.pbl") << "[Formats]\nEntry Count=2000000000\n"
                                   << "[0]\nFormat=Web\nPXB File=" << pbf << "\nActive=1\n"
                                   << "[1]\nFormat=Gone\nPXB File=" << dir_ << "gone.pbf\n"
                                   << "[2]\nFormat=Again\nPXB File=" << pbf << "\n";
  std::vector<PXBFormatListEntry> entries;
  ASSERT_TRUE(ReadFormatListFile(dir_ + "list.pbl", &entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Web");
  EXPECT_TRUE(entries[0].active);
  EXPECT_TRUE(entries[0].uploadToPicasa);
  EXPECT_FALSE(entries[1].active);

  ASSERT_TRUE(WriteFormatListFile(dir_ + "copy.pbl", entries));
  std::vector<PXBFormatListEntry> back;
  ReadFormatListFile(dir_ + "copy.pbl", &back);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name, "Again");
}

TEST_F(ListFileTest, FormatListReadsEveryRowBelowTheCountAndNamesTheDroppedOnes) {
  std::string pbf = Touch("web.pbf");
  // Sections are written out of order. Row 7 lies beyond the count of 5 and is ignored, row 1 has
  // no file key, and row 4 names a missing file. The kept rows are sorted by number, and the
  // dropped ones are reported with the list path and entry number.
  std::ofstream(dir_ + "list.pbl") << "[Formats]\nEntry Count=5\n"
                                   << "[3]\nFormat=Three\nPXB File=" << pbf << "\n"
                                   << "[2]\nFormat=Two\nPXB File=" << pbf << "\n"
                                   << "[1]\nFormat=No file\n"
                                   << "[4]\nFormat=Gone\nPXB File=" << dir_ << "gone.pbf\n"
                                   << "[7]\nFormat=Beyond\nPXB File=" << pbf << "\n";
  std::vector<PXBFormatListEntry> entries;
  std::vector<std::string> problems;
  ASSERT_TRUE(ReadFormatListFile(dir_ + "list.pbl", &entries, &problems));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Two");  // number order, gaps allowed
  EXPECT_EQ(entries[1].name, "Three");
  EXPECT_EQ(problems, (std::vector<std::string>{
                          dir_ + "list.pbl, entry 1: no \"PXB File\"",
                          dir_ + "list.pbl, entry 4: no such format file " + dir_ + "gone.pbf"}));
}

TEST_F(ListFileTest, ScanFolderReportsEachMatchingFileOnce) {
  Touch("a.jpg");
  Touch("sub/b.JPG");
  Touch("sub/c.txt");
  // "*.jpg" appears twice and b.JPG differs in case. The expected list shows that matching ignores
  // case, that subfolders are searched, and that a duplicate pattern does not report a file twice.
  std::vector<std::string> found = ScanFolder(dir_, "*.jpg;*.bmp;*.jpg;*.gif");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{dir_ + "a.jpg", dir_ + "sub/b.JPG"}));
}

TEST_F(ListFileTest, ScanFolderTakesEachRealFolderOnceAndKeepsBackslashes) {
  Touch("in/a/a.jpg");
  Touch("in/back\\slash/b.jpg");
  Touch("beside.jpg");
  // The two links form a cycle between a and back\slash. "up" leads to the temp folder holding
  // beside.jpg, and "machine" leads to /. Only the two real files under in are expected, with the
  // backslash kept literally in the folder name.
  fs::create_directory_symlink(dir_ + "in/back\\slash", dir_ + "in/a/to-b");
  fs::create_directory_symlink(dir_ + "in/a", dir_ + "in/back\\slash/to-a");
  fs::create_directory_symlink(dir_, dir_ + "in/up");
  fs::create_directory_symlink("/", dir_ + "in/machine");
  std::vector<std::string> found = ScanFolder(dir_ + "in", "*.jpg;");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{dir_ + "in/a/a.jpg", dir_ + "in/back\\slash/b.jpg"}));
}

// Runs `body` in a child process (it changes mounts and gives up root); its exit code.
int InChild(const std::function<int()>& body) {
  pid_t child = fork();
  // The child leaves through _exit with the body's result, so it does not run the parent's gtest
  // teardown or exit handlers. Fork failure, a failed wait or death by a signal all return -1.
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A folder that cannot be read is named once, under the name the scan meets it by, whatever
// other names links and bind mounts give it; folders the scan never enters are not named.
TEST_F(ListFileTest, ScanFolderNamesEachUnreadableFolderOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a bind mount and a locked folder";
  Touch("in/a/a.jpg");
  fs::create_directories(dir_ + "in/a/locked");
  fs::create_directories(dir_ + "in/.hidden-locked");  // hidden folders are never scanned
  fs::create_directories(dir_ + "in/bound");
  fs::create_directories(dir_ + "outside-locked");
  fs::create_directory_symlink(dir_ + "in/a", dir_ + "in/link-to-a");
  fs::create_directory_symlink(dir_ + "outside-locked", dir_ + "in/outside");
  for (const char* folder : {"in/a/locked", "in/.hidden-locked", "outside-locked"}) {
    // Mode 0 takes away all access; only a non-root process is stopped by it, hence the user
    // switch in the child.
    chmod((dir_ + folder).c_str(), 0);
  }
  chmod(dir_.c_str(), 0755);  // the unprivileged child must reach the folders

  // A distinct exit code for an environment that cannot host the test, so it is skipped rather
  // than failed.
  constexpr int kNoMount = 90;
  int code = InChild([&] {
    // A new mount namespace with / made recursively private keeps the bind mount inside the child.
    // The bind mount gives a/ a third name, in/bound.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount((dir_ + "in/a").c_str(), (dir_ + "in/bound").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return kNoMount;
    }
    // Supplementary groups and the gid are dropped before the uid, because after setuid the
    // process may no longer change them.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return kNoMount;
    std::vector<std::string> unreadable;
    std::vector<std::string> found = ScanFolder(dir_ + "in", "*.jpg;", &unreadable);
    // a/ has three names; the scan takes the first it meets, the same in both answers.
    if (found.size() != 1 || found[0].substr(found[0].size() - 6) != "/a.jpg") return 2;
    // The folder name the scan used for a/, which its locked subfolder must be reported under.
    std::string a = found[0].substr(0, found[0].size() - 6);
    // in/outside is named by the link path the scan met it by. .hidden-locked is absent because it
    // is never entered.
    std::vector<std::string> expected{a + "/locked: Permission denied",
                                      dir_ + "in/outside: Permission denied"};
    std::sort(expected.begin(), expected.end());
    std::sort(unreadable.begin(), unreadable.end());
    if (unreadable == expected) return 0;
    // The child can only return a code, so the actual lines go to stderr to explain a failure.
    for (const std::string& line : unreadable) std::fprintf(stderr, "unreadable: %s\n", line.c_str());
    return 1;
  });
  // Access is restored before any skip, so TearDown's remove_all can delete these folders.
  for (const char* folder : {"in/a/locked", "in/.hidden-locked", "outside-locked"}) {
    chmod((dir_ + folder).c_str(), 0755);
  }
  if (code == kNoMount) GTEST_SKIP() << "no bind mount or unprivileged user here";
  EXPECT_EQ(code, 0);
}

TEST(SourceFileTest, SplitsAPathIntoTheListColumns) {
  // The dot in "photos.2010" must not be taken for an extension. The extension comes back
  // upper-cased, and a name without a dot gets "".
  PXBSourceFile file = PXBSourceFile::FromPath("/photos.2010/img.jpeg");
  EXPECT_STREQ(file.name.CStr(), "img.jpeg");
  EXPECT_STREQ(file.extension.CStr(), "JPEG");
  EXPECT_STREQ(file.directory.CStr(), "/photos.2010/");
  EXPECT_STREQ(PXBSourceFile::FromPath("/photos.2010/raw").extension.CStr(), "");
}

}  // namespace
