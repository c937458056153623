// The update check without its window: the version query to the maker's update server, the
// comparison with our own version, the download of a newer installer into the updates folder, its
// check value and the start of the installer. TfrmAutoUpdate drives an UpdateThread by polling.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "upload/Cryptservices.h"

namespace pxb {
class IniDocument;
}
class TfrmAutoUpdate;

// Text of a string number in the selected language (the same alias as the conversion engine's).
using PXBTextLookup = std::function<std::string(int number)>;

inline constexpr char kPixbrookVersion[] = "2.5.3.5";

// Version results: the index 0 to 3 of the first part in which the server's version is newer, or
// one of these.
inline constexpr int kVersionSame = 500;
inline constexpr int kVersionNotNewer = 999;
inline constexpr int kVersionNoAnswer = 1000;

inline constexpr int kUpdateNoError = 0;
inline constexpr int kUpdateQueryFailed = 1;
inline constexpr int kUpdateDownloadFailed = 2;
inline constexpr int kUpdateCheckMismatch = 3;

// Modal results of the update window, with the values the main window compares against.
inline constexpr int kUpdateResultOk = 1;      // a verified installer was started
inline constexpr int kUpdateResultCancel = 2;  // error, no answer, or declined by the user
inline constexpr int kUpdateResultIgnore = 5;  // checked, nothing newer

// String numbers of the update texts.
inline constexpr int kTextInstallerStarted = 10;
inline constexpr int kTextNewerFirstPart = 14;  // 14 to 17 for the parts 0 to 3
inline constexpr int kTextUpToDate = 18;
inline constexpr int kTextChecking = 19;
inline constexpr int kTextCheckMismatch = 20;
inline constexpr int kTextQueryFailed = 21;
inline constexpr int kTextDownloadFailed = 22;
inline constexpr int kTextAnswerUnreadable = 446;
inline constexpr int kTextUpdateTitle = 171;
inline constexpr int kTextUpdateConnecting = 172;
inline constexpr int kTextUpdateDownload = 173;
inline constexpr int kTextUpdateCancel = 174;

// Protocol limits. A package larger than this is refused before a byte of it is written.
inline constexpr size_t kUpdateLineLimit = 2048;
inline constexpr size_t kUpdatePieceBytes = 1024;
inline constexpr uint64_t kUpdatePackageLimit = uint64_t{1} << 30;

// Section "Update" of the settings file; the pass phrase of the check value is the "Security"
// setting of the credential module.
inline constexpr char kUpdateSection[] = "Update";
inline constexpr char kUpdateHostDefault[] = "updates.pixbrook.example";
inline constexpr char kUpdateVersionPathDefault[] = "//updates/pixbrook/versioninfo.txt";
// "{version}" stands for the server's version.
inline constexpr char kUpdatePackagePathDefault[] = "//updates/pixbrook/pixbrook.{version}.update";

struct UpdateSettings {
  std::string host = kUpdateHostDefault;
  uint16_t port = 443;
  std::string versionPath = kUpdateVersionPathDefault;
  std::string packagePath = kUpdatePackagePathDefault;
  std::string extraCaFile;                            // PEM file trusted beside the system store
  std::string passPhrase = kUpdatePassPhraseDefault;  // of the check value
  int connectTimeoutMs = 5000;
  int lineTimeoutMs = 5000;
  int packageTimeoutMs = 60000;
  // Pause between the version query and the comparison.
  int settleMs = 300;

  // Keys "Host", "Port", "Version Path", "Package Path", "CA File", "Connect Timeout",
  // "Line Timeout", "Package Timeout"; a value that is out of range gives the default.
  static UpdateSettings Read(const pxb::IniDocument& settings);
};

using UpdateVersion = std::array<uint32_t, 4>;

// The version line of the server: four unsigned 32-bit decimal numbers separated by dots and
// nothing else, or an empty line, which counts as 0.0.0.0. Anything else is refused, as the
// version becomes part of a request and of a file name.
std::optional<UpdateVersion> ParseUpdateVersion(std::string_view text);
// 0 to 3, kVersionSame or kVersionNotNewer.
int CompareUpdateVersions(const UpdateVersion& own, const UpdateVersion& server);
// For a status line ("HTTP/1.x nnn ..." in any letter case) the number in its characters 10 to
// 12, or 0 when they are not a number; -1 for any other line.
int UpdateStatusCode(std::string_view line);

enum class HeaderValue { kAbsent, kMalformed, kValid };
// The body length of a "Content-Length:" line (any letter case, blanks before the digits).
// kMalformed for no digits, other characters after them, or more than kUpdatePackageLimit.
HeaderValue UpdateContentLength(std::string_view line, uint64_t* length);

// "GET https://<host>[:<port>]<path> HTTP/1.0" + CR LF + CR LF; the port appears only when it
// is not 443.
std::string UpdateRequest(const UpdateSettings& settings, std::string_view path);
std::string UpdatePackagePath(const UpdateSettings& settings, std::string_view version);
// <updates folder>/pixbrook.<version>.installer
std::string UpdateInstallerPath(std::string_view updatesDirectory, std::string_view version);
// The keyed check value of a file: its FileChecksum text encrypted to hexadecimal with the pass
// phrase; "" when the file cannot be read or the key cannot be made.
std::string UpdateCheckValue(const std::string& path, const std::string& passPhrase);

// One update check on a thread of its own. The window writes the two request flags and polls the
// rest; every shared field is atomic or guarded, so either side may poll at any time.
class UpdateThread {
 public:
  UpdateThread(std::string targetDirectory, UpdateSettings settings, PXBTextLookup text,
               TfrmAutoUpdate* window = nullptr);
  UpdateThread(const UpdateThread&) = delete;
  UpdateThread& operator=(const UpdateThread&) = delete;
  // Requests a cancel and waits for the work to end.
  ~UpdateThread();

  // Starts the work once; Running() is true from here until the work ends.
  void Start();

  bool Running() const { return running_.load(); }
  bool CancelRequested() const { return cancelRequested_.load(); }
  bool DownloadConfirmed() const { return downloadConfirmed_.load(); }
  // Seen while the thread waits for the user's answer and between the pieces of the download.
  void RequestCancel() { cancelRequested_ = true; }
  void ConfirmDownload() { downloadConfirmed_ = true; }

  std::string StatusText() const;
  const std::string& TargetDirectory() const { return targetDirectory_; }
  int Progress() const { return progress_.load(); }
  int VersionResult() const { return versionResult_.load(); }
  int Error() const { return error_.load(); }
  TfrmAutoUpdate* Window() const { return window_; }

 private:
  struct VersionFile {
    int statusCode = 0;
    std::string version;
    std::string checkValue;
  };

  void Work();
  bool QueryVersion(VersionFile& file);
  // Download, check and start; false on a failure of the download itself.
  bool Download(const VersionFile& file);
  void SetStatus(int number);
  std::string Text(int number) const;

  const std::string targetDirectory_;
  const UpdateSettings settings_;
  const PXBTextLookup text_;
  TfrmAutoUpdate* const window_;

  std::atomic<bool> running_{false};
  std::atomic<bool> cancelRequested_{false};
  std::atomic<bool> downloadConfirmed_{false};
  std::atomic<int> progress_{0};
  std::atomic<int> versionResult_{kVersionNoAnswer};
  std::atomic<int> error_{kUpdateNoError};
  std::atomic<bool> answerUnreadable_{false};  // the server answered, but not with a version
  mutable std::mutex statusMutex_;
  std::string statusText_;
  std::thread thread_;
};
