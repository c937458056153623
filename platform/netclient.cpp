/*
 * Gives blocking calls over a non-blocking socket: each public call turns its timeout into one
 * steady-clock deadline, tries the operation and, whenever the socket or OpenSSL would block,
 * polls in the needed direction until that deadline. Connect runs ConnectSocket, then Handshake
 * when TLS is on, which creates the context and session. ReadLine and ReadExact both consume the
 * shared buffer in_ from offset inStart_, which Fill tops up a chunk at a time and marks closed
 * when the peer ends. Failures pass through Fail, which stores the reason ErrorDetail() returns.
 */
#include "platform/netclient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace pxb {
namespace {

// Steady clock, so deadlines neither jump nor stall when the wall clock is adjusted.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits until `fd` is ready for `events` or the deadline passes. Readiness includes errors and
// hang-ups, which the following call then reports.
NetStatus WaitFor(int fd, short events, int64_t deadline) {
  for (;;) {
    // Recomputed each pass so a retry after EINTR does not restart the wait, and clamped because
    // poll takes an int. A passed deadline gives 0, one check without waiting. Example: deadline
    // 5000, now 4700 gives 300 ms.
    int64_t left = std::clamp<int64_t>(deadline - NowMs(), 0, INT_MAX);
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return NetStatus::kOk;
    if (n == 0) return NetStatus::kTimedOut;
    if (errno != EINTR) return NetStatus::kIoError;
  }
}

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the peer has gone. The
// signal is held back in this thread while OpenSSL runs and a pipe signal it caused is consumed,
// so a vanished server gives an error code instead of ending the program.
class SigpipeGuard {
 public:
  // Notes whether SIGPIPE was already pending before blocking it, so the destructor consumes only
  // a signal raised while the guard was active.
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  ~SigpipeGuard() {
    int savedErrno = errno;
    if (!wasPending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        timespec zero{};
        while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = savedErrno;
  }

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};

// Takes the oldest queued OpenSSL error and discards the rest, so leftovers are not blamed for a
// later failure. An empty queue gives the fallback text.
std::string OpenSslReason(const char* fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// Handshake uses this to choose between matching the certificate's IP address and sending SNI with
// a host name check.
bool IsIpLiteral(const std::string& host) {
  in6_addr address6;
  in_addr address4;
  return inet_pton(AF_INET, host.c_str(), &address4) == 1 ||
         inet_pton(AF_INET6, host.c_str(), &address6) == 1;
}

struct AddrInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

const char* NetStatusText(NetStatus status) {
  switch (status) {
    case NetStatus::kOk:
      return "success";
    case NetStatus::kNotConnected:
      return "not connected";
    case NetStatus::kBadArgument:
      return "bad argument";
    case NetStatus::kResolveFailed:
      return "host name not resolved";
    case NetStatus::kConnectFailed:
      return "connection failed";
    case NetStatus::kTimedOut:
      return "timed out";
    case NetStatus::kClosed:
      return "connection closed by the peer";
    case NetStatus::kLineTooLong:
      return "line too long";
    case NetStatus::kTlsFailed:
      return "TLS failure";
    case NetStatus::kCertificateRejected:
      return "server certificate rejected";
    case NetStatus::kIoError:
      return "network error";
  }
  return "unknown";
}

void NetClient::SslFree::operator()(ssl_st* ssl) const { SSL_free(ssl); }
void NetClient::SslCtxFree::operator()(ssl_ctx_st* ctx) const { SSL_CTX_free(ctx); }

NetClient::NetClient() = default;

NetClient::~NetClient() { Disconnect(); }

// Stores the detail and passes the status through, so failing paths can write return Fail(...).
NetStatus NetClient::Fail(NetStatus status, std::string detail) {
  detail_ = std::move(detail);
  return status;
}

NetStatus NetClient::Connect(const std::string& host, uint16_t port, int timeoutMs,
                             const TlsSettings& tls) {
  detail_.clear();
  if (fd_.valid()) return Fail(NetStatus::kNotConnected, "already connected");
  if (host.empty() || port == 0 || timeoutMs < 0) {
    return Fail(NetStatus::kBadArgument, "empty host, port 0 or negative timeout");
  }
  // One deadline covers both the connect waits and the handshake.
  int64_t deadline = NowMs() + timeoutMs;
  NetStatus status = ConnectSocket(host, port, deadline);
  if (status == NetStatus::kOk && tls.enabled) status = Handshake(host, tls, deadline);
  // The session is dropped before the context it came from, then the socket, so Connected() is
  // false and a later Connect starts clean.
  if (status != NetStatus::kOk) {
    ssl_.reset();
    ctx_.reset();
    fd_ = UniqueFd();
  }
  return status;
}

NetStatus NetClient::ConnectSocket(const std::string& host, uint16_t port, int64_t deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  std::unique_ptr<addrinfo, AddrInfoFree> addresses(found);
  if (rc != 0) return Fail(NetStatus::kResolveFailed, gai_strerror(rc));

  int lastError = ECONNREFUSED;
  for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
    // Non-blocking so connect returns EINPROGRESS and the wait obeys the deadline. Close-on-exec
    // keeps it out of spawned programs.
    UniqueFd sock(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!sock.valid()) {
      lastError = errno;
      continue;
    }
    if (::connect(sock.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        lastError = errno;
        continue;
      }
      NetStatus waited = WaitFor(sock.get(), POLLOUT, deadline);
      // A timeout ends the whole attempt instead of trying the next address, because the shared
      // deadline is spent.
      if (waited != NetStatus::kOk) return Fail(waited, "connecting to " + host);
      int soError = 0;
      socklen_t length = sizeof soError;
      // SO_ERROR holds the outcome of the background connect: 0 means connected, anything else
      // moves on to the next address.
      if (getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &soError, &length) != 0) soError = errno;
      if (soError != 0) {
        lastError = soError;
        continue;
      }
    }
    fd_ = std::move(sock);
    in_.clear();
    inStart_ = 0;
    peerClosed_ = false;
    return NetStatus::kOk;
  }
  return Fail(NetStatus::kConnectFailed, std::strerror(lastError));
}

NetStatus NetClient::Handshake(const std::string& host, const TlsSettings& tls, int64_t deadline) {
  // Cleared first so OpenSslReason reports this step's error.
  ERR_clear_error();
  ctx_.reset(SSL_CTX_new(TLS_client_method()));
  if (!ctx_) return Fail(NetStatus::kTlsFailed, OpenSslReason("SSL_CTX_new failed"));
  SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_2_VERSION);
  // Bodies are delimited by Content-Length or by the reader, so a peer that closes without the
  // TLS close alert (common for HTTP/1.0 servers) is simply the end of the stream.
  SSL_CTX_set_options(ctx_.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  // With no callback, a chain that fails verification makes SSL_connect fail, reported below as
  // kCertificateRejected.
  SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_PEER, nullptr);
  // A machine without a system store can still reach servers trusted through the extra file.
  SSL_CTX_set_default_verify_paths(ctx_.get());
  // Drops anything queued while loading the default paths, so it is not given as the reason the
  // extra CA file failed.
  ERR_clear_error();
  if (!tls.extraCaFile.empty() &&
      SSL_CTX_load_verify_locations(ctx_.get(), tls.extraCaFile.c_str(), nullptr) != 1) {
    return Fail(NetStatus::kTlsFailed,
                "cannot read CA file " + tls.extraCaFile + ": " + OpenSslReason(""));
  }

