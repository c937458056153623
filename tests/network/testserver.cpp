/*
 * Builds a throwaway EC P-256 certificate authority in memory with OpenSSL and runs a loopback TCP
 * or TLS server on its own thread for the network tests. TestAuthority makes a self-signed CA
 * certificate and signs server certificates carrying subjectAltName entries, handing both out as
 * PEM strings. A PemPair can then be passed to TestServer, which loads it into an SSL_CTX. Serve
 * accepts one client at a time, completes the handshake, wraps the socket in a ServerConnection
 * and calls the handler; request heads the handler reads are appended to a mutex-guarded list. The
 * atomic stopping_ flag, checked by Serve, the handshake loop and every Read, is how Stop ends the
 * thread, and 20 ms poll and receive timeouts make sure it is looked at regularly.
 */
#include "testserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace pxbtest {
namespace {

// Deleters let unique_ptr own OpenSSL objects, so a Require throw partway through building a
// certificate still frees whatever was already allocated.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;

// Throws instead of returning a code, so setup fails the test at the first OpenSSL step that goes
// wrong; the message names that step, or, for an extension, the value OpenSSL rejected.
void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

PkeyPtr NewKey() {
  PkeyPtr key(EVP_EC_gen("P-256"));
  Require(key != nullptr, "key generation");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // No config database is used, so values such as "hash" and "keyid" are worked out from the
  // certificates set in the context: the subject key identifier from cert, the authority key
  // identifier from issuer.
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Require(ext != nullptr, value);
  // X509_add_ext stores its own copy, so the extension is freed here whether or not adding worked;
  // -1 appends it after any existing extensions.
  int added = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  Require(added == 1, "adding an extension");
}

X509Ptr NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
  X509Ptr cert(X509_new());
  Require(cert != nullptr, "X509_new");
  // Versions count from zero, so 2 is X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago until a day from now, so small clock differences don't make a fresh
  // certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  Require(X509_set_pubkey(cert.get(), key) == 1, "public key");
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // Returned without an issuer, extensions or signature; each caller adds those and must sign
  // last, because X509_sign covers everything set before it.
  return cert;
}

