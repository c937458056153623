// The update thread against a TLS update server on 127.0.0.1, driven the way its window drives it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "update/Autoupdate.h"
#include "updatetestsupport.h"

using pxbtest::InstallerScript;
using pxbtest::PackageReply;
using pxbtest::PublishedCheckValue;
using pxbtest::Replies;
using pxbtest::ServerConnection;
using pxbtest::UpdateSite;
using pxbtest::VersionReply;
using pxbtest::WaitUntil;

namespace {

// Turns a text number into "T<number>", so a status can be compared with the text number the
// thread picked.
std::string Text(int number) { return "T" + std::to_string(number); }

// Reads the whole file as bytes; a missing file reads as empty, which the marker wait relies on
// before the installer has written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---------------------------------------------------------------------------------------------
// The version query

struct VersionCase {
  const char* name;
  const char* serverVersion;
  const char* statusLine;
  // Expected VersionResult: the first part (0 to 3) in which the server is newer, or kVersionSame
  // or kVersionNotNewer.
  int result;
};

class VersionQuery : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionQuery, ComparesWithOurVersionAndWaitsForTheUser) {
  const VersionCase& c = GetParam();
  UpdateSite site;
  // The check value "00" is never used, because the test cancels before any download.
  site.Serve(Replies(VersionReply(c.serverVersion, "00", c.statusLine), ""));
  UpdateThread thread(site.Updates(), site.Settings(), Text);
  thread.Start();
  // Before the answer is read, the result is kVersionNoAnswer.
  ASSERT_TRUE(WaitUntil([&] { return thread.VersionResult() != kVersionNoAnswer; }));
  EXPECT_EQ(thread.VersionResult(), c.result);
  EXPECT_EQ(thread.Error(), kUpdateNoError);
  EXPECT_EQ(thread.StatusText(), Text(kTextChecking));
  EXPECT_TRUE(thread.Running());  // until the user answers

