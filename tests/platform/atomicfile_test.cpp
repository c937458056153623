/*
 * Tests WriteFileAtomically, which must leave a target either fully holding the new bytes or
 * exactly as it was. Parameterized suites cover contents from empty to 3 MiB, including NUL bytes,
 * modes kept from the replaced file, and targets that cannot be written. Each failure must return
 * false with an error message and leave the folder listing unchanged. Tests needing a dropped
 * privilege or a resource limit write in a child through RunInChild and report by exit code, so
 * the limit never reaches the test process.
 */
#include "platform/atomicfile.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace pxb {
namespace {

using ::pxb::testing::ListDirectory;
using ::pxb::testing::ReadBytes;
using ::pxb::testing::RunInChild;
using ::pxb::testing::ScopedTempDir;
using ::pxb::testing::WriteBytes;

// Masks with 07777 to keep permission, setuid, setgid and sticky bits and drop the file type;
// returns 0 when stat fails.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The & 0xff keeps each value in one byte; for i = 1 it gives 131.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

struct ContentCase {
  const char* name;
  std::string bytes;
};

// Makes gtest print the case name instead of up to 3 MiB of bytes.
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class AtomicWriteContentTest : public ::testing::TestWithParam<ContentCase> {
 protected:
  ScopedTempDir temp_;
};

TEST_P(AtomicWriteContentTest, NewAndReplacedFilesHoldExactlyTheBytes) {
  const std::string& bytes = GetParam().bytes;
  const std::string target = temp_.File("out.bin");

  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target, bytes, &error)) << error;
  EXPECT_EQ(ReadBytes(target), bytes);
  EXPECT_EQ(ModeOf(target), 0644u);

  // Replacing a longer file must not leave its tail behind.
  WriteBytes(target, std::string(bytes.size() + 100, 'z'));
  ASSERT_TRUE(WriteFileAtomically(target, bytes, &error)) << error;
  EXPECT_EQ(ReadBytes(target), bytes);
  // The single-entry listing shows no temporary file was left beside the target.
  EXPECT_EQ(ListDirectory(temp_.path()), std::set<std::string>{"out.bin"});
}

INSTANTIATE_TEST_SUITE_P(Contents, AtomicWriteContentTest,
                         ::testing::Values(ContentCase{"Empty", ""},
                                           ContentCase{"Text", "[a]\r\nkey=value\r\n"},
                                           ContentCase{"NulBytes", std::string("a\0b\0", 4)},
                                           ContentCase{"ThreeMegabytes", Pattern(3 << 20)}),
                         [](const auto& info) { return std::string(info.param.name); });

class AtomicWriteModeTest : public ::testing::TestWithParam<mode_t> {
 protected:
  ScopedTempDir temp_;
};

// Includes 0444: a read-only target must still be replaced and keep its read-only mode.
TEST_P(AtomicWriteModeTest, ReplacementKeepsTheModeOfTheOldFile) {
  const std::string target = temp_.File("settings.ini");
  WriteBytes(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), GetParam()), 0);

  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target, "new", &error)) << error;
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_EQ(ModeOf(target), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, AtomicWriteModeTest,
                         ::testing::Values(mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0444}));

struct FailureCase {
  const char* name;
  // Prepares the directory and returns the path to write.
  std::function<std::string(const ScopedTempDir&)> make_target;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AtomicWriteFailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  ScopedTempDir temp_;
};