template <typename Writer>
std::string ToPem(Writer write) {
  // BIO_get_mem_data points into the BIO's own buffer, which is freed when bio goes out of scope,
  // so the data is copied into the returned string first.
  BioPtr bio(BIO_new(BIO_s_mem()));
  Require(bio != nullptr && write(bio.get()) == 1, "PEM output");
  char* data = nullptr;
  long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

std::string KeyPem(EVP_PKEY* key) {
  return ToPem([key](BIO* bio) {
    // Written without a cipher or passphrase, so TestServer can read it back with
    // PEM_read_bio_PrivateKey and no password callback.
    return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  });
}

std::string CertPem(X509* cert) {
  return ToPem([cert](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
}

// Shared by every authority and atomic, so certificates made on different threads still get
// distinct serials; the first one made is 1000.
std::atomic<long> nextSerial{1000};

}  // namespace

struct TestAuthority::Impl {
  PkeyPtr key;
  X509Ptr cert;
};

TestAuthority::TestAuthority(const std::string& commonName) : impl_(std::make_unique<Impl>()) {
  impl_->key = NewKey();
  impl_->cert = NewCertificate(impl_->key.get(), commonName, nextSerial++);
  X509* cert = impl_->cert.get();
  // Self-signed: the issuer is its own subject, and the certificate is signed below with its own
  // key.
  Require(X509_set_issuer_name(cert, X509_get_subject_name(cert)) == 1, "issuer");
  AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must be present before any server certificate is issued, because "keyid" in
  // IssueServerCertificate copies the authority key identifier from this extension.
  AddExtension(cert, cert, NID_subject_key_identifier, "hash");
  Require(X509_sign(cert, impl_->key.get(), EVP_sha256()) > 0, "signing the authority");
}

TestAuthority::~TestAuthority() = default;

std::string TestAuthority::CertificatePem() const { return CertPem(impl_->cert.get()); }

PemPair TestAuthority::IssueServerCertificate(const std::vector<std::string>& dnsNames,
                                              const std::vector<std::string>& ipAddresses) const {
  PkeyPtr key = NewKey();
  // The common name is the first DNS name, or the first IP address when there are no names; with
  // both lists empty, at(0) throws std::out_of_range.
  std::string commonName = dnsNames.empty() ? ipAddresses.at(0) : dnsNames.front();
  X509Ptr cert = NewCertificate(key.get(), commonName, nextSerial++);
  Require(X509_set_issuer_name(cert.get(), X509_get_subject_name(impl_->cert.get())) == 1,
          "issuer");
  std::string names;
  for (const std::string& dns : dnsNames) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
  for (const std::string& ip : ipAddresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
  X509* issuer = impl_->cert.get();
  AddExtension(cert.get(), issuer, NID_basic_constraints, "CA:FALSE");
  AddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature");
  AddExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), issuer, NID_subject_alt_name, names.c_str());
  AddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid");
  Require(X509_sign(cert.get(), impl_->key.get(), EVP_sha256()) > 0, "signing the server");
  return PemPair{CertPem(cert.get()), KeyPem(key.get())};
}

bool TestAuthority::WriteCertificateFile(const std::string& path) const {
  std::string pem = CertificatePem();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(pem.data(), 1, pem.size(), file) == pem.size();
  // fclose runs even after a short write, so the file is always closed; the result is true only
  // when every byte was written and the close succeeded.
  return std::fclose(file) == 0 && ok;
}

ServerConnection::ServerConnection(int fd, ssl_st* ssl, const std::atomic<bool>& stopping,
                                   std::function<void(std::string)> record)
    : fd_(fd), ssl_(ssl), stopping_(stopping), record_(std::move(record)) {
  // The SNI name is read once, after the handshake Serve completed, so ServerName stays "" for
  // plain connections and for clients that sent no name.
  if (ssl_ != nullptr) {
    const char* name = SSL_get_servername(ssl_, TLSEXT_NAMETYPE_host_name);
    if (name != nullptr) serverName_ = name;
  }
}

long ServerConnection::Read(char* buffer, size_t size) {
  // The socket has a short receive timeout, so a blocked read looks at the stop flag regularly.
  while (!stopping_.load()) {
    if (ssl_ != nullptr) {
      int n = SSL_read(ssl_, buffer, static_cast<int>(size));
      if (n > 0) return n;
      int error = SSL_get_error(ssl_, n);
      // Empties this thread's OpenSSL error queue, so a stale entry can't change what the next
      // SSL_get_error reports.
      ERR_clear_error();
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) continue;
      // The receive timeout can surface either as WANT_READ or as SYSCALL with EAGAIN; both retry,
      // so the loop checks stopping_ again.
      if (error == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      // A close_notify and any other syscall failure, such as the peer dropping the socket without
      // close_notify, both read as closed (0); every other error is -1.
      return error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SYSCALL ? 0 : -1;
    }
    ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n >= 0) return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
    // A reset by the client counts as a close, not as an error.
    return errno == ECONNRESET ? 0 : -1;
  }
  // Reached only once stopping_ is set, which callers handle the same way as a close.
  return 0;
}

std::string ServerConnection::ReadRequestHead() {
  std::string head;
  char c;
  // Byte by byte, so nothing after the head is taken from the client.
  while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
    if (Read(&c, 1) <= 0) break;
    head.push_back(c);
  }
  // Recorded even when short or empty; a client that connects and hangs up at once adds "" to
  // Requests.
  record_(head);
  return head;
}

std::string ServerConnection::ReadBytes(size_t count) {
  std::string bytes;
  char piece[4096];
  while (bytes.size() < count) {
    // Never asks for more than is still missing, so bytes past count stay unread; for example,
    // count 10000 reads 4096, then 4096, then 1808.
    long n = Read(piece, std::min(sizeof piece, count - bytes.size()));
    if (n <= 0) break;
    bytes.append(piece, static_cast<size_t>(n));
  }
  return bytes;
}