  // Cancelling instead of confirming must end the thread after the version query alone.
  thread.RequestCancel();
  ASSERT_TRUE(WaitUntil([&] { return !thread.Running(); }));
  site.Stop();
  EXPECT_EQ(site.Requests(), std::vector<std::string>{site.VersionRequest()});
  EXPECT_TRUE(site.UpdateFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionQuery,
    testing::ValuesIn(std::vector<VersionCase>{
        // Newer in one part; our version is 2.5.3.5.
        {"FirstPart", "3.0.0.0", "HTTP/1.0 200 OK", 0},
        {"SecondPart", "2.6.0.0", "HTTP/1.0 200 OK", 1},
        {"ThirdPart", "2.5.4.0", "HTTP/1.1 200 OK", 2},
        {"FourthPart", "2.5.3.10", "HTTP/1.1 200 OK", 3},  // numbers, not text: 10 > 5
        // Not newer.
        {"Same", "2.5.3.5", "HTTP/1.0 200 OK", kVersionSame},
        {"Older", "2.4.9.9", "HTTP/1.0 200 OK", kVersionNotNewer},
        {"OlderDespiteLaterParts", "1.99.99.99", "HTTP/1.0 200 OK", kVersionNotNewer},
        {"EmptyLineIsZero", "", "HTTP/1.0 200 OK", kVersionNotNewer},
        // Status lines in any letter case.
        {"LowerCaseStatus", "2.6.0.0", "http/1.1 200 ok", 1},
        {"MixedCaseStatus", "2.6.0.0", "Http/1.0 200 Fine", 1},
    }),
    [](const testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST(UpdateThreadTest, AnotherStatusIsNoAnswerAndNoError) {
  for (const char* reply :
       {"HTTP/1.0 404 Not Found\r\n\r\nNo such file\r\n", "HTTP/1.0 abc\r\n\r\n",
        "HTTP/1.1 301 Moved\r\nLocation: https://elsewhere.example/\r\n\r\n"}) {
    SCOPED_TRACE(reply);
    UpdateSite site;
    site.Serve(Replies(reply, ""));
    UpdateThread thread(site.Updates(), site.Settings(), Text);
    thread.Start();
    // VersionResult stays kVersionNoAnswer here, so the request count is what shows that the query
    // has been made.
    ASSERT_TRUE(WaitUntil([&] { return site.Requests().size() == 1; }));
    thread.ConfirmDownload();  // nothing to download: the thread ends without a request
    ASSERT_TRUE(WaitUntil([&] { return !thread.Running(); }));
    EXPECT_EQ(thread.VersionResult(), kVersionNoAnswer);
    EXPECT_EQ(thread.Error(), kUpdateNoError);
    EXPECT_EQ(thread.StatusText(), Text(kTextChecking));
    site.Stop();
    // The confirmation still makes no package request.
    EXPECT_EQ(site.Requests().size(), 1u);
  }
}

// One way the version query can fail, with the status text the thread should end on.
struct QueryFailure {
  const char* name;
  std::string reply;  // "" for a server that never answers
  bool trusted;
  int status = kTextQueryFailed;  // kTextAnswerUnreadable when the server answered nonsense
};

class FailedQuery : public testing::TestWithParam<QueryFailure> {};

TEST_P(FailedQuery, IsErrorOneWithNothingOffered) {
  const QueryFailure& c = GetParam();
  UpdateSite site;
  site.Serve(c.reply.empty() ? pxbtest::SilentAfterRequest() : Replies(c.reply, PackageReply("x")),
             c.trusted);
  UpdateSettings settings = site.Settings();
  // A short line timeout makes the silent server fail in 200 ms instead of 5 s.
  settings.lineTimeoutMs = 200;
  UpdateThread thread(site.Updates(), settings, Text);
  thread.Start();
  thread.ConfirmDownload();  // even an eager answer downloads nothing
  ASSERT_TRUE(WaitUntil([&] { return !thread.Running(); }));
  EXPECT_EQ(thread.Error(), kUpdateQueryFailed);
  EXPECT_EQ(thread.StatusText(), Text(c.status));
  EXPECT_EQ(thread.VersionResult(), kVersionNoAnswer);
  site.Stop();
  // At most one head: with the untrusted certificate the connection may end before a head is
  // recorded.
  EXPECT_LE(site.Requests().size(), 1u);
  EXPECT_TRUE(site.UpdateFiles().empty());
  // Updates() ends in a slash, so this names a file in the temporary root, the place a version
  // line holding "../" could reach.
  EXPECT_FALSE(std::filesystem::exists(site.Updates() + "../evil.installer"));
}

// OverlongLine's 3000 digits and PartBeyond32Bits' 4294967296, one more than the largest 32-bit
// value, count as unreadable; a reply that stops after the status line or has a non-numeric
// Content-Length counts as a failed query.
INSTANTIATE_TEST_SUITE_P(
    Table, FailedQuery,
    testing::ValuesIn(std::vector<QueryFailure>{
        {"UntrustedCertificate", VersionReply("2.6.0.0", "00"), false},
        {"SilentServer", "", true},
        {"OneBodyLine", "HTTP/1.0 200 OK\r\n\r\n2.6.0.0\r\n", true, kTextAnswerUnreadable},
        {"HeaderOnly", "HTTP/1.0 200 OK\r\n", true},
        {"OverlongLine", VersionReply(std::string(3000, '9'), "00"), true, kTextAnswerUnreadable},
        {"MalformedLength", "HTTP/1.0 200 OK\r\nContent-Length: many\r\n\r\n2.6.0.0\r\n00\r\n",
         true},
        // Version lines that would leave the updates folder or bend the request.
        {"PathInVersion", VersionReply("2.6.0.0/../../../evil", "00"), true, kTextAnswerUnreadable},
        {"ParentFirst", VersionReply("../evil.1.2.3", "00"), true, kTextAnswerUnreadable},
        {"BlankInVersion", VersionReply("2.6.0.0 HTTP/1.0", "00"), true, kTextAnswerUnreadable},
        {"ThreeParts", VersionReply("2.6.0", "00"), true, kTextAnswerUnreadable},
        {"FiveParts", VersionReply("2.6.0.0.1", "00"), true, kTextAnswerUnreadable},
        {"SignedPart", VersionReply("2.6.0.-1", "00"), true, kTextAnswerUnreadable},
        {"PartBeyond32Bits", VersionReply("4294967296.0.0.0", "00"), true, kTextAnswerUnreadable},
    }),
    [](const testing::TestParamInfo<QueryFailure>& info) { return info.param.name; });

TEST(UpdateThreadTest, ClosedPortIsErrorOne) {
  UpdateSite site;
  // Serves once only to get a port, which is then closed.
  site.Serve(Replies("", ""));
  UpdateSettings settings = site.Settings();
  // settings was copied before Stop, so it still names the now closed port.
  site.Stop();  // the port is free again, nobody listens
  UpdateThread thread(site.Updates(), settings, Text);
  thread.Start();
  ASSERT_TRUE(WaitUntil([&] { return !thread.Running(); }));
  EXPECT_EQ(thread.Error(), kUpdateQueryFailed);
  EXPECT_EQ(thread.StatusText(), Text(kTextQueryFailed));
}

// ---------------------------------------------------------------------------------------------
// The download

TEST(UpdateThreadTest, DownloadsWithProgressChecksAndStartsTheInstallerInTheUpdatesFolder) {
  const std::string package = InstallerScript(4096);
  std::mutex mutex;
  std::condition_variable halfway;
  bool release = false;
  // site is declared after mutex, halfway and release, so its destructor stops the handler that
  // uses them before they are destroyed.
  UpdateSite site;
  site.Serve([&](ServerConnection& c) {
    std::string head = c.ReadRequestHead();
    if (head.find("versioninfo.txt") != std::string::npos) {
      c.Write(VersionReply("2.6.0.0", PublishedCheckValue(package)));
      return;
    }
    std::string reply = PackageReply(package);
    // The reply minus its last 2048 bytes: the header and the first half of the 4096-byte body.
    size_t half = reply.size() - 2048;
    c.Write(std::string_view(reply).substr(0, half));
    std::unique_lock<std::mutex> lock(mutex);
    // Holds the rest back until the test has seen progress 50, so the midpoint can be observed
    // while the thread still runs.
    halfway.wait(lock, [&] { return release; });
    c.Write(std::string_view(reply).substr(half));
  });
  UpdateThread thread(site.Updates(), site.Settings(), Text);
  thread.Start();
  ASSERT_TRUE(WaitUntil([&] { return thread.VersionResult() == 1; }));
  thread.ConfirmDownload();
  // Two of four pieces arrived: 100 - 2048 * 100 / 4096.
  ASSERT_TRUE(WaitUntil([&] { return thread.Progress() == 50; }));
  EXPECT_TRUE(thread.Running());
  {
    std::lock_guard<std::mutex> lock(mutex);
    // release is set under the mutex before notifying, so the handler's wait cannot miss it.
    release = true;
  }
  halfway.notify_all();
  ASSERT_TRUE(WaitUntil([&] { return !thread.Running(); }));
  EXPECT_EQ(thread.Error(), kUpdateNoError);
  // The final bytes took progress from 50 to 100.
  EXPECT_EQ(thread.Progress(), 100);

  std::string installer = site.Updates() + "pixbrook.2.6.0.0.installer";
  EXPECT_EQ(ReadFile(installer), package);
  struct stat info {};
  ASSERT_EQ(::stat(installer.c_str(), &info), 0);
  // The installer is readable and executable for everyone and writable only by its owner.
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  std::string marker = site.Updates() + "installer-ran.txt";
  // Waits for a full line, since the script may still be writing after the thread has ended.
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(marker).find('\n') != std::string::npos; }));
  // The script wrote its working directory; comparing with the canonical path lets a symlinked
  // temporary folder match.
  EXPECT_EQ(std::filesystem::path(ReadFile(marker).substr(0, ReadFile(marker).find('\n'))),
            std::filesystem::canonical(site.Updates()));
  site.Stop();
  EXPECT_EQ(site.Requests(),
            (std::vector<std::string>{site.VersionRequest(), site.PackageRequest("2.6.0.0")}));
}

