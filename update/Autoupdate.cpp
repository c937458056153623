/*
 * Runs one update check on a worker thread. UpdateSettings::Read takes host, paths and timeouts
 * from the settings file. QueryVersion fetches the status, version line and check value over TLS,
 * and Work compares that version with the program's own, then waits for the window to confirm or
 * cancel. On confirmation Download streams the package into a new file in the target directory and
 * compares its keyed check value with the server's; only on a match does it make the file
 * executable and start it. The window reads progress, result, error and status text through
 * atomics and a mutex while the worker runs.
 */
#include "update/Autoupdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "core/qor_string.h"
#include "platform/inifile.h"
#include "platform/netclient.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace {

constexpr int kPollMs = 25;
constexpr int kSuccessStatus = 200;

// Folds only ASCII capitals, so every byte outside A to Z, non-ASCII ones included, compares
// unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive prefix test in which only the line is folded, so the prefix must already be
// lower case.
bool StartsWithFolded(std::string_view line, std::string_view lowerPrefix) {
  if (line.size() < lowerPrefix.size()) return false;
  for (size_t i = 0; i < lowerPrefix.size(); ++i) {
    if (Lower(line[i]) != lowerPrefix[i]) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Host names and paths go into the request line: blanks and control bytes would change it.
bool FitsRequestLine(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return !text.empty();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Loops until every byte is out: a short write advances past what was written and EINTR retries.
// Any other error returns false, possibly after part of the data was written.
bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads header lines up to the first empty one, keeping the status code and the body length.
bool ReadHeader(pxb::NetClient& net, int lineTimeoutMs, int* statusCode, uint64_t* length,
                bool* lengthGiven) {
  std::string line;
  // The status code comes from any line that looks like a status line, so a later one overrides an
  // earlier one. Length and lengthGiven change only for a valid Content-Length line. Returns false
  // on a read failure or a malformed length, and true at the blank line that ends the header.
  for (;;) {
    if (net.ReadLine(line, kUpdateLineLimit, lineTimeoutMs) != pxb::NetStatus::kOk) return false;
    if (line.empty()) return true;
    int status = UpdateStatusCode(line);
    if (status >= 0) *statusCode = status;
    switch (UpdateContentLength(line, length)) {
      case HeaderValue::kAbsent:
        break;
      case HeaderValue::kMalformed:
        return false;
      case HeaderValue::kValid:
        *lengthGiven = true;
        break;
    }
  }
}

}  // namespace

UpdateSettings UpdateSettings::Read(const pxb::IniDocument& ini) {
  UpdateSettings s;
  // An empty value, or one with blanks or control bytes, falls back to the default because it
  // would go into the request line.
  auto text = [&ini](const char* key, const std::string& def) {
    std::string value = ini.ReadString(kUpdateSection, key, def);
    return FitsRequestLine(value) ? value : def;
  };
  // Zero or negative timeouts keep the default.
  auto positive = [&ini](const char* key, int def) {
    int32_t value = ini.ReadInteger(kUpdateSection, key, def);
    return value > 0 ? value : def;
  };
  s.host = text("Host", s.host);
  int32_t port = ini.ReadInteger(kUpdateSection, "Port", s.port);
  // Port 0 or a port above 65535 keeps the default 443.
  if (port > 0 && port <= 65535) s.port = static_cast<uint16_t>(port);
  s.versionPath = text("Version Path", s.versionPath);
  s.packagePath = text("Package Path", s.packagePath);
  s.extraCaFile = ini.ReadString(kUpdateSection, "CA File", "");
  s.passPhrase = UpdatePassPhrase(ini).CStr();
  s.connectTimeoutMs = positive("Connect Timeout", s.connectTimeoutMs);
  s.lineTimeoutMs = positive("Line Timeout", s.lineTimeoutMs);
  s.packageTimeoutMs = positive("Package Timeout", s.packageTimeoutMs);
  return s;
}

std::optional<UpdateVersion> ParseUpdateVersion(std::string_view text) {
  UpdateVersion version{};
  // An empty line is accepted as 0.0.0.0.
  if (text.empty()) return version;
  size_t part = 0;
  size_t digits = 0;
  uint64_t value = 0;
  for (char c : text) {
    if (IsDigit(c)) {
      // Overflow is checked after each digit, and the largest value reached before the refusal is
      // UINT32_MAX * 10 + 9, which still fits in 64 bits.
      value = value * 10 + static_cast<uint64_t>(c - '0');
      if (value > UINT32_MAX) return std::nullopt;
      ++digits;
    } else if (c == '.' && digits > 0 && part < 3) {
      version[part++] = static_cast<uint32_t>(value);
      value = 0;
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  if (part != 3 || digits == 0) return std::nullopt;
  version[3] = static_cast<uint32_t>(value);
  return version;
}

int CompareUpdateVersions(const UpdateVersion& own, const UpdateVersion& server) {
  for (int i = 0; i < 4; ++i) {
    if (server[i] > own[i]) return i;
    if (server[i] < own[i]) return kVersionNotNewer;
  }
  return kVersionSame;
}

int UpdateStatusCode(std::string_view line) {
  if (!StartsWithFolded(line, "http/1.")) return -1;
  // Characters 10 to 12 follow "HTTP/1.x ", so "HTTP/1.1 200 OK" gives 200. A line of nine
  // characters or fewer yields an empty code and so 0, and a short code such as "20" gives 20.
  std::string_view code = line.size() > 9 ? line.substr(9, 3) : std::string_view();
  int value = 0;
  for (char c : code) {
    if (!IsDigit(c)) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

HeaderValue UpdateContentLength(std::string_view line, uint64_t* length) {
  constexpr std::string_view kName = "content-length:";
  if (!StartsWithFolded(line, kName)) return HeaderValue::kAbsent;
  std::string_view rest = line.substr(kName.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  uint64_t value = 0;
  size_t digits = 0;
  while (digits < rest.size() && IsDigit(rest[digits])) {
    value = value * 10 + static_cast<uint64_t>(rest[digits] - '0');
    // Checked after each digit, so a long digit string is refused before it can overflow.
    if (value > kUpdatePackageLimit) return HeaderValue::kMalformed;
    ++digits;
  }
  if (digits == 0) return HeaderValue::kMalformed;
  for (char c : rest.substr(digits)) {
    if (c != ' ' && c != '\t') return HeaderValue::kMalformed;
  }
  *length = value;
  return HeaderValue::kValid;
}

std::string UpdateRequest(const UpdateSettings& settings, std::string_view path) {
  std::string request = "GET https://" + settings.host;
  // The default HTTPS port is left out: port 8443 gives "host:8443", and 443 gives the bare host.
  if (settings.port != 443) request += ":" + std::to_string(settings.port);
  request.append(path);
  request += " HTTP/1.0\r\n\r\n";
  return request;
}

std::string UpdatePackagePath(const UpdateSettings& settings, std::string_view version) {
  std::string path = settings.packagePath;
  constexpr std::string_view kPlaceholder = "{version}";
  size_t at = path.find(kPlaceholder);
  // Only the first "{version}" is replaced; a path without one is used unchanged for every
  // version.
  if (at != std::string::npos) path.replace(at, kPlaceholder.size(), version);
  return path;
}

std::string UpdateInstallerPath(std::string_view updatesDirectory, std::string_view version) {
  std::string path(updatesDirectory);
  // A slash is added only when missing, and an empty directory gives a bare file name.
  if (!path.empty() && path.back() != '/') path += '/';
  path += "pixbrook.";
  path.append(version);
  path += ".installer";
  return path;
}

std::string UpdateCheckValue(const std::string& path, const std::string& passPhrase) {
  ns_qorlib::qor_String checksum = ns_qorlib::FileChecksum(path.c_str());
  // Either failure yields "", which Download never accepts as a match.
  if (checksum.Length() == 0) return "";
  CryptographyServices crypt(passPhrase.c_str());
  ns_qorlib::qor_String hex;
  if (crypt.EncryptToHex(hex, checksum) != 0) return "";
  return std::string(hex.CStr(), hex.Length());
}

UpdateThread::UpdateThread(std::string targetDirectory, UpdateSettings settings, PXBTextLookup text,
                           TfrmAutoUpdate* window)
    : targetDirectory_(std::move(targetDirectory)),
      settings_(std::move(settings)),
      text_(std::move(text)),
      window_(window) {}

UpdateThread::~UpdateThread() {
  // Cancels first, so a thread waiting for the user's answer leaves its poll loop within kPollMs
  // and the join can end.
  RequestCancel();
  if (thread_.joinable()) thread_.join();
}

void UpdateThread::Start() {
  // A second call while a thread exists does nothing.
  if (thread_.joinable()) return;
  running_ = true;
  try {
    thread_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    error_ = kUpdateQueryFailed;
    SetStatus(kTextQueryFailed);
    running_ = false;
  }
}

std::string UpdateThread::StatusText() const {
  std::lock_guard<std::mutex> lock(statusMutex_);
  return statusText_;
}

std::string UpdateThread::Text(int number) const { return text_ ? text_(number) : std::string(); }

void UpdateThread::SetStatus(int number) {
  std::string text = Text(number);
  std::lock_guard<std::mutex> lock(statusMutex_);
  statusText_ = std::move(text);
}

void UpdateThread::Work() {
  SetStatus(kTextChecking);
  VersionFile file;
  bool answered = QueryVersion(file);
  // A failed query leaves versionResult_ at kVersionNoAnswer, so the window shows the status text
  // set here.
  if (!answered) {
    error_ = kUpdateQueryFailed;
    SetStatus(answerUnreadable_.load() ? kTextAnswerUnreadable : kTextQueryFailed);
  }
  SleepMs(settings_.settleMs);
  // The comparison runs only for a 200 answer. For any other status, versionResult_ stays
  // kVersionNoAnswer and error_ stays kUpdateNoError.
  if (answered && file.statusCode == kSuccessStatus) {
    // ParseUpdateVersion accepted both when the query succeeded.
    versionResult_ = CompareUpdateVersions(*ParseUpdateVersion(kPixbrookVersion),
                                           *ParseUpdateVersion(file.version));
  }
  if (error_.load() == kUpdateNoError) {
    while (!downloadConfirmed_.load() && !cancelRequested_.load()) SleepMs(kPollMs);
    int result = versionResult_.load();
    // Only results 0 to 3 mean a newer server version; kVersionSame and kVersionNotNewer skip the
    // download.
    bool newer = result >= 0 && result <= 3;
    if (!cancelRequested_.load() && newer && !Download(file)) {
      error_ = kUpdateDownloadFailed;
      SetStatus(kTextDownloadFailed);
    }
  }
  // Cleared last, after the error and status text, so a window that reads Running() as false first
  // then sees the final values.
  running_ = false;
}

bool UpdateThread::QueryVersion(VersionFile& file) {
  pxb::TlsSettings tls{true, settings_.extraCaFile};
  pxb::NetClient net;
  // A host unfit for the request line is refused before any connection is made.
  if (!FitsRequestLine(settings_.host) ||
      net.Connect(settings_.host, settings_.port, settings_.connectTimeoutMs, tls) !=
          pxb::NetStatus::kOk ||
      net.Send(UpdateRequest(settings_, settings_.versionPath), settings_.lineTimeoutMs) !=
          pxb::NetStatus::kOk) {
    return false;
  }
  uint64_t length = 0;
  bool lengthGiven = false;
  if (!ReadHeader(net, settings_.lineTimeoutMs, &file.statusCode, &length, &lengthGiven)) {
    return false;
  }
  // Any other reply is no answer, whatever its body holds.
  if (file.statusCode != kSuccessStatus) return true;
  if (net.ReadLine(file.version, kUpdateLineLimit, settings_.lineTimeoutMs) !=
          pxb::NetStatus::kOk ||
      net.ReadLine(file.checkValue, kUpdateLineLimit, settings_.lineTimeoutMs) !=
          pxb::NetStatus::kOk) {
    answerUnreadable_ = true;  // reached, said 200, then no version and check value
    return false;
  }
  // The version line becomes part of the package request and of the file name, so a line
  // ParseUpdateVersion refuses counts as an unreadable answer.
  if (ParseUpdateVersion(file.version).has_value()) return true;
  answerUnreadable_ = true;
  return false;
}

bool UpdateThread::Download(const VersionFile& file) {
  // An older file of that name may carry the executable bit; whatever happens below, no
  // unverified file of that name stays executable.
  std::string path = UpdateInstallerPath(targetDirectory_, file.version);
  // Removing the file first lets the O_EXCL open below succeed; a missing file is the only failure
  // accepted here.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  pxb::TlsSettings tls{true, settings_.extraCaFile};
  pxb::NetClient net;
  if (net.Connect(settings_.host, settings_.port, settings_.connectTimeoutMs, tls) !=
          pxb::NetStatus::kOk ||
      net.Send(UpdateRequest(settings_, UpdatePackagePath(settings_, file.version)),
               settings_.lineTimeoutMs) != pxb::NetStatus::kOk) {
    return false;
  }
  int statusCode = 0;  // not acted upon: a wrong body fails the check value
  uint64_t total = 0;
  bool lengthGiven = false;
  if (!ReadHeader(net, settings_.lineTimeoutMs, &statusCode, &total, &lengthGiven)) return false;
  // With no Content-Length, total stays 0, no body byte is read and the file is left empty for the
  // check below.
  progress_ = 0;

  // A new file (never a link planted meanwhile), executable only once it has passed the check.
  pxb::UniqueFd out(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out.valid()) return false;
  char piece[kUpdatePieceBytes];
  uint64_t remaining = total;
  while (remaining > 0) {
    // Cancel is seen between pieces, and the partly written file keeps mode 0644.
    if (cancelRequested_.load()) return false;
    size_t size =
        remaining < kUpdatePieceBytes ? static_cast<size_t>(remaining) : kUpdatePieceBytes;
    if (net.ReadExact(piece, size, settings_.packageTimeoutMs) != pxb::NetStatus::kOk ||
        !WriteAll(out.get(), piece, size)) {
      return false;
    }
    // After a 1024-byte piece of a 2048-byte package, remaining is 1024 and progress is 100 -
    // 102400 / 2048 = 50.
    remaining -= size;
    // total <= kUpdatePackageLimit, so the product stays far inside 64 bits.
    progress_ = static_cast<int>(100 - remaining * 100 / total);
  }
  // Held at 99 while the file is closed and checked; it reaches 100 only after the check value has
  // been handled.
  progress_ = 99;
  if (out.Close() != 0) return false;
  net.Disconnect();

  std::string checkValue = UpdateCheckValue(path, settings_.passPhrase);
  // An empty value means the checksum or the key failed, and it is never accepted.
  if (checkValue.empty() || checkValue != file.checkValue) {
    ::unlink(path.c_str());
    // Download returns true after this, so Work keeps this error and text instead of replacing
    // them with the download failure.
    error_ = kUpdateCheckMismatch;
    SetStatus(kTextCheckMismatch);
  } else {
    // A failing chmod counts as a download failure, and the installer is not started.
    if (::chmod(path.c_str(), 0755) != 0) return false;
    pxb::ChildProcess installer;
    // A failed start sets no error, so error_ stays kUpdateNoError and the window still closes
    // with kUpdateResultOk.
    if (installer.Start({path}, targetDirectory_)) {
      // The installer outlives this check and usually the program; a waiter reaps it.
      std::thread([child = std::move(installer)]() mutable { child.Wait(); }).detach();
    }
  }
  progress_ = 100;
  return true;
}
