#include "upload/UploadThread_Facebook.h"

#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/netclient.h"
#include "upload/FacebookProtocol.h"
#include "upload/PicasaProtocol.h"

namespace {

constexpr size_t kReplyLineLimit = 20480;
// A reply body is a short XML document; a longer one is not read.
constexpr uint64_t kReplyBodyLimit = 1 << 20;
constexpr size_t kFilePiece = 64 * 1024;
constexpr int kEmptyLineReads = 4;

uint64_t MillisecondsSinceBoot() {
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

bool StartsWithFolded(std::string_view line, std::string_view lowerPrefix) {
  if (line.size() < lowerPrefix.size()) return false;
  for (size_t i = 0; i < lowerPrefix.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

// The ten characters after "content-length: " as a decimal number, 0 when they are not one.
uint64_t LengthValue(std::string_view line) {
  std::string_view digits = line.substr(16, 10);
  uint64_t value = 0;
  if (digits.empty()) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// Status line, headers up to the first empty line, then a body of the Content-Length given. A
// read error ends the reading with what has arrived.
void ReadReply(pxb::NetClient& net, int timeoutMs, int* status, std::string* body) {
  std::string line;
  uint64_t length = 0;
  bool seenLine = false;
  for (int emptyReads = 0;;) {
    if (net.ReadLine(line, kReplyLineLimit, timeoutMs) != pxb::NetStatus::kOk) return;
    if (line.empty()) {
      if (!seenLine && ++emptyReads < kEmptyLineReads) continue;
      break;
    }
    seenLine = true;
    int read = StatusOfLine(line, "HTTP/1.1 ");
    if (read >= 0) *status = read;
    if (StartsWithFolded(line, "content-length: ")) length = LengthValue(line);
  }
  if (length == 0 || length > kReplyBodyLimit) return;
  std::string bytes(static_cast<size_t>(length), '\0');
  if (net.ReadExact(bytes.data(), bytes.size(), timeoutMs) == pxb::NetStatus::kOk) {
    *body = std::move(bytes);
  }
}

}  // namespace

UploadThread_Facebook::UploadThread_Facebook(UploadSettings settings, UploadLoginHost* window)
    : UploadThread(std::move(settings), window) {}

UploadThread_Facebook::~UploadThread_Facebook() {
  Cancel();
  Wait();
}

void UploadThread_Facebook::Body() {
  FacebookSession session;
  if (Window() == nullptr || !Window()->FacebookLogin(&session)) {
    StopEarly();
    return;
  }
  for (int32_t i = 0; i < EntryCount() && Remaining() != 0; ++i) {
    const std::string path = Entry(i).file.CStr();
    std::error_code error;
    bool sent = false;
    if (std::filesystem::is_regular_file(path, error)) {
      std::string reply;
      int status = 0;
      int code = 0;
      int calls = 0;
      // A refused call (an error status or a code of the service's own) is repeated at once.
      do {
        status = PhotoUpload(session, path, &reply);
        code = FacebookReplyCode(reply);
        ++calls;
      } while ((status != 200 || (code >= 1 && code < kFacebookUnreadableReply)) &&
               calls < kFacebookCallLimit && !Cancelled());
      sent = status == 200 && (code == 0 || code >= kFacebookUnreadableReply);
    }
    EntryDone(sent);
    if (Cancelled()) {
      StopEarly();
      return;
    }
  }
}

int UploadThread_Facebook::PhotoUpload(const FacebookSession& session, const std::string& path,
                                       std::string* reply) const {
  reply->clear();
  const UploadSettings& s = Settings();
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return kFacebookNoFile;
  uint64_t size = std::filesystem::file_size(path, error);
  std::ifstream file(path, std::ios::binary);
  if (error || !file) return kFacebookNoFile;
  std::string name = std::filesystem::path(path).filename().string();
  // The name and the session travel inside header lines of the body.
  if (!FitsHeader(name) || name.find('"') != std::string::npos ||
      !FitsHeader(session.sessionKey)) {
    return kFacebookConnectionFailed;
  }

  std::string callId = FacebookCallId(MillisecondsSinceBoot());
  std::string signature = FacebookSignature(s.facebookApiKey, callId, session.sessionKey,
                                            session.secret);
  std::string bodyText =
      FacebookBodyText(s.facebookApiKey, session.sessionKey, callId, signature, name, size);
  const uint64_t extra = bodyText.size() + kFacebookClosingText.size() + 2;
  if (signature.empty() || size > std::numeric_limits<uint64_t>::max() - extra) {
    return kFacebookConnectionFailed;
  }

  pxb::NetClient net;
  pxb::TlsSettings tls{true, s.extraCaFile};
  const int timeout = s.facebookTimeoutMs;
  if (net.Connect(s.facebookApiHost, s.facebookApiPort, timeout, tls) != pxb::NetStatus::kOk ||
      net.Send(FacebookRequestHead(s.facebookApiHost, size + extra), timeout) !=
          pxb::NetStatus::kOk ||
      net.Send(bodyText + "\r\n", timeout) != pxb::NetStatus::kOk) {
    return kFacebookConnectionFailed;
  }
  std::string piece(kFilePiece, '\0');
  for (uint64_t left = size; left > 0;) {
    size_t want = left < kFilePiece ? static_cast<size_t>(left) : kFilePiece;
    file.read(piece.data(), static_cast<std::streamsize>(want));
    if (static_cast<size_t>(file.gcount()) != want ||
        net.Send(std::string_view(piece.data(), want), timeout) != pxb::NetStatus::kOk) {
      return kFacebookConnectionFailed;
    }
    left -= want;
  }
  if (net.Send(std::string(kFacebookClosingText) + "\r\n\r\n", timeout) != pxb::NetStatus::kOk) {
    return kFacebookConnectionFailed;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int status = 0;
  ReadReply(net, timeout, &status, reply);
  return status;
}