TEST(UpdateThreadTest, CheckValueUsesThePassPhraseOfTheSettings) {
  const std::string package = InstallerScript(1500);  // a last partial piece and word
  UpdateSite site;
  // The check value is encrypted with a phrase other than the default, so the check passes only
  // with settings.passPhrase set to the same phrase.
  site.Serve(Replies(VersionReply("2.5.3.6", PublishedCheckValue(package, "Site Phrase 2024")),
                     PackageReply(package)));
  UpdateSettings settings = site.Settings();
  settings.passPhrase = "Site Phrase 2024";
  UpdateThread thread(site.Updates(), settings, Text);
  thread.Start();
  ASSERT_TRUE(WaitUntil([&] { return thread.VersionResult() == 3; }));
  thread.ConfirmDownload();
  ASSERT_TRUE(WaitUntil([&] { return !thread.Running(); }));
  EXPECT_EQ(thread.Error(), kUpdateNoError);
  EXPECT_TRUE(
      WaitUntil([&] { return std::filesystem::exists(site.Updates() + "installer-ran.txt"); }));
}

struct DownloadCase {
  const char* name;
  std::string packageReply;
  bool stall;  // the server goes quiet after the reply instead of closing
  int error;
  int status;
  bool fileLeft;  // a partial installer stays in the folder
};

// Defined above the tables that use it, since globals in one file are initialised in order.
const std::string kPackage = InstallerScript(3000);

std::string WithHeader(std::string_view header, std::string_view body) {
  // The caller gives the header lines without the final line end; this adds the blank line.
  return std::string(header) + "\r\n\r\n" + std::string(body);
}

class FailedDownload : public testing::TestWithParam<DownloadCase> {};

