#include "uploadtestsupport.h"

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace pxbtest {
namespace {

// The Content-Length of a request head (any letter case), 0 without one.
size_t ContentLength(const std::string& head) {
  // A lower-cased copy lets the header name match in any letter case, while the digits are still
  // read from the original string at the same offset. 17 is the length of "\ncontent-length: ", so
  // the number starts right after its space.
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lower.find("\ncontent-length: ");
  if (at == std::string::npos) return 0;
  return static_cast<size_t>(std::stoull(head.substr(at + 17)));
}

// A function-local static makes one web authority for the whole process, created on first use, so
// WebCertificate and KeyHash always see the same key.
TestAuthority& WebAuthority() {
  static TestAuthority authority("Pixbrook Web Test CA");
  return authority;
}

// Base64 of the SHA-256 digest of the certificate's public key, as Chromium names keys.
std::string KeyHash(const std::string& certificatePem) {
  // Reads the first certificate in the PEM text; if the text does not parse, an empty string is
  // returned.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!cert) return {};
  unsigned char* der = nullptr;
  // i2d_X509_PUBKEY allocates the DER of the certificate's public key into der; the unique_ptr
  // below frees it with OPENSSL_free on every return path.
  int size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &der);
  if (size <= 0) return {};
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(
      der, [](unsigned char* p) { OPENSSL_free(p); });
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  if (EVP_Digest(der, static_cast<size_t>(size), digest, &digestSize, EVP_sha256(), nullptr) != 1) {
    return {};
  }
  // Base64 turns each 3 bytes into 4 characters, rounded up, plus one byte for the NUL that
  // EVP_EncodeBlock writes. For the 32-byte SHA-256 digest that is 4 * 11 + 1 = 45 bytes, and the
  // resize drops the NUL to leave 44 characters.
  std::string encoded(4 * ((digestSize + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest,
                                static_cast<int>(digestSize));
  encoded.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return encoded;
}

}  // namespace

const PemPair& WebCertificate() {
  static const PemPair pair = WebAuthority().IssueServerCertificate({}, {"127.0.0.1"});
  return pair;
}

std::string BrowserFlags(const std::string& userDataDir) {
  return "--ignore-certificate-errors-spki-list=" + KeyHash(WebCertificate().certificate) +
         " --user-data-dir=" + userDataDir;
}

FacebookWebHost::FacebookWebHost(std::string next) : next_(std::move(next)) {
  // The handler reads host_ when a request arrives; host_ can only be filled in after the server
  // exists, because the port is known only then.
  server_ = std::make_unique<TestServer>(&WebCertificate(), [this](ServerConnection& conn) {
    std::string head = conn.ReadRequestHead();
    // rfind at position 0 is a prefix test, so only a GET of /login.php with a query is
    // redirected. The fallback's Content-Length of 13 matches the 13 bytes of "<html></html>".
    if (head.rfind("GET /login.php?", 0) == 0) {
      conn.Write("HTTP/1.1 302 Found\r\nLocation: http://" + host_ + next_ +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
      conn.Write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n"
                 "Connection: close\r\n\r\n<html></html>");
    }
  });
  host_ = "127.0.0.1:" + std::to_string(server_->Port());
}

// The session goes into the query as raw JSON with fixed uid, expires and sig. Key and secret are
// inserted without escaping, so they must not contain quotes.
std::string FacebookWebHost::SuccessWithSession(const std::string& key,
                                                const std::string& secret) {
  return "/connect/login_success.html?session={\"session_key\":\"" + key +
         "\",\"uid\":1,\"expires\":0,\"secret\":\"" + secret + "\",\"sig\":\"x\"}";
}

// Polls like Until but uses a plain sleep, so no Qt events are processed; it suits waits on server
// threads rather than on widgets.
bool WaitFor(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The status line is taken whole, so it becomes the first line. No Content-Length is sent, so the
// body ends only when the connection closes.
std::string LoginReply(std::string_view statusLine, std::string_view body) {
  return std::string(statusLine) + "\r\nContent-Type: text/plain\r\n\r\n" + std::string(body);
}

// mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array. Only authority_'s
// certificate goes into the CA file that Settings hands out; untrusted_ comes from a second
// authority that the file does not contain.
UploadServers::UploadServers() : authority_("Pixbrook Upload Test CA"), stranger_("Stranger CA") {
  char pattern[] = "/tmp/pxb-upload-XXXXXX";
  root_ = ::mkdtemp(pattern);
  caFile_ = root_ + "/ca.pem";
  authority_.WriteCertificateFile(caFile_);
  trusted_ = authority_.IssueServerCertificate({"localhost"}, {"127.0.0.1"});
  untrusted_ = stranger_.IssueServerCertificate({"localhost"}, {"127.0.0.1"});
}

// The servers are stopped first, so no handler writes to the vectors or the folder during removal.
// Removal is tried at most 20 times, 50 ms apart, which gives up after about one second.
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
  // A shared_ptr lets every copy of the handler count the same connections across calls.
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
        // The index stops at the last reply: with two replies, connections 0, 1 and 2 get replies
        // 0, 1 and 1. At least one reply is required, because size() - 1 is otherwise used on an
        // empty vector.
        size_t n = std::min(*count, replies.size() - 1);
        ++*count;
        c.Write(replies[n]);
      });
}

void UploadServers::ServeAlbums(std::function<std::string(int index)> reply) {
  auto count = std::make_shared<int>(0);
  albums_ = std::make_unique<TestServer>(&trusted_, [this, reply, count](ServerConnection& c) {
    std::string request = c.ReadRequestHead();
    // Unlike the login and REST servers, this one reads no trailing bytes after the body.
    request += c.ReadBytes(ContentLength(request));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      uploads_.push_back(request);
    }
    std::string line = reply((*count)++);
    // An empty line writes nothing, so that connection gets no answer at all.
    if (!line.empty()) c.Write(line + "\r\n");
  });
}

void UploadServers::ServeRest(std::function<std::string(int index)> reply) {
  auto count = std::make_shared<int>(0);
  rest_ = std::make_unique<TestServer>(&trusted_, [this, reply, count](ServerConnection& c) {
    std::string request = c.ReadRequestHead();
    // The 4 extra bytes are the two CR LF pairs that follow the body of each REST call.
    request += c.ReadBytes(ContentLength(request) + 4);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      restCalls_.push_back(request);
    }
    c.Write(reply((*count)++));
  });
}

// Any server that was never started gets port 1 instead of a real port.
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

// Returns a copy taken under the lock, because the handlers append to these vectors from the
// servers' threads.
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

// The file goes inside the temporary folder, so the destructor removes it too; a file of the same
// name is overwritten.
std::string UploadServers::WriteFile(const std::string& name, const std::string& bytes) const {
  std::string path = root_ + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

ScriptedLogin::ScriptedLogin(std::deque<std::optional<GoogleLoginAnswer>> answers,
                             std::optional<FacebookSession> session)
    : answers_(std::move(answers)), session_(std::move(session)) {}

// Each call first records the request, then consumes one scripted entry. An empty script or a
// nullopt entry returns false, as Cancel would, and leaves *answer unchanged.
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

// Every call hands out the same scripted session; without one, every call returns false.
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