bool ServerConnection::Write(std::string_view bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    if (ssl_ != nullptr) {
      int n = SSL_write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
      // Any failure ends the write with false and clears the error queue; a partial success just
      // moves sent forward and the loop writes the rest.
      if (n <= 0) {
        ERR_clear_error();
        return false;
      }
      sent += static_cast<size_t>(n);
    } else {
      // MSG_NOSIGNAL keeps a plain send to a closed peer from raising SIGPIPE; SSL writes rely on
      // the signal mask set in Serve.
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0) return false;
      sent += static_cast<size_t>(n);
    }
  }
  return true;
}

void ServerConnection::WaitForClientClose() {
  char buffer[256];
  // Discards whatever the client still sends; Read's 0 (closed or stopping) or -1 (error) ends the
  // loop.
  while (Read(buffer, sizeof buffer) > 0) {
  }
}

TestServer::TestServer(const PemPair* tls, Handler handler)
    : ctx_(nullptr, SSL_CTX_free), handler_(std::move(handler)) {
  listener_ = pxb::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  Require(listener_.valid(), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0 from the zero-initialization, so the kernel picks a free loopback port, which
  // getsockname then reads back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  Require(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
              ::listen(listener_.get(), 8) == 0 &&
              ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0,
          "listening socket");
  port_ = ntohs(address.sin_port);

  if (tls != nullptr) {
    ctx_.reset(SSL_CTX_new(TLS_server_method()));
    Require(ctx_ != nullptr, "SSL_CTX_new");
    BioPtr certBio(
        BIO_new_mem_buf(tls->certificate.data(), static_cast<int>(tls->certificate.size())));
    BioPtr keyBio(BIO_new_mem_buf(tls->key.data(), static_cast<int>(tls->key.size())));
    X509Ptr cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    PkeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own references, so the local
    // cert and key can be freed when they go out of scope.
    Require(cert && key && SSL_CTX_use_certificate(ctx_.get(), cert.get()) == 1 &&
                SSL_CTX_use_PrivateKey(ctx_.get(), key.get()) == 1,
            "server certificate");
  }
  // Started last, once every member Serve reads is set; a Require throw before this point leaves
  // no thread to join.
  thread_ = std::thread([this] { Serve(); });
}

// Joining here keeps the thread's captured this, and each connection's reference to stopping_,
// from outliving the object.
TestServer::~TestServer() { Stop(); }

void TestServer::Stop() {
  stopping_ = true;
  // Waits for the handler in progress to return; a second Stop finds the thread no longer joinable
  // and returns at once.
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> TestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Copied under the lock, because the server thread may append while a test reads.
  return requests_;
}

void TestServer::Serve() {
  // A client that hangs up while the server writes must not end the test program. Blocked in
  // this thread only, so the client side keeps the process's own disposition.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  while (!stopping_.load()) {
    pollfd p{listener_.get(), POLLIN, 0};
    // Waits at most 20 ms, so stopping_ is checked even when no client arrives; timeouts and poll
    // errors just loop.
    if (::poll(&p, 1, 20) <= 0) continue;
    pxb::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) continue;
    // Counted before the handshake, so clients whose handshake fails still count.
    ++accepted_;
    timeval tick{0, 20000};
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    SslPtr ssl;
    if (ctx_) {
      ssl.reset(SSL_new(ctx_.get()));
      // continue destroys client and ssl, closing the socket without calling the handler.
      if (!ssl || SSL_set_fd(ssl.get(), client.get()) != 1) continue;
      int rc;
      do {
        rc = SSL_accept(ssl.get());
      } while (rc != 1 && !stopping_.load() && SSL_get_error(ssl.get(), rc) == SSL_ERROR_WANT_READ);
      if (rc != 1) {
        ERR_clear_error();
        continue;
      }
    }
    // The connection holds the fd and SSL pointer owned by client and ssl in this loop body, so it
    // is valid only for this handler call.
    ServerConnection connection(client.get(), ssl.get(), stopping_, [this](std::string head) {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(std::move(head));
    });
    // Runs on the server thread, so the next client is not accepted until the handler returns.
    handler_(connection);
    if (ssl) {
      // Sends close_notify without waiting for the client's reply; ssl and then the socket are
      // released when this loop pass ends.
      SSL_shutdown(ssl.get());
      ERR_clear_error();
    }
  }
}

}  // namespace pxbtest
