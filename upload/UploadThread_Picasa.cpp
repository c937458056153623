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

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// An account name becomes part of the request line's path.
bool FitsPath(const std::string& text) {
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
    if (account.empty()) account = lastAccount;
    if ((!account.empty() && account != lastAccount) || lastAccount.empty()) {
      token = GoogleLogin(account, entry.password.CStr());
    }
    if (token.empty()) {
      StopEarly();
      return;
    }
    lastAccount = account;
    std::error_code error;
    bool exists = std::filesystem::is_regular_file(entry.file.CStr(), error);
    EntryDone(exists && PhotoUpload(token, account, entry));
    if (Cancelled()) {
      StopEarly();
      return;
    }
  }
}

std::string UploadThread_Picasa::GoogleLogin(std::string& account, std::string password) {
  int retries = 0;
  for (;;) {
    if (Cancelled()) return {};
    if (account.empty() || password.empty()) {
      if (Window() == nullptr) return {};
      GoogleLoginRequest request{account, password, captchaAnswer_, captchaAddress_};
      GoogleLoginAnswer answer;
      if (!Window()->GoogleLogin(request, &answer)) return {};
      account = std::move(answer.account);
      password = std::move(answer.password);
      captchaAnswer_ = std::move(answer.captchaAnswer);
    }
    LoginReply reply = ClientLogin(account, password);
    if (reply.status == 200) return ReplyValue(reply.body, "Auth");
    if (reply.status != 403) return {};
    std::string error = Lower(ReplyValue(reply.body, "Error"));
    if (error == "captcharequired") {
      password.clear();
      std::string url = ReplyValue(reply.body, "CaptchaUrl");
      captchaAddress_ = "http://" + Settings().googleAccountsHost + "/accounts/" + url;
      captchaToken_ = ReplyValue(reply.body, "CaptchaToken");
      if (url.empty() || captchaToken_.empty()) return {};
    } else if (error == "badauthentication") {
      password.clear();
      captchaAddress_.clear();
      captchaToken_.clear();
      captchaAnswer_.clear();
    } else if (error == "serviceunavailable") {
      if (++retries > Settings().loginRetries) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(Settings().loginRetryPauseMs));
    } else {
      return {};
    }
  }
}

UploadThread_Picasa::LoginReply UploadThread_Picasa::ClientLogin(
    const std::string& account, const std::string& password) const {
  LoginReply reply;
  const UploadSettings& s = Settings();
  pxb::NetClient net;
  pxb::TlsSettings tls{true, s.extraCaFile};
  if (net.Connect(s.googleAccountsHost, s.googleAccountsPort, s.loginTimeoutMs, tls) !=
      pxb::NetStatus::kOk) {
    return reply;
  }
  std::string request = ClientLoginRequest(account, password, captchaToken_, captchaAnswer_);
  if (net.Send(request, s.loginTimeoutMs) != pxb::NetStatus::kOk) return reply;
  std::string line;
  for (;;) {
    if (net.ReadLine(line, kLoginLineLimit, s.loginTimeoutMs) != pxb::NetStatus::kOk) {
      return reply;
    }
    if (line.empty()) break;
    int status = StatusOfLine(line, "HTTP/1.0 ");
    if (status >= 0) reply.status = status;
  }
  while (net.ReadLine(line, kLoginLineLimit, s.loginTimeoutMs) == pxb::NetStatus::kOk &&
         !line.empty()) {
    reply.body += line;
    reply.body += '\n';
  }
  return reply;
}

bool UploadThread_Picasa::PhotoUpload(const std::string& token, const std::string& account,
                                      const qor_UploadInfo& entry) const {
  const UploadSettings& s = Settings();
  std::string contentType = entry.contentType.CStr();
  if (!FitsPath(account) || !FitsHeader(contentType) || !FitsHeader(token)) return false;
  std::ifstream file(entry.file.CStr(), std::ios::binary);
  std::error_code error;
  uint64_t size = std::filesystem::file_size(entry.file.CStr(), error);
  if (!file || error) return false;

  pxb::NetClient net;
  pxb::TlsSettings tls{true, s.extraCaFile};
  if (net.Connect(s.albumsHost, s.albumsPort, s.loginTimeoutMs, tls) != pxb::NetStatus::kOk) {
    return false;
  }
  std::string head = PhotoUploadHead(s.albumsHost, account, contentType, size, token);
  if (net.Send(head, s.loginTimeoutMs) != pxb::NetStatus::kOk) return false;
  std::string piece(kFilePiece, '\0');
  uint64_t left = size;
  while (left > 0) {
    size_t want = left < kFilePiece ? static_cast<size_t>(left) : kFilePiece;
    file.read(piece.data(), static_cast<std::streamsize>(want));
    // A file that shrank while it was sent would not match its Content-Length.
    if (static_cast<size_t>(file.gcount()) != want) return false;
    if (net.Send(std::string_view(piece.data(), want), s.albumsReplyTimeoutMs) !=
        pxb::NetStatus::kOk) {
      return false;
    }
    left -= want;
  }
  std::string line;
  if (net.ReadLine(line, kUploadReplyLimit, s.albumsReplyTimeoutMs) != pxb::NetStatus::kOk) {
    return false;
  }
  return StatusOfLine(line, "HTTP/1.0 ") == 201;
}