TEST_P(FailedDownload, NeverStartsAnythingAndLeavesNoExecutableFile) {
  const DownloadCase& c = GetParam();
  UpdateSite site;
  std::string versionReply = VersionReply("2.6.0.0", PublishedCheckValue(kPackage));
  // c refers to the test parameter, which lives for the whole test; versionReply is copied.
  site.Serve([&c, versionReply](ServerConnection& connection) {
    bool query = connection.ReadRequestHead().find("versioninfo.txt") != std::string::npos;
    connection.Write(query ? versionReply : c.packageReply);
    // A stalling server keeps the connection open after the partial body, so only packageTimeoutMs
    // ends the download.
    if (!query && c.stall) connection.WaitForClientClose();
  });
  // An executable left over from an earlier attempt must not keep its bit.
  std::string installer = site.Updates() + "pixbrook.2.6.0.0.installer";
  { std::ofstream(installer) << "#!/bin/sh\ntouch installer-ran.txt\n"; }
  // If started, this file would leave the marker that the end of the test checks for, so any start
  // of it shows.
  ASSERT_EQ(::chmod(installer.c_str(), 0755), 0);

  UpdateSettings settings = site.Settings();
  // 200 ms lets StallsMidBody fail quickly.
  settings.packageTimeoutMs = 200;
  UpdateThread thread(site.Updates(), settings, Text);
  thread.Start();
  ASSERT_TRUE(WaitUntil([&] { return thread.VersionResult() == 1; }));
  thread.ConfirmDownload();
  ASSERT_TRUE(WaitUntil([&] { return !thread.Running(); }));
  EXPECT_EQ(thread.Error(), c.error);
  EXPECT_EQ(thread.StatusText(), Text(c.status));
  struct stat info {};
  bool exists = ::stat(installer.c_str(), &info) == 0;
  EXPECT_EQ(exists, c.fileLeft);
  if (exists) {
    // No execute bit for owner, group or others.
    EXPECT_EQ(info.st_mode & 0111, 0u);
  }
  // Neither the seeded file nor a downloaded one was started.
  EXPECT_FALSE(std::filesystem::exists(site.Updates() + "installer-ran.txt"));
}

std::string Tampered() {
  std::string bytes = kPackage;
  // Flips the lowest bit of byte 100, the first byte of word 25, so the XOR fold differs in its
  // lowest bit and no longer matches the published value.
  bytes[100] ^= 0x01;
  return PackageReply(bytes);
}

// The 404 page is stored and checked like any body, so it ends as a check mismatch rather than a
// download failure.
INSTANTIATE_TEST_SUITE_P(
    Table, FailedDownload,
    testing::ValuesIn(std::vector<DownloadCase>{
        // The file arrives whole but does not match the published check value: deleted.
        {"CheckValueMismatch", Tampered(), false, kUpdateCheckMismatch, kTextCheckMismatch, false},
        {"ErrorPageAsBody", WithHeader("HTTP/1.0 404 Not Found\r\nContent-Length: 9", "Not found"),
         false, kUpdateCheckMismatch, kTextCheckMismatch, false},
        // Without a length nothing is read: an empty file, which fails the check.
        {"NoContentLength", WithHeader("HTTP/1.0 200 OK", kPackage), false, kUpdateCheckMismatch,
         kTextCheckMismatch, false},
        // The download itself fails: a partial file may stay, never executable.
        {"ShortBody",
         WithHeader("HTTP/1.0 200 OK\r\nContent-Length: 3000", kPackage.substr(0, 1000)), false,
         kUpdateDownloadFailed, kTextDownloadFailed, true},
        {"StallsMidBody",
         WithHeader("HTTP/1.0 200 OK\r\nContent-Length: 3000", kPackage.substr(0, 1500)), true,
         kUpdateDownloadFailed, kTextDownloadFailed, true},
        {"LengthBeyondLimit",
         WithHeader("HTTP/1.0 200 OK\r\nContent-Length: 1099511627776", kPackage), false,
         kUpdateDownloadFailed, kTextDownloadFailed, false},
        {"LengthNotANumber", WithHeader("HTTP/1.0 200 OK\r\nContent-Length: 3000x", kPackage),
         false, kUpdateDownloadFailed, kTextDownloadFailed, false},
    }),
    [](const testing::TestParamInfo<DownloadCase>& info) { return info.param.name; });

TEST(UpdateThreadTest, CancelWhileWaitingEndsWithoutDownloading) {
  UpdateSite site;
  site.Serve(
      Replies(VersionReply("2.6.0.0", PublishedCheckValue(kPackage)), PackageReply(kPackage)));
  {
    UpdateThread thread(site.Updates(), site.Settings(), Text);
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return thread.VersionResult() == 1; }));
  }  // destroying the thread object cancels and waits
  site.Stop();
  // Only the version query reached the server, and nothing was written.
  EXPECT_EQ(site.Requests(), std::vector<std::string>{site.VersionRequest()});
  EXPECT_TRUE(site.UpdateFiles().empty());
}

}  // namespace