// The bystander file sits in the same folder and must come through every failure untouched.
TEST_P(AtomicWriteFailureTest, FailsWithMessageAndChangesNothing) {
  WriteBytes(temp_.File("bystander.ini"), "keep");
  const std::string target = GetParam().make_target(temp_);
  // Taken after make_target, so anything the case created belongs to the expected listing.
  const std::set<std::string> before = ListDirectory(temp_.path());
  // The TargetIsDirectory case must not lose its folder.
  const bool was_directory = std::filesystem::is_directory(target);

  std::string error;
  EXPECT_FALSE(WriteFileAtomically(target, "new contents", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ListDirectory(temp_.path()), before);
  EXPECT_EQ(std::filesystem::is_directory(target), was_directory);
  EXPECT_EQ(ReadBytes(temp_.File("bystander.ini")), "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AtomicWriteFailureTest,
    ::testing::Values(
        FailureCase{"TargetIsDirectory",
                    [](const ScopedTempDir& dir) {
                      // A folder where the file should go.
                      std::filesystem::create_directory(dir.File("target"));
                      return dir.File("target");
                    }},
        FailureCase{"DirectoryMissing",
                    [](const ScopedTempDir& dir) { return dir.File("missing/sub/file.ini"); }},
        FailureCase{"ParentIsFile",
                    [](const ScopedTempDir& dir) { return dir.File("bystander.ini/file.ini"); }},
        FailureCase{"PathEndsInSlash", [](const ScopedTempDir& dir) { return dir.path() + "/"; }},
        FailureCase{"EmptyPath", [](const ScopedTempDir&) { return ""; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Exit codes of the forked writers below.
constexpr int kWriteFailedWithMessage = 0;
// Success and a message that omits the target path are both separate from setup trouble, so a
// failing test shows which happened.
constexpr int kWriteSucceeded = 1;
constexpr int kSetupFailed = 2;
constexpr int kWriteFailedSilently = 3;

// A failure counts as reported only when the error message names the target path.
int WriteExpectingFailure(const std::string& target, std::string_view bytes) {
  std::string error;
  if (WriteFileAtomically(target, bytes, &error)) return kWriteSucceeded;
  return error.find(target) != std::string::npos ? kWriteFailedWithMessage : kWriteFailedSilently;
}

class AtomicWriteTest : public ::testing::Test {
 protected:
  ScopedTempDir temp_;
};

// The folder is read-only with an existing file inside, so no temporary can be created next to the
// target, and the old file must stay.
TEST_F(AtomicWriteTest, UnwritableDirectoryLeavesOldFileIntact) {
  const std::string dir = temp_.File("locked");
  const std::string target = dir + "/settings.ini";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  WriteBytes(target, "old contents\r\n");
  // Lets an unprivileged child reach the directory but not write in it.
  ASSERT_EQ(::chmod(temp_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);

  int code = RunInChild([&] {
    // Root ignores directory permissions, so the child gives root up first.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return kSetupFailed;
    }
    return WriteExpectingFailure(target, "new contents");
  });

  // The write must fail with a message, while the old bytes and a folder holding only settings.ini
  // show nothing was left behind.
  EXPECT_EQ(code, kWriteFailedWithMessage);
  EXPECT_EQ(ReadBytes(target), "old contents\r\n");
  EXPECT_EQ(ListDirectory(dir), std::set<std::string>{"settings.ini"});
}

TEST_F(AtomicWriteTest, WriteFailingHalfwayRemovesTemporaryAndKeepsOldFile) {
  const std::string target = temp_.File("settings.ini");
  WriteBytes(target, "old contents\r\n");

  // A file size limit makes the kernel accept a short first write and refuse the next one.
  int code = RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
    // child.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return kSetupFailed;
    // 4096 bytes is far below the 256 KiB written, so the write fails partway after part of the
    // data went out.
    limit.rlim_cur = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return kSetupFailed;
    return WriteExpectingFailure(target, Pattern(256 * 1024));
  });

  EXPECT_EQ(code, kWriteFailedWithMessage);
  EXPECT_EQ(ReadBytes(target), "old contents\r\n");
  EXPECT_EQ(ListDirectory(temp_.path()), std::set<std::string>{"settings.ini"});
}

// Writing through a link must replace the file it leads to, keep that file's 0600 mode and leave
// the link a link; a dangling link gets its missing target created.
TEST_F(AtomicWriteTest, SymlinkedTargetIsReplacedBehindTheLink) {
  const std::string real = temp_.File("real.ini");
  const std::string link = temp_.File("link.ini");
  const std::string dangling = temp_.File("dangling.ini");
  WriteBytes(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
  ASSERT_EQ(::symlink("created.ini", dangling.c_str()), 0);

  std::string error;
  ASSERT_TRUE(WriteFileAtomically(link, "new", &error)) << error;
  ASSERT_TRUE(WriteFileAtomically(dangling, "made", &error)) << error;

  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "new");
  EXPECT_EQ(ModeOf(real), 0600u);
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(ReadBytes(temp_.File("created.ini")), "made");
}

TEST_F(AtomicWriteTest, RelativePathWritesIntoWorkingDirectory) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(temp_.path());
  std::string error;
  bool written = WriteFileAtomically("relative.ini", "x=1\r\n", &error);
  // The working folder is restored before any ASSERT can return early, since ScopedTempDir removes
  // that folder afterwards.
  std::filesystem::current_path(previous);

  ASSERT_TRUE(written) << error;
  EXPECT_EQ(ReadBytes(temp_.File("relative.ini")), "x=1\r\n");
  EXPECT_EQ(ListDirectory(temp_.path()), std::set<std::string>{"relative.ini"});
}

}  // namespace
}  // namespace pxb
