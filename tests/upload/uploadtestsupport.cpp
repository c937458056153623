#include "uploadtestsupport.h"

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

namespace pxbtest {
namespace {

// The Content-Length of a request head (any letter case), 0 without one.
size_t ContentLength(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lower.find("\ncontent-length: ");
  if (at == std::string::npos) return 0;
  return static_cast<size_t>(std::stoull(head.substr(at + 17)));
}

}  // namespace

bool WaitFor(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string LoginReply(std::string_view statusLine, std::string_view body) {
  return std::string(statusLine) + "\r\nContent-Type: text/plain\r\n\r\n" + std::string(body);
}

UploadServers::UploadServers() : authority_("Pixbrook Upload Test CA"), stranger_("Stranger CA") {
  char pattern[] = "/tmp/pxb-upload-XXXXXX";
  root_ = ::mkdtemp(pattern);
  caFile_ = root_ + "/ca.pem";
  authority_.WriteCertificateFile(caFile_);
  trusted_ = authority_.IssueServerCertificate({"localhost"}, {"127.0.0.1"});
  untrusted_ = stranger_.IssueServerCertificate({"localhost"}, {"127.0.0.1"});
}

UploadServers::~UploadServers() {
  accounts_.reset();
  albums_.reset();
  rest_.reset();
  // A browser's storage in the folder may still be written to by its own threads for a moment.
  std::error_code error;
  for (int attempt = 0; attempt < 20 && std::filesystem::exists(root_, error); ++attempt) {
    std::filesystem::remove_all(root_, error);
    if (error) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void UploadServers::ServeAccounts(std::vector<std::string> replies, bool trusted) {
  auto count = std::make_shared<size_t>(0);
  accounts_ = std::make_unique<TestServer>(
      trusted ? &trusted_ : &untrusted_, [this, replies, count](ServerConnection& c) {
        std::string request = c.ReadRequestHead();
        // The body is followed by a CR LF that its Content-Length does not count.
        request += c.ReadBytes(ContentLength(request) + 2);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          logins_.push_back(request);
        }
        if (onLogin_) onLogin_();
        size_t n = std::min(*count, replies.size() - 1);
        ++*count;
        c.Write(replies[n]);
      });
}

void UploadServers::ServeAlbums(std::function<std::string(int index)> reply) {
  auto count = std::make_shared<int>(0);
  albums_ = std::make_unique<TestServer>(&trusted_, [this, reply, count](ServerConnection& c) {
    std::string request = c.ReadRequestHead();
    request += c.ReadBytes(ContentLength(request));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      uploads_.push_back(request);
    }
    std::string line = reply((*count)++);
    if (!line.empty()) c.Write(line + "\r\n");
  });
}

void UploadServers::ServeRest(std::function<std::string(int index)> reply) {
  auto count = std::make_shared<int>(0);
  rest_ = std::make_unique<TestServer>(&trusted_, [this, reply, count](ServerConnection& c) {
    std::string request = c.ReadRequestHead();
    request += c.ReadBytes(ContentLength(request) + 4);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      restCalls_.push_back(request);
    }
    c.Write(reply((*count)++));
  });
}

UploadSettings UploadServers::Settings() const {
  UploadSettings s;
  s.googleAccountsHost = "127.0.0.1";
  s.googleAccountsPort = accounts_ ? accounts_->Port() : 1;
  s.albumsHost = "127.0.0.1";
  s.albumsPort = albums_ ? albums_->Port() : 1;
  s.facebookApiHost = "127.0.0.1";
  s.facebookApiPort = rest_ ? rest_->Port() : 1;
  s.extraCaFile = caFile_;
  s.loginTimeoutMs = 3000;
  s.albumsReplyTimeoutMs = 3000;
  s.facebookTimeoutMs = 2000;
  s.loginRetryPauseMs = 10;
  return s;
}

std::vector<std::string> UploadServers::LoginRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logins_;
}

std::vector<std::string> UploadServers::Uploads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uploads_;
}

std::vector<std::string> UploadServers::RestCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return restCalls_;
}

std::string UploadServers::WriteFile(const std::string& name, const std::string& bytes) const {
  std::string path = root_ + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

ScriptedLogin::ScriptedLogin(std::deque<std::optional<GoogleLoginAnswer>> answers,
                             std::optional<FacebookSession> session)
    : answers_(std::move(answers)), session_(std::move(session)) {}

bool ScriptedLogin::GoogleLogin(const GoogleLoginRequest& request, GoogleLoginAnswer* answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  asked_.push_back(request);
  if (answers_.empty()) return false;
  std::optional<GoogleLoginAnswer> next = answers_.front();
  answers_.pop_front();
  if (!next) return false;
  *answer = *next;
  return true;
}

bool ScriptedLogin::FacebookLogin(FacebookSession* session) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++facebookAsked_;
  if (!session_) return false;
  *session = *session_;
  return true;
}

std::vector<GoogleLoginRequest> ScriptedLogin::Asked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return asked_;
}

int ScriptedLogin::FacebookAsked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return facebookAsked_;
}

}  // namespace pxbtest