  ssl_.reset(SSL_new(ctx_.get()));
  if (!ssl_ || SSL_set_fd(ssl_.get(), fd_.get()) != 1) {
    return Fail(NetStatus::kTlsFailed, OpenSslReason("SSL_new failed"));
  }
  // An IP literal is matched against the certificate's IP entries. A name is sent as SNI and also
  // required in the certificate.
  bool hostSet = IsIpLiteral(host)
                     ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_.get()), host.c_str()) == 1
                     : SSL_set_tlsext_host_name(ssl_.get(), host.c_str()) == 1 &&
                           SSL_set1_host(ssl_.get(), host.c_str()) == 1;
  if (!hostSet) return Fail(NetStatus::kTlsFailed, OpenSslReason("cannot set the host name"));

  SigpipeGuard guard;
  for (;;) {
    ERR_clear_error();
    int rc = SSL_connect(ssl_.get());
    if (rc == 1) return NetStatus::kOk;
    int error = SSL_get_error(ssl_.get(), rc);
    // After waiting in the direction OpenSSL asked for, the same SSL_connect is repeated.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      NetStatus waited =
          WaitFor(fd_.get(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
      if (waited != NetStatus::kOk) return Fail(waited, "TLS handshake with " + host);
      continue;
    }
    // A failed verification gets its own status and the X509 reason text instead of the generic
    // queue error.
    long verify = SSL_get_verify_result(ssl_.get());
    if (verify != X509_V_OK) {
      ERR_clear_error();
      return Fail(NetStatus::kCertificateRejected, X509_verify_cert_error_string(verify));
    }
    return Fail(NetStatus::kTlsFailed, OpenSslReason("connection ended during the handshake"));
  }
}

