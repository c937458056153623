// The INI service against files that are not what they should be: things that are no regular
// file, files too large, unreadable files, many writer processes, and edits that must keep the
// document's index in step with its text.

#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/atomicfile.h"
#include "platform/inifile.h"
#include "platform/unique_fd.h"
#include "temp_dir.h"

namespace pxb {
namespace {

using ::pxb::testing::ReadBytes;
using ::pxb::testing::RunInChild;
using ::pxb::testing::ScopedTempDir;
using ::pxb::testing::WriteBytes;
using ::testing::HasSubstr;

struct FileIdentity {
  bool exists = false;
  mode_t type = 0;
  ino_t inode = 0;
  off_t size = 0;
};

FileIdentity Identify(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {true, static_cast<mode_t>(info.st_mode & S_IFMT), info.st_ino, info.st_size};
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.exists == b.exists && a.type == b.type && a.inode == b.inode && a.size == b.size;
}

// ---------------------------------------------------------------------------------------------
// Things in place of the file

struct RefusedCase {
  const char* name;
  std::function<bool(const std::string&)> make;  // false when the system cannot make it here
  const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The socket file outlives the descriptor, which is all the test needs.
  return fd.valid() && ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address),
                              sizeof(address)) == 0;
}

const RefusedCase kRefusedCases[] = {
    // A FIFO without a writer would block a plain open() forever; the test hangs if it does.
    {"Fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "is a FIFO"},
    {"Folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, "is a folder"},
    // /dev/zero would never end; a settings path that links to it must not be read.
    {"EndlessDevice",
     [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, "is a device"},
    {"EmptyDevice", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; },
     "is a device"},
    {"Socket", MakeSocket, "is a socket"},
    {"OneByteTooLarge",
     [](const std::string& p) {
       WriteBytes(p, "[s]\r\nk=v\r\n");
       return ::truncate(p.c_str(), static_cast<off_t>(kMaxTextFileBytes) + 1) == 0;
     },
     "larger than 16 MiB"},
};

class IniRefusedFileTest : public ::testing::TestWithParam<RefusedCase> {
 protected:
  ScopedTempDir temp_;
};

TEST_P(IniRefusedFileTest, IsReportedNotReadAndNeverReplaced) {
  const std::string path = temp_.File("settings.ini");
  if (!GetParam().make(path)) GTEST_SKIP() << "cannot make a " << GetParam().name << " here";
  const FileIdentity before = Identify(path);
  const std::string expected = path + ": " + GetParam().reason;

  IniDocument doc = IniDocument::Parse("[old]\r\nkey=1\r\n");
  std::string error;
  EXPECT_FALSE(doc.Load(path, &error));
  EXPECT_EQ(error, expected);
  EXPECT_EQ(doc.Text(), "");

  IniFile file(path);
  EXPECT_EQ(file.ReadString("s", "k", "default"), "default");
  EXPECT_EQ(file.LastReadError(), expected);
  std::string snapshot_error;
  EXPECT_EQ(file.Snapshot(&snapshot_error).Text(), "");
  EXPECT_EQ(snapshot_error, expected);

  bool change_called = false;
  std::string write_error;
  EXPECT_FALSE(file.WriteString("s", "k", "new", &write_error));
  EXPECT_THAT(write_error, HasSubstr(GetParam().reason));
  EXPECT_FALSE(file.DeleteKey("s", "k"));
  EXPECT_FALSE(file.Update([&](IniDocument&) { return change_called = true; }));
  EXPECT_FALSE(change_called) << "the change must not see an empty stand-in for the file";
  EXPECT_TRUE(SameFile(Identify(path), before)) << "the file was replaced";
}

INSTANTIATE_TEST_SUITE_P(NotARegularFile, IniRefusedFileTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniReadLimitTest, MissingFileIsAnEmptyDocumentWithoutError) {
  ScopedTempDir temp;
  const std::string path = temp.File("absent.ini");
  IniDocument doc;
  std::string error = "stale";
  EXPECT_FALSE(doc.Load(path, &error));
  EXPECT_EQ(error, "");

  // The last read decides: refused, then readable, then gone again.
  IniFile file(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  EXPECT_FALSE(file.KeyExists("s", "k"));
  EXPECT_EQ(file.LastReadError(), path + ": is a FIFO");
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_TRUE(file.WriteString("s", "k", "v"));
  EXPECT_TRUE(file.KeyExists("s", "k"));
  EXPECT_EQ(file.LastReadError(), "");
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(file.ReadString("s", "k", "gone"), "gone");
  EXPECT_EQ(file.LastReadError(), "");
}

TEST(IniReadLimitTest, FileOfExactlyTheLimitIsRead) {
  ScopedTempDir temp;
  const std::string path = temp.File("limit.ini");
  std::string text = "[s]\r\nk=";
  text += std::string(kMaxTextFileBytes - text.size() - 2, 'v') + "\r\n";
  WriteBytes(path, text);
  IniDocument doc;
  std::string error;
  ASSERT_TRUE(doc.Load(path, &error)) << error;
  EXPECT_EQ(doc.ReadString("s", "k", "").size(), kMaxTextFileBytes - 9);
  EXPECT_EQ(doc.Text(), text);
}

// An unreadable settings file in a folder anyone may write to: only the read stands between
// the write and a file holding nothing but the new key.
TEST(IniReadLimitTest, UnreadableFileIsReportedAndNeverReplaced) {
  ScopedTempDir temp;
  const std::string path = temp.File("settings.ini");
  WriteBytes(path, "[keep]\r\nsecret=1\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
  const FileIdentity before = Identify(path);

  enum { kOk = 0, kSetupFailed = 10, kLoadWrong, kReadWrong, kWriteNotRefused };
  int code = RunInChild([&] {
    // Root reads every file, so the child gives root up first.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return static_cast<int>(kSetupFailed);
    }
    const std::string expected = path + ": " + std::strerror(EACCES);
    IniDocument doc;
    std::string error;
    if (doc.Load(path, &error) || error != expected) return static_cast<int>(kLoadWrong);
    IniFile file(path);
    if (file.ReadInteger("keep", "secret", 7) != 7 || file.LastReadError() != expected) {
      return static_cast<int>(kReadWrong);
    }
    if (file.WriteString("new", "key", "v", &error) || error != expected ||
        file.EraseSection("keep")) {
      return static_cast<int>(kWriteNotRefused);
    }
    return static_cast<int>(kOk);
  });
  EXPECT_EQ(code, kOk);
  EXPECT_TRUE(SameFile(Identify(path), before)) << "the file was replaced";
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadBytes(path), "[keep]\r\nsecret=1\r\n");
}

// ---------------------------------------------------------------------------------------------
// Memory

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

size_t AddressSpaceBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// A file of nothing but line feeds is the most lines a file of the limit can hold. Stored line by
// line as strings it took about 40 times its size; now it has to fit in a dozen.
TEST(IniMemoryTest, LargestFileOfEmptyLinesLoadsInASmallMultipleOfItsSize) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve address space of their own";
  ScopedTempDir temp;
  const std::string path = temp.File("linefeeds.ini");
  WriteBytes(path, std::string(kMaxTextFileBytes, '\n'));

  enum { kOk = 0, kSetupFailed = 10, kLoadFailed, kWrongText, kOutOfMemory };
  int code = RunInChild([&] {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = AddressSpaceBytes() + 12 * kMaxTextFileBytes;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return static_cast<int>(kSetupFailed);
    try {
      IniDocument doc;
      if (!doc.Load(path)) return static_cast<int>(kLoadFailed);
      if (doc.Text().size() != kMaxTextFileBytes || doc.SectionExists("s")) {
        return static_cast<int>(kWrongText);
      }
    } catch (const std::bad_alloc&) {
      return static_cast<int>(kOutOfMemory);
    }
    return static_cast<int>(kOk);
  });
  EXPECT_EQ(code, kOk);
}

// ---------------------------------------------------------------------------------------------
// Writers in several processes

TEST(IniProcessTest, WritersInSeveralProcessesLoseNoKey) {
  constexpr int kProcesses = 4;
  constexpr int kKeysEach = 100;
  ScopedTempDir temp;
  const std::string path = temp.File("shared.ini");

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      IniFile file(path);
      int failed = 0;
      for (int i = 0; i < kKeysEach; ++i) {
        std::string key = "p" + std::to_string(p) + "-" + std::to_string(i);
        if (!file.WriteInteger("data", key, p * 1000 + i)) ++failed;
      }
      ::_exit(failed > 0 ? 1 : 0);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write reported failure";
  }

  IniDocument doc = IniFile(path).Snapshot();
  EXPECT_EQ(doc.Keys("data").size(), size_t{kProcesses * kKeysEach});
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kKeysEach; ++i) {
      std::string key = "p" + std::to_string(p) + "-" + std::to_string(i);
      EXPECT_EQ(doc.ReadInteger("data", key, -1), p * 1000 + i) << key;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The index follows every edit

// After any sequence of edits a document must answer exactly like the same text parsed afresh,
// whose index is built in one pass.
void ExpectSameAnswers(const IniDocument& edited, const std::vector<std::string>& sections,
                       const std::vector<std::string>& keys) {
  const IniDocument fresh = IniDocument::Parse(edited.Text());
  ASSERT_EQ(edited.Sections(), fresh.Sections());
  for (const std::string& section : sections) {
    ASSERT_EQ(edited.SectionExists(section), fresh.SectionExists(section)) << section;
    ASSERT_EQ(edited.Keys(section), fresh.Keys(section)) << section;
    for (const std::string& key : keys) {
      ASSERT_EQ(edited.ReadString(section, key, "<none>"), fresh.ReadString(section, key, "<none>"))
          << "[" << section << "] " << key << " in\n" << edited.Text();
    }
  }
}

class IniIndexTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(IniIndexTest, EditedDocumentAnswersLikeItsTextParsedAfresh) {
  const std::vector<std::string> sections = {"A", "a", "B", " b ", "Sec C", "new"};
  const std::vector<std::string> keys = {"x", "X", "y", " long key ", "z"};
  const std::vector<std::string> values = {"1", "", " padded ", "\"q\"", "v=w"};
  std::mt19937 random(GetParam());
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };

  // Duplicate sections and keys, comments, orphan keys, mixed line ends, no final line end.
  IniDocument doc = IniDocument::Parse(
      "x=orphan\n[A]\r\nx=1\r\n; c\r\nX=dup\r\n\r\n[b]\ry=2\r[]\nz=hidden\n[a]\nx=second\n"
      "[Sec C]\nlong key = 3\n[B]\ny=4");
  for (int step = 0; step < 300; ++step) {
    const int op = static_cast<int>(random() % 10);
    if (op < 7) {
      doc.WriteString(pick(sections), pick(keys), pick(values));
    } else if (op < 9) {
      doc.DeleteKey(pick(sections), pick(keys));
    } else {
      doc.EraseSection(pick(sections));
    }
    ExpectSameAnswers(doc, sections, keys);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, IniIndexTest, ::testing::Values(1u, 7u, 99u, 2024u));

// Rewritten lines leave their old text behind in the buffer until it is compacted; the text and
// the line ends must come through every compaction unchanged.
TEST(IniIndexTest, LargeRewritesKeepEveryLineAndLineEnd) {
  IniDocument doc = IniDocument::Parse("[a]\nx=1\r; cr line\r\n[b]\r\ny=2\n");
  for (int round = 0; round < 12; ++round) {
    std::string value(512 * 1024, static_cast<char>('a' + round));
    ASSERT_TRUE(doc.WriteString(round % 2 == 0 ? "a" : "b", round % 2 == 0 ? "x" : "y", value));
  }
  const std::string x(512 * 1024, 'a' + 10);
  const std::string y(512 * 1024, 'a' + 11);
  EXPECT_EQ(doc.Text(), "[a]\nx=" + x + "\r; cr line\r\n[b]\r\ny=" + y + "\n");
}

// A line ending in a lone CR followed by an empty line ending in LF: in the buffer the two must
// not merge into one CR LF, neither when appended nor when compacted.
TEST(IniIndexTest, LoneCrBeforeEmptyLfLineStaysApart) {
  IniDocument doc = IniDocument::Parse("[a]\nx=1\r");
  ASSERT_TRUE(doc.WriteString("b", "y", "2"));
  EXPECT_EQ(doc.Text(), "[a]\nx=1\r\n[b]\ny=2\n");
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(doc.WriteString("b", "y", std::string(512 * 1024, static_cast<char>('a' + round))));
  }
  EXPECT_EQ(doc.Text(), "[a]\nx=1\r\n[b]\ny=" + std::string(512 * 1024, 'f') + "\n");
}

// Many sections and keys, looked up one by one as the format list and the settings are.
TEST(IniIndexTest, ManySectionsAndKeysAllFound) {
  IniDocument doc;
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(doc.WriteInteger(std::to_string(i), "Entry", i));
    ASSERT_TRUE(doc.WriteInteger("All", "key" + std::to_string(i), i));
  }
  const IniDocument loaded = IniDocument::Parse(doc.Text());
  const std::vector<std::string> names = loaded.Sections();
  ASSERT_EQ(names.size(), 20001u);
  EXPECT_EQ(loaded.Keys("all").size(), 20000u);
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(loaded.ReadInteger(std::to_string(i), "ENTRY", -1), i);
    ASSERT_EQ(loaded.ReadInteger("ALL", "Key" + std::to_string(i), -1), i);
  }
}

}  // namespace
}  // namespace pxb
