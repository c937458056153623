// A small blocking TCP client with optional TLS, for protocols whose messages the program writes
// and parses itself (the update check, the upload services). Every operation has a deadline, so a
// silent or slow peer ends in kTimedOut rather than a hang. One object, one thread.
#ifndef PXB_PLATFORM_NETCLIENT_H_
#define PXB_PLATFORM_NETCLIENT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

struct ssl_st;
struct ssl_ctx_st;

namespace pxb {

enum class NetStatus : int {
  kOk = 0,
  kNotConnected,         // no connection, or Connect on an object that already has one
  kBadArgument,          // empty host, port 0, a negative timeout
  kResolveFailed,        // the host name has no address
  kConnectFailed,        // refused or unreachable on every address
  kTimedOut,             // the deadline passed before the operation completed
  kClosed,               // the peer ended the connection before the data asked for
  kLineTooLong,          // no line end within the allowed length
  kTlsFailed,            // handshake or record layer error other than a certificate problem
  kCertificateRejected,  // the server's certificate does not verify or does not name the host
  kIoError,              // any other socket error
};

// A short English description, for logs and test output.
const char* NetStatusText(NetStatus status);

struct TlsSettings {
  bool enabled = false;
  // A PEM file of additional trusted certificates, used beside the system store ("" for none).
  std::string extraCaFile;
};

class NetClient {
 public:
  NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;
  ~NetClient();

  // Resolves `host`, connects to the first address that answers and, with TLS enabled, runs the
  // handshake (SNI and host name check on the same name, certificate chain against the system
  // store plus tls.extraCaFile). The whole sequence must finish within timeoutMs.
  NetStatus Connect(const std::string& host, uint16_t port, int timeoutMs,
                    const TlsSettings& tls = {});
  NetStatus Send(std::string_view bytes, int timeoutMs);
  // One line up to LF, without the LF and without a CR right before it. A line may hold at most
  // maxLength bytes; the whole line must arrive within timeoutMs. A last line that the peer ends
  // by closing the connection counts as a line; after it, reads give kClosed.
  NetStatus ReadLine(std::string& line, size_t maxLength, int timeoutMs);
  // Exactly `count` bytes within timeoutMs (lines already buffered are used first).
  NetStatus ReadExact(void* buffer, size_t count, int timeoutMs);
  // Closes the connection (sending the TLS close alert when it can without waiting).
  void Disconnect();

  bool Connected() const { return fd_.valid(); }
  // Detail of the last failure (the system or OpenSSL reason), "" after success.
  const std::string& ErrorDetail() const { return detail_; }

 private:
  struct SslFree {
    void operator()(ssl_st* ssl) const;
  };
  struct SslCtxFree {
    void operator()(ssl_ctx_st* ctx) const;
  };

  NetStatus Fail(NetStatus status, std::string detail);
  NetStatus ConnectSocket(const std::string& host, uint16_t port, int64_t deadline);
  NetStatus Handshake(const std::string& host, const TlsSettings& tls, int64_t deadline);
  // Reads what is available (at least one byte) into the buffer, waiting until the deadline.
  NetStatus Fill(int64_t deadline);
  size_t Buffered() const { return in_.size() - inStart_; }

  UniqueFd fd_;
  std::unique_ptr<ssl_ctx_st, SslCtxFree> ctx_;
  std::unique_ptr<ssl_st, SslFree> ssl_;
  std::string in_;
  size_t inStart_ = 0;
  bool peerClosed_ = false;
  std::string detail_;
};

}  // namespace pxb

#endif  // PXB_PLATFORM_NETCLIENT_H_