NetStatus NetClient::Send(std::string_view bytes, int timeoutMs) {
  detail_.clear();
  if (!fd_.valid()) return Fail(NetStatus::kNotConnected, "");
  if (timeoutMs < 0) return Fail(NetStatus::kBadArgument, "negative timeout");
  int64_t deadline = NowMs() + timeoutMs;
  size_t sent = 0;
  while (sent < bytes.size()) {
    // Capped because SSL_write takes an int; a larger span goes over several passes.
    size_t piece = std::min<size_t>(bytes.size() - sent, INT_MAX);
    if (ssl_) {
      SigpipeGuard guard;
      ERR_clear_error();
      int n = SSL_write(ssl_.get(), bytes.data() + sent, static_cast<int>(piece));
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      int error = SSL_get_error(ssl_.get(), n);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        NetStatus waited =
            WaitFor(fd_.get(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
        if (waited != NetStatus::kOk) return Fail(waited, "sending");
        continue;
      }
      // A clean TLS close or a socket-level failure counts as the peer having gone.
      if (error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SYSCALL) {
        return Fail(NetStatus::kClosed, OpenSslReason("sending"));
      }
      return Fail(NetStatus::kTlsFailed, OpenSslReason("sending"));
    }
    // MSG_NOSIGNAL keeps the plain path free of SIGPIPE without a guard.
    ssize_t n = ::send(fd_.get(), bytes.data() + sent, piece, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      NetStatus waited = WaitFor(fd_.get(), POLLOUT, deadline);
      if (waited != NetStatus::kOk) return Fail(waited, "sending");
      continue;
    }
    if (errno == EPIPE || errno == ECONNRESET) return Fail(NetStatus::kClosed, "sending");
    return Fail(NetStatus::kIoError, std::strerror(errno));
  }
  return NetStatus::kOk;
}

NetStatus NetClient::Fill(int64_t deadline) {
  // Sticky: later Fills return kClosed without touching the socket until Connect or Disconnect
  // resets the flag.
  if (peerClosed_) return NetStatus::kClosed;
  // An emptied buffer resets for free. A consumed prefix is erased only at 64 KiB, so small reads
  // do not copy the tail each time. Example: inStart_ 70000 with 120 bytes left leaves those 120
  // at offset 0.
  if (inStart_ == in_.size()) {
    in_.clear();
    inStart_ = 0;
  } else if (inStart_ >= 65536) {
    in_.erase(0, inStart_);
    inStart_ = 0;
  }
  char chunk[16384];
  for (;;) {
    if (ssl_) {
      SigpipeGuard guard;
      ERR_clear_error();
      int n = SSL_read(ssl_.get(), chunk, sizeof chunk);
      if (n > 0) {
        in_.append(chunk, static_cast<size_t>(n));
        return NetStatus::kOk;
      }
      int error = SSL_get_error(ssl_.get(), n);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        NetStatus waited =
            WaitFor(fd_.get(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
        if (waited != NetStatus::kOk) return Fail(waited, "reading");
        continue;
      }
      // With unexpected EOF ignored, a close without the TLS alert also lands here and ends the
      // stream.
      if (error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SYSCALL) {
        ERR_clear_error();
        peerClosed_ = true;
        return NetStatus::kClosed;
      }
      return Fail(NetStatus::kTlsFailed, OpenSslReason("reading"));
    }
    ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    if (n > 0) {
      in_.append(chunk, static_cast<size_t>(n));
      return NetStatus::kOk;
    }
    if (n == 0 || errno == ECONNRESET) {
      peerClosed_ = true;
      return NetStatus::kClosed;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      NetStatus waited = WaitFor(fd_.get(), POLLIN, deadline);
      if (waited != NetStatus::kOk) return Fail(waited, "reading");
      continue;
    }
    return Fail(NetStatus::kIoError, std::strerror(errno));
  }
}

NetStatus NetClient::ReadLine(std::string& line, size_t maxLength, int timeoutMs) {
  detail_.clear();
  if (!fd_.valid()) return Fail(NetStatus::kNotConnected, "");
  if (timeoutMs < 0) return Fail(NetStatus::kBadArgument, "negative timeout");
  int64_t deadline = NowMs() + timeoutMs;
  // Offset already searched for LF, so each pass scans only new bytes.
  size_t scanned = 0;
  for (;;) {
    std::string_view available(in_.data() + inStart_, Buffered());
    size_t lf = available.find('\n', scanned);
    bool closedWithRest = false;
    // Example with maxLength 10: 11 bytes ending in CR keep reading, as the LF may follow. Any
    // other 11 bytes, or 12, fail.
    if (lf == std::string_view::npos) {
      scanned = available.size();
      // One byte more than the limit may still be the CR of a line that fits.
      if (available.size() > maxLength &&
          !(available.size() == maxLength + 1 && available.back() == '\r')) {
        return Fail(NetStatus::kLineTooLong, "");
      }
      NetStatus status = Fill(deadline);
      if (status == NetStatus::kOk) continue;
      // A close with bytes still buffered turns them into a last line. Other failures, or a close
      // with nothing left, keep Fill's detail.
      if (status != NetStatus::kClosed || Buffered() == 0) return Fail(status, detail_);
      available = std::string_view(in_.data() + inStart_, Buffered());
      // The end of the buffer stands in for the missing LF.
      lf = available.size();
      closedWithRest = true;
    }
    size_t length = lf;
    if (length > 0 && available[length - 1] == '\r') --length;
    if (length > maxLength) return Fail(NetStatus::kLineTooLong, "");
    line.assign(available.data(), length);
    // Only a real LF is skipped. Example: buffered "ab\r\ncd" gives "ab" and advances inStart_ by
    // 4. After a close, "cd" is the last line, and the next read gives kClosed.
    inStart_ += closedWithRest ? lf : lf + 1;
    return NetStatus::kOk;
  }
}

NetStatus NetClient::ReadExact(void* buffer, size_t count, int timeoutMs) {
  detail_.clear();
  if (!fd_.valid()) return Fail(NetStatus::kNotConnected, "");
  if (timeoutMs < 0) return Fail(NetStatus::kBadArgument, "negative timeout");
  int64_t deadline = NowMs() + timeoutMs;
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    // Bytes left over from ReadLine are used before reading the socket.
    if (Buffered() == 0) {
      NetStatus status = Fill(deadline);
      // A peer closing before count bytes arrive ends with kClosed; bytes already copied stay in
      // the caller's buffer.
      if (status != NetStatus::kOk) return Fail(status, detail_);
    }
    size_t take = std::min(Buffered(), count - done);
    std::memcpy(out + done, in_.data() + inStart_, take);
    inStart_ += take;
    done += take;
  }
  return NetStatus::kOk;
}

void NetClient::Disconnect() {
  // Sent only after a finished handshake and while the peer has not closed.
  if (ssl_ && SSL_is_init_finished(ssl_.get()) && !peerClosed_) {
    // One non-blocking attempt: the alert is a courtesy, not worth waiting for.
    SigpipeGuard guard;
    SSL_shutdown(ssl_.get());
    ERR_clear_error();
  }
  ssl_.reset();
  ctx_.reset();
  fd_ = UniqueFd();
  in_.clear();
  inStart_ = 0;
  peerClosed_ = false;
}

}  // namespace pxb
