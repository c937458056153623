/*
 * Uploads each queued file to the Google photo service. Body logs in with GoogleLogin whenever an
 * entry names a new account, and an entry without an account uses the last one. GoogleLogin runs
 * ClientLogin in a loop that can open the window's dialog again for a password or a captcha
 * answer; the captcha state is kept in members between passes. With the token, PhotoUpload streams
 * the file after a header built by PhotoUploadHead and reads one status line back. A login that
 * gives no token ends the whole queue.
 */
#include "upload/UploadThread_Picasa.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/netclient.h"
#include "upload/PicasaProtocol.h"

namespace {

constexpr size_t kLoginLineLimit = 2048;
constexpr size_t kUploadReplyLimit = 255;
constexpr size_t kFilePiece = 64 * 1024;

// ASCII-only lower case, so that error names from the service are compared regardless of case.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// An account name becomes part of the request line's path.
bool FitsPath(const std::string& text) {
  // Rejects an empty name, spaces, control characters and DEL, since any of them would break the
  // request line.
  if (text.empty()) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

UploadThread_Picasa::UploadThread_Picasa(UploadSettings settings, UploadLoginHost* window)
    : UploadThread(std::move(settings), window) {}

UploadThread_Picasa::~UploadThread_Picasa() {
  Cancel();
  Wait();
}

void UploadThread_Picasa::Body() {
  std::string lastAccount;
  std::string token;
  for (int32_t i = 0; i < EntryCount() && Remaining() != 0; ++i) {
    const qor_UploadInfo& entry = Entry(i);
    std::string account = entry.user.CStr();
    // Example: users "a", "", "b" log in as "a", reuse the token of "a", then log in as "b".
    if (account.empty()) account = lastAccount;
    // No account has logged in yet (lastAccount is empty), so the first entry always logs in, even
    // with no name; GoogleLogin then asks the dialog.
    if ((!account.empty() && account != lastAccount) || lastAccount.empty()) {
      // GoogleLogin may replace `account` with the name confirmed in the dialog.
      token = GoogleLogin(account, entry.password.CStr());
    }
    // No token ends the queue; the entries left are not counted as failed.
    if (token.empty()) {
      StopEarly();
      return;
    }
    // Set only after a login worked, so that a later entry without a user reuses this account and
    // token.
    lastAccount = account;
    std::error_code error;
    // Starts as kFileMissing for the file check; PhotoUpload overwrites the problem when it fails.
    UploadFailure why{entry.file.CStr(), UploadProblem::kFileMissing, 0, {}};
    if (!std::filesystem::is_regular_file(entry.file.CStr(), error)) {
      EntryFailed(std::move(why));
    } else if (PhotoUpload(token, account, entry, &why)) {
      EntryDone(true);
    } else {
      why.detail = ShowableDetail(why.detail, {token, entry.password.CStr()});
      EntryFailed(std::move(why));
    }
    if (Cancelled()) {
      StopEarly();
      return;
    }
  }
}

std::string UploadThread_Picasa::GoogleLogin(std::string& account, std::string password) {
  int retries = 0;
  for (;;) {
    // Checked on each pass, including between ServiceUnavailable retries.
    if (Cancelled()) return {};
    // A cleared password, after a captcha request or a bad password, brings the dialog back on the
    // next pass.
    if (account.empty() || password.empty()) {
      if (Window() == nullptr) return {};
      GoogleLoginRequest request{account, password, captchaAnswer_, captchaAddress_};
      GoogleLoginAnswer answer;
      // Returns "" without calling LoginFailed, so a user's cancel is not noted as a failure.
      if (!Window()->GoogleLogin(request, &answer)) return {};
      account = std::move(answer.account);
      password = std::move(answer.password);
      captchaAnswer_ = std::move(answer.captchaAnswer);
    }
    LoginReply reply = ClientLogin(account, password);
    if (reply.status == 200) {
      // An empty Auth value is noted as a failure but is returned all the same, and the empty
      // token ends the queue in Body.
      std::string token = ReplyValue(reply.body, "Auth");
      if (token.empty()) LoginGaveUp(UploadProblem::kStatus, 200, "no Auth value", password);
      return token;
    }
    // Status 0 means the connection failed or no status line came; `reply` holds which of these
    // and why.
    if (reply.status == 0) {
      LoginGaveUp(reply.problem, 0, reply.detail, password);
      return {};
    }
    std::string errorValue = ReplyValue(reply.body, "Error");
    if (reply.status != 403) {
      LoginGaveUp(UploadProblem::kStatus, reply.status, errorValue, password);
      return {};
    }
    std::string error = Lower(errorValue);
    if (error == "captcharequired") {
      std::string url = ReplyValue(reply.body, "CaptchaUrl");
      // The address is built from the accounts host and the relative CaptchaUrl; the next dialog
      // shows it.
      captchaAddress_ = "http://" + Settings().googleAccountsHost + "/accounts/" + url;
      captchaToken_ = ReplyValue(reply.body, "CaptchaToken");
      if (url.empty() || captchaToken_.empty()) {
        LoginGaveUp(UploadProblem::kStatus, 403, errorValue, password);
        return {};
      }
      // Clearing the password makes the next pass open the dialog, which now shows the captcha.
      password.clear();
    } else if (error == "badauthentication") {
      // A wrong password drops all captcha state, so the next dialog is a plain login.
      password.clear();
      captchaAddress_.clear();
      captchaToken_.clear();
      captchaAnswer_.clear();
    } else if (error == "serviceunavailable") {
      // Example: with loginRetries 2, the third ServiceUnavailable gives up. Account and password
      // are kept, so a retry does not open the dialog.
      if (++retries > Settings().loginRetries) {
        LoginGaveUp(UploadProblem::kStatus, 403, errorValue, password);
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(Settings().loginRetryPauseMs));
    } else {
      LoginGaveUp(UploadProblem::kStatus, 403, errorValue, password);
      return {};
    }
  }
}

void UploadThread_Picasa::LoginGaveUp(UploadProblem problem, int code, const std::string& detail,
                                      const std::string& password) {
  // An empty file name marks this as a login failure rather than a failed entry.
  LoginFailed({{}, problem, code, ShowableDetail(detail, {password, captchaToken_})});
}

UploadThread_Picasa::LoginReply UploadThread_Picasa::ClientLogin(
    const std::string& account, const std::string& password) const {
  LoginReply reply;
  const UploadSettings& s = Settings();
  pxb::NetClient net;
  pxb::TlsSettings tls{true, s.extraCaFile};
  auto failed = [&](UploadProblem problem, pxb::NetStatus status) {
    reply.status = 0;
    reply.problem = problem;
    reply.detail = NetFailureText(status, net);
    return reply;
  };
  pxb::NetStatus status =
      net.Connect(s.googleAccountsHost, s.googleAccountsPort, s.loginTimeoutMs, tls);
  if (status != pxb::NetStatus::kOk) return failed(UploadProblem::kConnection, status);
  std::string request = ClientLoginRequest(account, password, captchaToken_, captchaAnswer_);
  status = net.Send(request, s.loginTimeoutMs);
  if (status != pxb::NetStatus::kOk) return failed(UploadProblem::kConnection, status);
  std::string line;
  // The status line and headers are read up to the first empty line; a read error here gives
  // status 0.
  for (;;) {
    status = net.ReadLine(line, kLoginLineLimit, s.loginTimeoutMs);
    if (status != pxb::NetStatus::kOk) return failed(UploadProblem::kNoAnswer, status);
    if (line.empty()) break;
    // Recognises only an "HTTP/1.0 " status line; any other line leaves the status as it was.
    int status = StatusOfLine(line, "HTTP/1.0 ");
    if (status >= 0) reply.status = status;
  }
  // Body lines are joined with '\n' until an empty line; a read error ends the body quietly with
  // the lines that have arrived.
  while (net.ReadLine(line, kLoginLineLimit, s.loginTimeoutMs) == pxb::NetStatus::kOk &&
         !line.empty()) {
    reply.body += line;
    reply.body += '\n';
  }
  return reply;
}

bool UploadThread_Picasa::PhotoUpload(const std::string& token, const std::string& account,
                                      const qor_UploadInfo& entry, UploadFailure* why) const {
  const UploadSettings& s = Settings();
  auto fail = [why](UploadProblem problem, std::string detail, int code = 0) {
    why->problem = problem;
    why->code = code;
    why->detail = std::move(detail);
    return false;
  };
  std::string contentType = entry.contentType.CStr();
  // The account goes into the request path, and the content type and token go into header lines.
  if (!FitsPath(account) || !FitsHeader(contentType) || !FitsHeader(token)) {
    return fail(UploadProblem::kInvalidEntry, {});
  }
  std::ifstream file(entry.file.CStr(), std::ios::binary);
  std::error_code error;
  uint64_t size = std::filesystem::file_size(entry.file.CStr(), error);
  if (error) return fail(UploadProblem::kFileUnreadable, error.message());
  if (!file) return fail(UploadProblem::kFileUnreadable, {});

  pxb::NetClient net;
  pxb::TlsSettings tls{true, s.extraCaFile};
  pxb::NetStatus status = net.Connect(s.albumsHost, s.albumsPort, s.loginTimeoutMs, tls);
  if (status != pxb::NetStatus::kOk) {
    return fail(UploadProblem::kConnection, NetFailureText(status, net));
  }
  std::string head = PhotoUploadHead(s.albumsHost, account, contentType, size, token);
  status = net.Send(head, s.loginTimeoutMs);
  if (status != pxb::NetStatus::kOk) {
    return fail(UploadProblem::kConnection, NetFailureText(status, net));
  }
  std::string piece(kFilePiece, '\0');
  uint64_t left = size;
  while (left > 0) {
    size_t want = left < kFilePiece ? static_cast<size_t>(left) : kFilePiece;
    file.read(piece.data(), static_cast<std::streamsize>(want));
    // A file that shrank while it was sent would not match its Content-Length.
    if (static_cast<size_t>(file.gcount()) != want) {
      return fail(UploadProblem::kFileUnreadable, "the file became shorter while it was sent");
    }
    // The file pieces use the reply timeout, while connecting and the head use the login timeout.
    status = net.Send(std::string_view(piece.data(), want), s.albumsReplyTimeoutMs);
    if (status != pxb::NetStatus::kOk) {
      return fail(UploadProblem::kConnection, NetFailureText(status, net));
    }
    left -= want;
  }
  std::string line;
  // Only the status line of the reply is read, at most 255 characters long.
  status = net.ReadLine(line, kUploadReplyLimit, s.albumsReplyTimeoutMs);
  if (status != pxb::NetStatus::kOk) {
    return fail(UploadProblem::kNoAnswer, NetFailureText(status, net));
  }
  int code = StatusOfLine(line, "HTTP/1.0 ");
  if (code == 201) return true;
  // Any other answer, "HTTP/1.1 201" among them, is shown as the server wrote it.
  if (code < 0) return fail(UploadProblem::kNoAnswer, line);
  // Skips "HTTP/1.0 " and the three digits with their space. Example: "HTTP/1.0 404 Not Found"
  // gives code 404 and detail "Not Found".
  return fail(UploadProblem::kStatus, line.size() > 13 ? line.substr(13) : std::string(), code);
}
