/*
 * Tests NetClient, a TCP client with optional TLS, against a local TestServer whose handler
 * scripts the peer's side of each connection. Every client call takes a timeout and returns a
 * NetStatus, and failures leave the client disconnected with a readable ErrorDetail. The tests
 * cover line reads with length limits, exact reads after line reads, timeouts, refused connections
 * and bad arguments, certificate checks and SNI, and sending to a peer that has hung up.
 */
#include "platform/netclient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "testserver.h"

using pxb::NetClient;
using pxb::NetStatus;
using pxb::TlsSettings;
using pxbtest::PemPair;
using pxbtest::ServerConnection;
using pxbtest::TestAuthority;
using pxbtest::TestServer;

namespace {

// Generous timeout for calls expected to succeed; the timeout test uses 100 instead.
constexpr int kTimeout = 5000;

// Sends `payload`, then closes.
TestServer::Handler Sends(std::string payload) {
  // The payload is captured by value so the handler does not depend on the caller's string.
  return [payload](ServerConnection& c) { c.Write(payload); };
}

// Keeps the connection open without sending anything until the client closes, so reads can only
// time out.
TestServer::Handler Silent() {
  return [](ServerConnection& c) { c.WaitForClientClose(); };
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp fills in the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/pxb-net-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  // Removes the directory together with any files written into it.
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct LineCase {
  const char* name;
  std::string payload;
  // Longest accepted line, not counting its line ending.
  size_t maxLength;
  std::vector<std::string> lines;
  NetStatus end;  // what the read after the last line gives
};

class NetClientLines : public testing::TestWithParam<LineCase> {};

TEST_P(NetClientLines, ReadsLinesUpToTheEndOrTheFailure) {
  const LineCase& c = GetParam();
  TestServer server(nullptr, Sends(c.payload));
  NetClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", server.Port(), kTimeout), NetStatus::kOk);
  std::string line;
  for (const std::string& expected : c.lines) {
    // Every expected line must arrive with kOk; the read after the last line must give `end`.
    ASSERT_EQ(client.ReadLine(line, c.maxLength, kTimeout), NetStatus::kOk) << expected;
    EXPECT_EQ(line, expected);
  }
  EXPECT_EQ(client.ReadLine(line, c.maxLength, kTimeout), c.end);
}

// In "b\n\r\n" the CR sits right before the LF, so the lines are "b" and then an empty one.
INSTANTIATE_TEST_SUITE_P(
    Table, NetClientLines,
    testing::ValuesIn(std::vector<LineCase>{
        // CR LF and bare LF both end a line; only a CR right before the LF is dropped.
        {"MixedEnds", "a\r\nb\n\r\nc\rd\n", 16, {"a", "b", "", "c\rd"}, NetStatus::kClosed},
        // The peer's close ends the last line.
        {"LastLineByClose", "one\r\nlast", 16, {"one", "last"}, NetStatus::kClosed},
        {"LastLineByCloseWithCr", "last\r", 16, {"last"}, NetStatus::kClosed},
        {"NothingAtAll", "", 16, {}, NetStatus::kClosed},
        // The limit counts the line without its ending.
        {"ExactlyTheLimit", "abcd\r\nabcd\n", 4, {"abcd", "abcd"}, NetStatus::kClosed},
        {"OneOverTheLimit", "abcde\r\n", 4, {}, NetStatus::kLineTooLong},
        {"OverTheLimitAtClose", "abcde", 4, {}, NetStatus::kLineTooLong},
        // Refused as soon as the limit is passed, long before the end of the stream.
        {"EndlessLine", std::string(100000, 'x'), 2048, {}, NetStatus::kLineTooLong},
    }),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(NetClientTest, ExactReadsContinueAfterLinesAndKeepBinaryBytes) {
  std::string body;
  // 3000 bytes cycling through all 256 values, including CR and LF, which the line reads must not
  // touch once the exact reads begin.
  for (int i = 0; i < 3000; ++i) body.push_back(static_cast<char>(i % 256));
  TestServer server(nullptr, Sends("Head: 1\r\n\r\n" + body));
  NetClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", server.Port(), kTimeout), NetStatus::kOk);
  std::string line;
  ASSERT_EQ(client.ReadLine(line, 64, kTimeout), NetStatus::kOk);
  // The second line is the empty one that ends the head.
  ASSERT_EQ(client.ReadLine(line, 64, kTimeout), NetStatus::kOk);
  EXPECT_EQ(line, "");
  std::string got(1000, '\0'), rest(2000, '\0');
  // Bytes the line reads already buffered must be handed to ReadExact first, in order, across both
  // reads.
  ASSERT_EQ(client.ReadExact(got.data(), got.size(), kTimeout), NetStatus::kOk);
  ASSERT_EQ(client.ReadExact(rest.data(), rest.size(), kTimeout), NetStatus::kOk);
  EXPECT_EQ(got + rest, body);
  char one;
  // Once the body is used up, a further read reports the peer's close.
  EXPECT_EQ(client.ReadExact(&one, 1, kTimeout), NetStatus::kClosed);
}

TEST(NetClientTest, ShortBodyEndsInClosed) {
  TestServer server(nullptr, Sends("12345"));
  NetClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", server.Port(), kTimeout), NetStatus::kOk);
  char buffer[10];
  // Only 5 of the 10 requested bytes arrive, so the read reports kClosed instead of a partial
  // success.
  EXPECT_EQ(client.ReadExact(buffer, sizeof buffer, kTimeout), NetStatus::kClosed);
}

TEST(NetClientTest, SilentPeerTimesOutInEveryRead) {
  TestServer server(nullptr, Silent());
  NetClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", server.Port(), kTimeout), NetStatus::kOk);
  std::string line;
  EXPECT_EQ(client.ReadLine(line, 64, 100), NetStatus::kTimedOut);
  char buffer[4];
  EXPECT_EQ(client.ReadExact(buffer, sizeof buffer, 100), NetStatus::kTimedOut);
  // A plain server never answers the TLS hello: the handshake counts against the connect time.
  NetClient tlsClient;
  TlsSettings tls;
  tls.enabled = true;
  EXPECT_EQ(tlsClient.Connect("127.0.0.1", server.Port(), 100, tls), NetStatus::kTimedOut);
  // A TLS connect that fails leaves the client unconnected.
  EXPECT_FALSE(tlsClient.Connected());
}

TEST(NetClientTest, ClosedPortIsRefusedAndUnconnectedCallsFail) {
  uint16_t port;
  {
    // Binding to port 0 picks a free port, which getsockname reports; the socket never listens and
    // closes at the end of the block, so a connect to that port is refused.
    pxb::UniqueFd probe(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);
  }
  NetClient client;
  EXPECT_EQ(client.Connect("127.0.0.1", port, kTimeout), NetStatus::kConnectFailed);
  // An empty host and port 0 are rejected as bad arguments.
  EXPECT_EQ(client.Connect("", port, kTimeout), NetStatus::kBadArgument);
  EXPECT_EQ(client.Connect("127.0.0.1", 0, kTimeout), NetStatus::kBadArgument);
  std::string line;
  // After the failed connects the client is still unconnected, so reads and sends fail without a
  // connection.
  EXPECT_EQ(client.ReadLine(line, 64, kTimeout), NetStatus::kNotConnected);
  EXPECT_EQ(client.Send("x", kTimeout), NetStatus::kNotConnected);
}

class NetClientTls : public testing::Test {
 protected:
  // Each test gets a fresh authority whose certificate file tls_ trusts through extraCaFile.
  NetClientTls() : authority_("Pixbrook Test CA") {
    caFile_ = dir_.File("ca.pem");
    EXPECT_TRUE(authority_.WriteCertificateFile(caFile_));
    tls_.enabled = true;
    tls_.extraCaFile = caFile_;
  }

  TempDir dir_;
  TestAuthority authority_;
  std::string caFile_;
  TlsSettings tls_;
};

TEST_F(NetClientTls, TalksToATrustedServerByNameAndByAddress) {
  PemPair pem = authority_.IssueServerCertificate({"localhost"}, {"127.0.0.1"});
  std::vector<std::string> serverNames;
  {
    // The handler records the SNI name and echoes the request head after a status line and a blank
    // line, which the reads below walk through.
    TestServer server(&pem, [&serverNames](ServerConnection& c) {
      serverNames.push_back(c.ServerName());
      std::string head = c.ReadRequestHead();
      c.Write("HTTP/1.0 200 OK\r\n\r\n" + head);
    });
    for (const char* host : {"localhost", "127.0.0.1"}) {
      SCOPED_TRACE(host);
      NetClient client;
      ASSERT_EQ(client.Connect(host, server.Port(), kTimeout, tls_), NetStatus::kOk)
          << client.ErrorDetail();
      ASSERT_EQ(client.Send("PING\r\n\r\n", kTimeout), NetStatus::kOk);
      std::string line;
      ASSERT_EQ(client.ReadLine(line, 64, kTimeout), NetStatus::kOk);
      EXPECT_EQ(line, "HTTP/1.0 200 OK");
      ASSERT_EQ(client.ReadLine(line, 64, kTimeout), NetStatus::kOk);
      ASSERT_EQ(client.ReadLine(line, 64, kTimeout), NetStatus::kOk);
      EXPECT_EQ(line, "PING");
      client.Disconnect();
      EXPECT_FALSE(client.Connected());
    }
    // SNI carries names only, never addresses.
  }  // the server thread has ended: its records are complete
  EXPECT_EQ(serverNames, (std::vector<std::string>{"localhost", ""}));
}

TEST_F(NetClientTls, RefusesServersItCannotAuthenticate) {
  TestAuthority stranger("Stranger CA");
  PemPair foreign = stranger.IssueServerCertificate({"localhost"}, {"127.0.0.1"});
  PemPair otherName = authority_.IssueServerCertificate({"updates.example"}, {"127.0.0.2"});
  PemPair good = authority_.IssueServerCertificate({"localhost"}, {"127.0.0.1"});
  // Unknown issuers and wrong host names are certificate rejections, and so is a good certificate
  // when no extra CA file is given; a missing CA file is a TLS setup failure instead.
  struct Case {
    const char* name;
    const PemPair* pem;
    std::string caFile;
    NetStatus expected;
  } cases[] = {
      {"signed by an unknown authority", &foreign, caFile_, NetStatus::kCertificateRejected},
      {"issued for another host", &otherName, caFile_, NetStatus::kCertificateRejected},
      {"trusted only through the extra file", &good, "", NetStatus::kCertificateRejected},
      {"extra file missing", &good, dir_.File("missing.pem"), NetStatus::kTlsFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(c.pem, Silent());
    TlsSettings tls = tls_;
    tls.extraCaFile = c.caFile;
    for (const char* host : {"localhost", "127.0.0.1"}) {
      NetClient client;
      // Host name and address must fail the same way, leaving the client unconnected with an error
      // detail.
      EXPECT_EQ(client.Connect(host, server.Port(), kTimeout, tls), c.expected) << host;
      EXPECT_FALSE(client.Connected());
      EXPECT_FALSE(client.ErrorDetail().empty());
    }
  }
}

TEST_F(NetClientTls, WritingToAPeerThatHasGoneIsAnErrorNotASignal) {
  PemPair pem = authority_.IssueServerCertificate({"localhost"}, {"127.0.0.1"});
  // The handler returns right away, so the server hangs up just after the handshake.
  TestServer server(&pem, [](ServerConnection&) {});  // hangs up right after the handshake
  NetClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", server.Port(), kTimeout, tls_), NetStatus::kOk);
  std::string chunk(65536, 'x');
  NetStatus status = NetStatus::kOk;
  // The first chunks may fit in socket buffers, so up to 200 chunks of 64 KiB are sent until one
  // fails; the failure must come back as kClosed instead of the process being killed by SIGPIPE.
  for (int i = 0; i < 200 && status == NetStatus::kOk; ++i) status = client.Send(chunk, kTimeout);
  EXPECT_EQ(status, NetStatus::kClosed);
}

}  // namespace
