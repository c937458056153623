/*
 * Builds what the update tests need: installer scripts of an exact size, the check value a version
 * reply carries, raw HTTP replies, handlers that route on the request head, and a polling wait.
 * UpdateSite owns a temporary folder with an updates subfolder and a CA file, and two test
 * authorities, of which only one is written to that file. Serve starts a TestServer with either
 * authority's certificate and keeps its port for Settings and the request strings. Stop keeps the
 * received request heads after the server is gone.
 */
#include "updatetestsupport.h"

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "core/qor_string.h"
#include "upload/Cryptservices.h"

namespace pxbtest {

std::string InstallerScript(size_t size) {
  std::string script = "#!/bin/sh\npwd > installer-ran.txt\n#";
  // The header takes 35 bytes, so size must be at least 36 to keep it whole: for 4096 it is
  // followed by 4060 'x' and the newline.
  script.resize(size - 1, 'x');
  script += '\n';
  return script;
}

std::string PublishedCheckValue(std::string_view package, const char* passPhrase) {
  uint32_t value = ns_qorlib::qor_FileChecksumSeed;
  // Reads the package as little-endian 32-bit words, zero-filling a short last word: "ABCDE" gives
  // 0x44434241, then 0x00000045, and each is XORed into the seed.
  for (size_t i = 0; i < package.size(); i += 4) {
    uint32_t word = 0;
    for (size_t b = 0; b < 4 && i + b < package.size(); ++b) {
      word |= uint32_t{static_cast<unsigned char>(package[i + b])} << (8 * b);
    }
    value ^= word;
  }
  CryptographyServices crypt(passPhrase);
  ns_qorlib::qor_String hex;
  crypt.EncryptToHex(hex, ns_qorlib::qor_String(std::to_string(value).c_str()));
  return hex.CStr();
}

std::string VersionReply(std::string_view version, std::string_view checkValue,
                         std::string_view statusLine) {
  std::string body = std::string(version) + "\r\n" + std::string(checkValue) + "\r\n";
  return std::string(statusLine) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

std::string PackageReply(std::string_view package) {
  return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(package.size()) + "\r\n\r\n" + std::string(package);
}

TestServer::Handler Replies(std::string versionReply, std::string packageReply) {
  // Any head without "versioninfo.txt" gets the package reply, the package request included.
  return [versionReply, packageReply](ServerConnection& c) {
    std::string head = c.ReadRequestHead();
    c.Write(head.find("versioninfo.txt") != std::string::npos ? versionReply : packageReply);
  };
}

TestServer::Handler SilentAfterRequest() {
  return [](ServerConnection& c) {
    c.ReadRequestHead();
    // Keeps the connection open without writing, so the client has to time out.
    c.WaitForClientClose();
  };
}

bool WaitUntil(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

UpdateSite::UpdateSite() : authority_("Pixbrook Update Test CA"), stranger_("Stranger CA") {
  char pattern[] = "/tmp/pxb-update-XXXXXX";
  root_ = ::mkdtemp(pattern);
  updates_ = root_ + "/updates/";
  std::filesystem::create_directory(updates_);
  caFile_ = root_ + "/ca.pem";
  authority_.WriteCertificateFile(caFile_);
  trusted_ = authority_.IssueServerCertificate({"localhost"}, {"127.0.0.1"});
  untrusted_ = stranger_.IssueServerCertificate({"localhost"}, {"127.0.0.1"});
}

UpdateSite::~UpdateSite() {
  server_.reset();
  std::filesystem::remove_all(root_);
}

void UpdateSite::Serve(TestServer::Handler handler, bool trusted) {
  server_ = std::make_unique<TestServer>(trusted ? &trusted_ : &untrusted_, std::move(handler));
  port_ = server_->Port();
}

void UpdateSite::Stop() {
  if (!server_) return;
  server_->Stop();
  // Copies the heads before the server is destroyed so that Requests still answers; port_ is also
  // kept, for the request strings.
  stopped_ = server_->Requests();
  server_.reset();
}

UpdateSettings UpdateSite::Settings() const {
  UpdateSettings s;
  s.host = "127.0.0.1";
  s.port = port_;
  s.extraCaFile = caFile_;
  s.connectTimeoutMs = 5000;
  s.lineTimeoutMs = 5000;
  s.packageTimeoutMs = 5000;
  s.settleMs = 0;
  return s;
}

std::string UpdateSite::VersionRequest() const {
  // Tests compare heads with this string exactly: an absolute address, a doubled slash after the
  // port, and no header lines.
  return "GET https://127.0.0.1:" + std::to_string(port_) +
         "//updates/pixbrook/versioninfo.txt HTTP/1.0\r\n\r\n";
}

std::string UpdateSite::PackageRequest(std::string_view version) const {
  return "GET https://127.0.0.1:" + std::to_string(port_) + "//updates/pixbrook/pixbrook." +
         std::string(version) + ".update HTTP/1.0\r\n\r\n";
}

std::vector<std::string> UpdateSite::UpdateFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(updates_)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace pxbtest
