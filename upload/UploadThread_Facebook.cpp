/*
 * Sends each queued file to the Facebook REST service as one signed multipart POST over TLS. Body
 * gets a session from the window's login dialog once, then calls PhotoUpload for each file and
 * repeats a refused call up to kFacebookCallLimit times. PhotoUpload writes the request by hand
 * with NetClient: the head with its Content-Length, the body text, the file in 64 KiB pieces and
 * the closing text. ReadReply then parses the raw HTTP reply, and CallFailure turns a status, a
 * service code and a reply into the failure the window shows. Cancel is checked between calls and
 * after each file.
 */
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

// Longest status or header line ReadReply accepts.
constexpr size_t kReplyLineLimit = 20480;
// A reply body is a short XML document; a longer one is not read.
constexpr uint64_t kReplyBodyLimit = 1 << 20;
constexpr size_t kFilePiece = 64 * 1024;
// Up to three empty lines before the status line are skipped; a fourth, or any empty line after
// it, ends the headers.
constexpr int kEmptyLineReads = 4;

// Milliseconds from CLOCK_BOOTTIME, or from CLOCK_MONOTONIC where that clock fails. Example: 12 s
// and 345,678,901 ns give 12345.
uint64_t MillisecondsSinceBoot() {
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Case-insensitive prefix test for ASCII: only A to Z in `line` are folded, so `lowerPrefix` must
// already be lower case.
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
  // Offset 16 is the length of "content-length: ". Example: "Content-Length: 1234" gives "1234"
  // and so 1234, while "Content-Length: 12a" gives 0.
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
// read error ends the reading with what has arrived; `why` keeps its reason.
void ReadReply(pxb::NetClient& net, int timeoutMs, int* status, std::string* body,
               std::string* why) {
  std::string line;
  uint64_t length = 0;
  bool seenLine = false;
  // `emptyReads` counts only the empty lines that come before the first non-empty one.
  for (int emptyReads = 0;;) {
    pxb::NetStatus got = net.ReadLine(line, kReplyLineLimit, timeoutMs);
    if (got != pxb::NetStatus::kOk) {
      *why = NetFailureText(got, net);
      return;
    }
    if (line.empty()) {
      if (!seenLine && ++emptyReads < kEmptyLineReads) continue;
      break;
    }
    seenLine = true;
    // Any line that parses as a status line overwrites the status, so the last one wins.
    int read = StatusOfLine(line, "HTTP/1.1 ");
    if (read >= 0) *status = read;
    if (StartsWithFolded(line, "content-length: ")) length = LengthValue(line);
  }
  // With no Content-Length, a length of 0 or a body over 1 MiB, the body stays empty and only the
  // status is returned.
  if (length == 0 || length > kReplyBodyLimit) return;
  std::string bytes(static_cast<size_t>(length), '\0');
  pxb::NetStatus got = net.ReadExact(bytes.data(), bytes.size(), timeoutMs);
  if (got == pxb::NetStatus::kOk) {
    *body = std::move(bytes);
  } else {
    *why = NetFailureText(got, net);
  }
}

// The text of the service's <error_msg> element, "" when there is none.
std::string ErrorMessage(const std::string& body) {
  size_t begin = body.find("<error_msg>");
  if (begin == std::string::npos) return {};
  // Skips the 11 characters of "<error_msg>". Without a closing tag, the rest of the body is
  // returned.
  begin += 11;
  size_t end = body.find("</error_msg>", begin);
  return body.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Why a finished call did not count as sent.
UploadFailure CallFailure(const std::string& path, int status, int code, const std::string& reply,
                          UploadFailure why) {
  why.file = path;
  // These two statuses come from PhotoUpload itself, and `why` already holds their problem and
  // detail.
  if (status == kFacebookNoFile || status == kFacebookConnectionFailed) return why;
  if (status == 0) {
    why.problem = UploadProblem::kNoAnswer;
  } else if (status != 200) {
    why.problem = UploadProblem::kStatus;
    why.code = status;
    why.detail = ErrorMessage(reply);
  } else {
    why.problem = UploadProblem::kServiceError;
    why.code = code;
    why.detail = ErrorMessage(reply);
  }
  return why;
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
  // Without a window or a session, the queue ends with remaining 0 and no failure is noted.
  if (Window() == nullptr || !Window()->FacebookLogin(&session)) {
    StopEarly();
    return;
  }
  // StopEarly sets remaining to 0, so the loop also ends when remaining reaches 0.
  for (int32_t i = 0; i < EntryCount() && Remaining() != 0; ++i) {
    const std::string path = Entry(i).file.CStr();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      EntryFailed({path, UploadProblem::kFileMissing, 0, {}});
    } else {
      std::string reply;
      UploadFailure why;
      int status = 0;
      int code = 0;
      int calls = 0;
      // A refused call (an error status or a code of the service's own) is repeated at once.
      do {
        // Each call starts from an empty reason, so a detail left by an earlier call is not kept.
        why = {};
        status = PhotoUpload(session, path, &reply, &why);
        code = FacebookReplyCode(reply);
        ++calls;
      } while ((status != 200 || (code >= 1 && code < kFacebookUnreadableReply)) &&
               calls < kFacebookCallLimit && !Cancelled());
      // A reply whose code is 0, or kFacebookUnreadableReply or above, counts as sent when the
      // status is 200.
      if (status == 200 && (code == 0 || code >= kFacebookUnreadableReply)) {
        EntryDone(true);
      } else {
        UploadFailure failure = CallFailure(path, status, code, reply, std::move(why));
        // The session key and secret are given to ShowableDetail so that the shown detail does not
        // include them.
        failure.detail = ShowableDetail(failure.detail, {session.sessionKey, session.secret});
        EntryFailed(std::move(failure));
      }
    }
    // Cancel is checked only here, so the file in progress and its retries finish first.
    if (Cancelled()) {
      StopEarly();
      return;
    }
  }
}

int UploadThread_Facebook::PhotoUpload(const FacebookSession& session, const std::string& path,
                                       std::string* reply, UploadFailure* why) const {
  reply->clear();
  const UploadSettings& s = Settings();
  auto fail = [why](int status, UploadProblem problem, std::string detail) {
    why->problem = problem;
    why->detail = std::move(detail);
    return status;
  };
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return fail(kFacebookNoFile, UploadProblem::kFileMissing, {});
  }
  // file_size sets `error` when it fails; that error is checked after the stream has been opened.
  uint64_t size = std::filesystem::file_size(path, error);
  std::ifstream file(path, std::ios::binary);
  if (error) return fail(kFacebookNoFile, UploadProblem::kFileUnreadable, error.message());
  if (!file) return fail(kFacebookNoFile, UploadProblem::kFileUnreadable, {});
  std::string name = std::filesystem::path(path).filename().string();
  // The name and the session travel inside header lines of the body.
  if (!FitsHeader(name) || name.find('"') != std::string::npos ||
      !FitsHeader(session.sessionKey)) {
    return fail(kFacebookConnectionFailed, UploadProblem::kInvalidEntry, {});
  }

  // The call id is made from the time since boot, so each call gets a new id.
  std::string callId = FacebookCallId(MillisecondsSinceBoot());
  std::string signature = FacebookSignature(s.facebookApiKey, callId, session.sessionKey,
                                            session.secret);
  std::string bodyText =
      FacebookBodyText(s.facebookApiKey, session.sessionKey, callId, signature, name, size);
  // `extra` is the body text with its "\r\n" plus the closing text. Content-Length is the file
  // size plus this.
  const uint64_t extra = bodyText.size() + kFacebookClosingText.size() + 2;
  if (signature.empty()) {
    return fail(kFacebookConnectionFailed, UploadProblem::kConnection, "MD5 not available");
  }
  // Keeps size + extra from wrapping around in uint64_t.
  if (size > std::numeric_limits<uint64_t>::max() - extra) {
    return fail(kFacebookConnectionFailed, UploadProblem::kFileUnreadable, "file too large");
  }

  pxb::NetClient net;
  pxb::TlsSettings tls{true, s.extraCaFile};
  const int timeout = s.facebookTimeoutMs;
  auto netFailed = [&](pxb::NetStatus status) {
    return fail(kFacebookConnectionFailed, UploadProblem::kConnection,
                NetFailureText(status, net));
  };
  pxb::NetStatus sent = net.Connect(s.facebookApiHost, s.facebookApiPort, timeout, tls);
  if (sent == pxb::NetStatus::kOk) {
    // Each step runs only when the one before it succeeded; the first failure is reported by
    // netFailed.
    sent = net.Send(FacebookRequestHead(s.facebookApiHost, size + extra), timeout);
  }
  if (sent == pxb::NetStatus::kOk) sent = net.Send(bodyText + "\r\n", timeout);
  if (sent != pxb::NetStatus::kOk) return netFailed(sent);
  std::string piece(kFilePiece, '\0');
  // If the file gets shorter than the size already announced in Content-Length, the call ends
  // before the body is complete.
  for (uint64_t left = size; left > 0;) {
    size_t want = left < kFilePiece ? static_cast<size_t>(left) : kFilePiece;
    file.read(piece.data(), static_cast<std::streamsize>(want));
    if (static_cast<size_t>(file.gcount()) != want) {
      return fail(kFacebookConnectionFailed, UploadProblem::kFileUnreadable,
                  "the file became shorter while it was sent");
    }
    sent = net.Send(std::string_view(piece.data(), want), timeout);
    if (sent != pxb::NetStatus::kOk) return netFailed(sent);
    left -= want;
  }
  sent = net.Send(std::string(kFacebookClosingText) + "\r\n\r\n", timeout);
  if (sent != pxb::NetStatus::kOk) return netFailed(sent);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int status = 0;
  // Stays as the reason when ReadReply finds no status line. A read error also fills
  // `why->detail`.
  why->problem = UploadProblem::kNoAnswer;
  ReadReply(net, timeout, &status, reply, &why->detail);
  return status;
}
