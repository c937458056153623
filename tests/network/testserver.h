// Servers on 127.0.0.1 for the network tests: a throwaway certificate authority made with OpenSSL
// at run time, and a TCP server (plain or TLS) whose connections a test handler scripts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

struct evp_pkey_st;
struct x509_st;
struct ssl_st;
struct ssl_ctx_st;

namespace pxbtest {

struct PemPair {
  std::string certificate;
  std::string key;
};

// An EC P-256 certificate authority valid from an hour ago for a day.
class TestAuthority {
 public:
  explicit TestAuthority(const std::string& commonName);
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;
  ~TestAuthority();

  std::string CertificatePem() const;
  // A server certificate naming the DNS names and IP addresses given in subjectAltName.
  PemPair IssueServerCertificate(const std::vector<std::string>& dnsNames,
                                 const std::vector<std::string>& ipAddresses) const;
  // Writes the authority's certificate as PEM; false on failure.
  bool WriteCertificateFile(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One accepted connection, after the TLS handshake when the server has a certificate.
class ServerConnection {
 public:
  // The request up to and including the first empty line, as received. Also recorded by the
  // server. Returns what arrived when the client closes early.
  std::string ReadRequestHead();
  // Up to `count` bytes after the head (fewer when the client closes first); not recorded.
  std::string ReadBytes(size_t count);
  bool Write(std::string_view bytes);
  // Returns when the client has closed the connection or the server is stopping.
  void WaitForClientClose();
  // The name the client sent with SNI ("" when none).
  const std::string& ServerName() const { return serverName_; }

 private:
  friend class TestServer;
  ServerConnection(int fd, ssl_st* ssl, const std::atomic<bool>& stopping,
                   std::function<void(std::string)> record);
  // Up to `size` bytes: > 0 read, 0 closed or stopping, -1 error.
  long Read(char* buffer, size_t size);

  int fd_;
  ssl_st* ssl_;
  const std::atomic<bool>& stopping_;
  std::function<void(std::string)> record_;
  std::string serverName_;
};

class TestServer {
 public:
  using Handler = std::function<void(ServerConnection&)>;

  // Listens on 127.0.0.1 at a free port; TLS with `tls`, plain TCP when it is null. Connections
  // are handled one after the other on the server's thread.
  TestServer(const PemPair* tls, Handler handler);
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  // Ends the server's thread after the connection in progress; records stay readable.
  void Stop();

  uint16_t Port() const { return port_; }
  // Request heads read so far, in order.
  std::vector<std::string> Requests() const;
  // Connections accepted (handshake failures included).
  int Accepted() const { return accepted_.load(); }

 private:
  void Serve();

  pxb::UniqueFd listener_;
  uint16_t port_ = 0;
  std::unique_ptr<ssl_ctx_st, void (*)(ssl_ctx_st*)> ctx_;
  Handler handler_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace pxbtest
