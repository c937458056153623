// The Facebook worker against a REST endpoint on 127.0.0.1 over TLS, with the login dialog's
// session given from a script; and the login page's address rules the dialog applies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "upload/FacebookProtocol.h"
#include "upload/UploadThread_Facebook.h"
#include "uploadtestsupport.h"

using pxbtest::ScriptedLogin;
using pxbtest::UploadServers;

namespace {

// The session the scripted login hands over; its key and secret appear in the request and its
// signature.
const FacebookSession kSession{"SKEY-1", "SECRET-1"};
// The API key, used as given in the signature and in the login address.
const char kKey[] = "3f7a1c9e5b2d8046ae1f7c3b9d5e2a60";

// An XML reply whose Content-Length is the exact body size.
std::string Reply(const std::string& statusLine, const std::string& body) {
  return statusLine + "\r\nContent-Type: text/xml\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A success reply: the upload response tag with a pid.
const std::string kUploaded = Reply(
    "HTTP/1.1 200 OK", "<?xml version=\"1.0\"?><Photos_Upload_Response><pid>1</pid>"
                       "</Photos_Upload_Response>");
// An error reply with service code 102, which the worker retries.
const std::string kError102 = Reply(
    "HTTP/1.1 200 OK", "<error_response xmlns=\"x\"><error_code>102</error_code></error_response>");

// Deterministic bytes that include zeros (byte 0 is 0), so the body is compared as binary.
std::string Picture(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 256) & 0xff);
  return bytes;
}

// Each entry is queued as "image/png", and Start then Wait runs the whole queue; a failed ASSERT
// leaves only this helper, so the caller still checks its results.
void RunQueue(UploadThread_Facebook& thread, const std::vector<std::string>& files) {
  for (const std::string& f : files) {
    ASSERT_TRUE(thread.AddEntry(qor_UploadInfo(f.c_str(), "", "", "image/png")));
  }
  thread.Start();
  thread.Wait();
  EXPECT_EQ(thread.Remaining(), 0);
  EXPECT_FALSE(thread.Running());
}

// ---------------------------------------------------------------------------------------------
// The REST call

TEST(FacebookUpload, RequestIsSignedMultipartWithTheExactContentLength) {
  UploadServers servers;
  servers.ServeRest([](int) { return kUploaded; });
  ScriptedLogin login({}, kSession);
  UploadThread_Facebook thread(servers.Settings(), &login);
  std::string picture = Picture(100000);
  RunQueue(thread, {servers.WriteFile("pic.jpg", picture)});
  ASSERT_EQ(servers.RestCalls().size(), 1u);
  const std::string call = servers.RestCalls()[0];

  // call_id is the time since boot; everything else follows from it.
  const std::string marker = "name=\"call_id\"\r\n\r\n";
  size_t at = call.find(marker);
  ASSERT_NE(at, std::string::npos);
  std::string callId = call.substr(at + marker.size(), call.find("\r\n", at + marker.size()) -
                                                           (at + marker.size()));
  // Six digits after the point: in "1234.567000" the point is at index 4 of 11 characters, and 11
  // - 4 = 7.
  EXPECT_EQ(callId.size() - callId.find('.'), 7u) << callId;
  // The signature is the MD5 of the parameters in name order, each as name=value with nothing
  // between, followed by the session secret.
  std::string sig = Md5Hex(std::string("api_key=") + kKey + "call_id=" + callId +
                           "method=facebook.photos.uploadsession_key=SKEY-1v=1.0SECRET-1");
  auto part = [](const std::string& name, const std::string& value) {
    return "--END_OF_PART\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
  };
  // The file part says image/jpg, although the entry was queued as image/png.
  std::string bodyText = part("method", "facebook.photos.upload") + part("v", "1.0") +
                         part("api_key", kKey) + part("session_key", "SKEY-1") +
                         part("call_id", callId) + part("sig", sig) +
                         "--END_OF_PART\r\nContent-Disposition: form-data; filename=\"pic.jpg\"\r\n"
                         "Content-Type: image/jpg\r\nContent-Length: 100000\r\n";
  // The 21 bytes are the line end before the picture and "\r\n--END_OF_PART--\r\n" after it, 2 +
  // 19.
  std::string expected =
      "POST /restserver.php HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Pixbrook\r\n"
      "Content-Type: multipart/form-data; boundary=END_OF_PART\r\n"
      "Content-Length: " + std::to_string(100000 + bodyText.size() + 21) + "\r\n"
      "MIME-version: 1.0\r\n\r\n" + bodyText + "\r\n" + picture +
      "\r\n--END_OF_PART--\r\n\r\n\r\n";
  EXPECT_EQ(call, expected);
  EXPECT_EQ(thread.Sent(), 1);
}

struct RetryCase {
  const char* name;
  std::string reply;
  int calls;
  bool sent;
};

class FacebookRetry : public testing::TestWithParam<RetryCase> {};

TEST_P(FacebookRetry, ServiceErrorsAndBadStatusesAreCalledUpToFiveTimes) {
  UploadServers servers;
  std::string reply = GetParam().reply;
  servers.ServeRest([reply](int) { return reply; });
  ScriptedLogin login({}, kSession);
  UploadThread_Facebook thread(servers.Settings(), &login);
  RunQueue(thread, {servers.WriteFile("a.jpg", Picture(100))});
  // One call means the first reply settled it; five means every attempt failed.
  EXPECT_EQ(static_cast<int>(servers.RestCalls().size()), GetParam().calls);
  EXPECT_EQ(thread.Sent(), GetParam().sent ? 1 : 0);
  EXPECT_EQ(thread.Failed(), GetParam().sent ? 0 : 1);
}

// Reply codes 5000 and 5001 from unreadable replies count as sent after one call, while service
// code 102, a 500 status or an HTTP/1.0 status line is retried until five calls have been made.
const RetryCase kRetryCases[] = {
    {"Uploaded", kUploaded, 1, true},
    {"ErrorCode102", kError102, 5, false},
    // Status 200 with an empty body: code 5000, sent without a retry.
    {"EmptyBody", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 1, true},
    {"ErrorWithoutCode", Reply("HTTP/1.1 200 OK", "<error_response >x</error_response>"), 1, true},
    {"ServerError", Reply("HTTP/1.1 500 Internal Error", "<photos_upload_response/>"), 5, false},
    // Only an HTTP/1.1 status line counts.
    {"Http10Status", Reply("HTTP/1.0 200 OK", "<photos_upload_response/>"), 5, false},
};

INSTANTIATE_TEST_SUITE_P(Replies, FacebookRetry, testing::ValuesIn(kRetryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FacebookQueue, LoginWithoutSuccessEndsTheQueueWithoutACall) {
  UploadServers servers;
  servers.ServeRest([](int) { return kUploaded; });
  ScriptedLogin login({}, std::nullopt);
  // No session from the login dialog: the dialog is asked once, and both queued files stay
  // uncounted.
  UploadThread_Facebook thread(servers.Settings(), &login);
  RunQueue(thread, {servers.WriteFile("a.jpg", Picture(10)), servers.WriteFile("b.jpg", "x")});
  EXPECT_EQ(login.FacebookAsked(), 1);
  EXPECT_TRUE(servers.RestCalls().empty());
  EXPECT_EQ(thread.Sent() + thread.Failed(), 0);
}

TEST(FacebookQueue, DeletedFileFailsWithoutACallAndTheNextIsSent) {
  UploadServers servers;
  servers.ServeRest([](int) { return kUploaded; });
  ScriptedLogin login({}, kSession);
  UploadThread_Facebook thread(servers.Settings(), &login);
  // gone.jpg was never written.
  RunQueue(thread, {servers.Root() + "/gone.jpg", servers.WriteFile("b.jpg", "x")});
  EXPECT_EQ(servers.RestCalls().size(), 1u);
  EXPECT_EQ(thread.Failed(), 1);
  EXPECT_EQ(thread.Sent(), 1);
}

TEST(FacebookQueue, CancelDuringRetriesStopsTheCallsAndTheQueue) {
  UploadServers servers;
  UploadThread_Facebook* running = nullptr;
  // running is set before the queue starts, so the handler can cancel the thread during the call
  // with index 1; two calls in all reach the server.
  servers.ServeRest([&running](int index) {
    if (index == 1) running->Cancel();
    return kError102;
  });
  ScriptedLogin login({}, kSession);
  UploadThread_Facebook thread(servers.Settings(), &login);
  running = &thread;
  std::string file = servers.WriteFile("a.jpg", "x");
  RunQueue(thread, {file, file, file});
  EXPECT_EQ(servers.RestCalls().size(), 2u);
  // Only the file whose retries were cut counts as failed; the other two entries are not counted
  // as failed.
  EXPECT_EQ(thread.Failed(), 1);
}

TEST(FacebookQueue, UnknownCertificateAuthorityIsNeverSentTheSession) {
  UploadServers servers;
  servers.ServeRest([](int) { return kUploaded; });
  ScriptedLogin login({}, kSession);
  UploadSettings settings = servers.Settings();
  // Without the extra CA file the test server's certificate is unknown, so the connection fails
  // before any call is made.
  settings.extraCaFile = "";
  UploadThread_Facebook thread(settings, &login);
  RunQueue(thread, {servers.WriteFile("a.jpg", "x")});
  EXPECT_TRUE(servers.RestCalls().empty());
  EXPECT_EQ(thread.Failed(), 1);
}

// ---------------------------------------------------------------------------------------------
// Reply code, call_id and MD5

TEST(FacebookReplyCode, ReadsTheServiceCodeOrNamesWhyTheReplyIsUnreadable) {
  // Code 0 for a photos_upload_response tag in any letter case, the service code from error_code,
  // 5002 when that code is not a number, 5001 when there is none, and 5000 when no error_response
  // tag followed by a blank is found.
  struct Case {
    const char* body;
    int code;
  } cases[] = {
      {"<photos_upload_response>", 0},
      {"<PHOTOS_UPLOAD_RESPONSE xmlns='a'>", 0},
      {"<error_response x><error_code>102</error_code>", 102},
      {"<error_response x><error_code>abc</error_code>", 5002},
      {"<error_response x><message/>", 5001},
      {"<error_response><error_code>102</error_code>", 5000},  // no blank after the name
      {"", 5000},
  };
  for (const Case& c : cases) EXPECT_EQ(FacebookReplyCode(c.body), c.code) << c.body;
}

TEST(FacebookCallId, SixDecimalsAfterTenSignificantDigits) {
  // The argument is read as thousandths: 1234567 gives 1234.567.
  EXPECT_EQ(FacebookCallId(1234567), "1234.567000");
  EXPECT_EQ(FacebookCallId(0), "0.000000");
  EXPECT_EQ(FacebookCallId(123456789012), "123456789.000000");  // 123456789.012 to ten digits
}

TEST(FacebookMd5, KnownDigests) {
  // Well-known digests of "" and "abc" pin down the MD5 that signs each call.
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// ---------------------------------------------------------------------------------------------
// The login page's addresses

TEST(FacebookLoginAddress, CarriesKeyAndBothResultAddressesUnencoded) {
  // The key is passed through unchanged, and both result addresses are plain http on the same
  // host, while the login page is https.
  EXPECT_EQ(FacebookLoginAddress("web.test", kKey),
            std::string("https://web.test/login.php?api_key=") + kKey +
                "&fbconnect=true&v=1.0&connect_display=popup&return_session=true"
                "&eq_perms=publish_stream&next=http://web.test/connect/login_success.html"
                "&cancel_url=http://web.test/connect/login_failure.html");
}

TEST(FacebookLoginAddress, PercentDecodingTakesEitherCaseAndLeavesShortEscapes) {
  EXPECT_EQ(PercentDecode("%7B%7b%22"), "{{\"");
  // An escape needs two hex digits after %; "%4" at the end and "%zz" stay as they are.
  EXPECT_EQ(PercentDecode("a%4"), "a%4");
  EXPECT_EQ(PercentDecode("%zz%"), "%zz%");
}

// Matching ignores letter case and percent-encoding, and only the given host counts: the success
// page on other.test is kOther.
TEST(FacebookLoginAddress, PagesAreClassifiedFailureFirst) {
  struct Case {
    const char* address;
    FacebookPage page;
  } cases[] = {
      {"http://web.test/connect/login_failure.html?x", FacebookPage::kFailure},
      {"HTTP://WEB.TEST/connect/LOGIN_FAILURE.html", FacebookPage::kFailure},
      {"https://web.test/login.php?next=x", FacebookPage::kLoginPage},
      {"http://web.test/connect/login_success.html?session=%7B%7D", FacebookPage::kSuccess},
      {"http%3A%2F%2Fweb.test%2Fconnect%2Flogin_success.html", FacebookPage::kSuccess},
      {"https://other.test/connect/login_success.html", FacebookPage::kOther},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyFacebookPage("web.test", c.address), c.page);
}

TEST(FacebookSession, FiveEntriesInTheirOrderGiveKeyAndSecret) {
  // Entries must come in this order; expires, a bare number, is kept as the text "0".
  std::optional<FacebookLoginSession> s = ReadFacebookSession(
      "http://web.test/connect/login_success.html?session={\"session_key\":\"K-1\","
      "\"uid\":\"42\",\"expires\":0,\"secret\":\"S-2\",\"sig\":\"abc\"}");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->sessionKey, "K-1");
  EXPECT_EQ(s->uid, "42");
  EXPECT_EQ(s->expires, "0");
  EXPECT_EQ(s->secret, "S-2");
  EXPECT_EQ(s->sig, "abc");
}

TEST(FacebookSession, NoBraceIsAnEmptySessionAndAnotherOrderIsNone) {
  std::optional<FacebookLoginSession> empty =
      ReadFacebookSession("http://web.test/connect/login_success.html");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->sessionKey, "");
  // A different order fails, and so does a string that never ends.
  EXPECT_FALSE(ReadFacebookSession(
      "x?session={\"uid\":42,\"session_key\":\"K\",\"expires\":0,\"secret\":\"S\",\"sig\":\"a\"}"));
  EXPECT_FALSE(ReadFacebookSession("x?session={\"session_key\":\"K}"));
}

}  // namespace
