// The Picasa worker against a login server and an albums server on 127.0.0.1 over TLS, with the
// login dialog answered from a script, the way the upload window drives it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "upload/PicasaProtocol.h"
#include "upload/UploadThread_Picasa.h"
#include "uploadtestsupport.h"

using pxbtest::LoginReply;
using pxbtest::ScriptedLogin;
using pxbtest::UploadServers;

namespace {

// The Auth value of a 200 reply is the token each later post carries as "GoogleLogin auth=…"; kOk2
// gives a second account a token of its own, so posts show which login they used.
const std::string kOk = LoginReply("HTTP/1.0 200 OK", "SID=s1\nLSID=l1\nAuth=TOKEN1\n");
const std::string kOk2 = LoginReply("HTTP/1.0 200 OK", "SID=s2\nAuth=TOKEN2\n");

// The Error line of a 403 body decides the worker's next step: ask the dialog again, retry the
// request, show a captcha or end the queue.
std::string Forbidden(const std::string& body) { return LoginReply("HTTP/1.0 403 Forbidden", body); }

// Bytes 0 to 255 over and over, so that zeros, CR, LF and high bytes all travel.
std::string Picture(size_t size) {
  std::string bytes(size, '\0');
  // Because 7 is odd, i*7 takes every value from 0 to 255 once within each block of 256 indices,
  // and i/256 shifts each block by one; for example, i=1 gives 7 and i=256 gives 1793 & 0xff = 1.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
  return bytes;
}

// The default account and password are the ones the login tables expect, so a test passes other
// values only when it needs a different account or an empty one.
qor_UploadInfo Entry(const std::string& file, const char* user = "ann@example.com",
                     const char* password = "secret") {
  return qor_UploadInfo(file.c_str(), user, password, "image/jpeg");
}

// Runs the worker over the entries to its end.
void RunQueue(UploadThread_Picasa& thread, const std::vector<qor_UploadInfo>& entries) {
  // Entries must be added before Start, because AddEntry returns false once the worker runs; a
  // failed ASSERT here returns from RunQueue before the worker starts.
  for (const qor_UploadInfo& e : entries) ASSERT_TRUE(thread.AddEntry(e));
  thread.Start();
  // Wait blocks until the worker ends, so the checks below hold whether the queue ran out, a login
  // ended it, or Cancel dropped the rest.
  thread.Wait();
  EXPECT_EQ(thread.Remaining(), 0);
  EXPECT_FALSE(thread.Running());
}

// The albums server passes the zero-based index of each post; this reply ignores it and accepts
// every post.
std::string Created(int) { return "HTTP/1.0 201 Created"; }

// ---------------------------------------------------------------------------------------------
// The login loop, one row per answer of the login service

struct LoginCase {
  const char* name;
  // A single reply therefore answers every request, as in ServiceUnavailableGivesUp, where one 403
  // serves all three attempts.
  std::vector<std::string> replies;  // the last one repeats
  // The answers are handed out in order, one per dialog; std::nullopt stands for the user pressing
  // Cancel.
  std::vector<std::optional<GoogleLoginAnswer>> dialog;
  int logins;   // requests the login server receives
  int dialogs;  // login dialogs the worker asks for
  int uploads;  // posts the albums server receives
};

class PicasaLogin : public testing::TestWithParam<LoginCase> {};

TEST_P(PicasaLogin, AnswersDecideBetweenUploadRetryDialogAndEnd) {
  const LoginCase& c = GetParam();
  UploadServers servers;
  servers.ServeAccounts(c.replies);
  servers.ServeAlbums(Created);
  ScriptedLogin login({c.dialog.begin(), c.dialog.end()});
  UploadSettings settings = servers.Settings();
  // With two retries, a login that keeps getting ServiceUnavailable is sent 1 + 2 = 3 times before
  // the queue ends.
  settings.loginRetries = 2;
  UploadThread_Picasa thread(settings, &login);
  std::string picture = servers.WriteFile("a.jpg", Picture(1000));
  // Both entries use the same account, so one accepted login is enough for two posts.
  RunQueue(thread, {Entry(picture), Entry(picture)});

  EXPECT_EQ(static_cast<int>(servers.LoginRequests().size()), c.logins);
  EXPECT_EQ(static_cast<int>(login.Asked().size()), c.dialogs);
  EXPECT_EQ(static_cast<int>(servers.Uploads().size()), c.uploads);
  EXPECT_EQ(thread.Sent(), c.uploads);
  // Entries dropped because a login ended the queue are counted as neither sent nor failed, so
  // Failed stays 0 in every row.
  EXPECT_EQ(thread.Failed(), 0);
  // A dialog after a refused password opens with the account kept and the password empty.
  for (const GoogleLoginRequest& asked : login.Asked()) {
    EXPECT_EQ(asked.account, "ann@example.com");
    EXPECT_EQ(asked.password, "");
  }
}

// The captcha answer is empty because this answer follows a refused password, not a captcha
// challenge.
const GoogleLoginAnswer kRetyped{"ann@example.com", "secret2", ""};

// Example: in BadAuthenticationThenRetyped the first 403 opens one dialog, the retyped password
// goes out in a second request, and its 200 lets both entries post, which gives 2, 1, 2.
const LoginCase kLoginCases[] = {
    {"Accepted", {kOk}, {}, 1, 0, 2},
    // The error value is compared without regard to case.
    {"BadAuthenticationThenCancel", {Forbidden("Error=bAdAuThEnTiCaTiOn\n")}, {std::nullopt}, 1,
     1, 0},
    {"BadAuthenticationThenRetyped", {Forbidden("Error=BadAuthentication\n"), kOk}, {kRetyped},
     2, 1, 2},
    {"ServiceUnavailableRetried", {Forbidden("Error=SERVICEUNAVAILABLE\n"), kOk}, {}, 2, 0, 2},
    // 1 request + 2 retries, then the queue ends.
    {"ServiceUnavailableGivesUp", {Forbidden("Error=ServiceUnavailable\n")}, {}, 3, 0, 0},
    {"OtherErrorEnds", {Forbidden("Error=AccountDisabled\n")}, {}, 1, 0, 0},
    {"CaptchaWithoutTokenEnds", {Forbidden("Error=CaptchaRequired\nCaptchaUrl=Captcha?c=1\n")},
     {}, 1, 0, 0},
    {"OtherStatusEnds", {LoginReply("HTTP/1.0 500 Server Error", "Auth=TOKEN1\n")}, {}, 1, 0, 0},
    // Only an HTTP/1.0 status line is recognised; without one the status stays 0.
    {"Http11StatusLineEnds", {LoginReply("HTTP/1.1 200 OK", "Auth=TOKEN1\n")}, {}, 1, 0, 0},
};

// Each row's name becomes the test name, so it must stay a valid identifier that is unique within
// the table.
INSTANTIATE_TEST_SUITE_P(Replies, PicasaLogin, testing::ValuesIn(kLoginCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PicasaLoginRequest, IsSentByteForByteWithFormEncodedValues) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  servers.ServeAlbums(Created);
  ScriptedLogin login;
  UploadThread_Picasa thread(servers.Settings(), &login);
  std::string picture = servers.WriteFile("a.jpg", Picture(10));
  RunQueue(thread, {Entry(picture, "ann+x@example.com", "p&s=w rd%")});

  // Each value is form-encoded: "+" as %2B, "@" as %40, "&" as %26, "=" as %3D, a blank as "+" and
  // "%" as %25. The fields always appear in this order.
  std::string body =
      "accountType=HOSTED_OR_GOOGLE&Email=ann%2Bx%40example.com&Passwd=p%26s%3Dw+rd%25"
      "&service=lh2&source=Ngwzpke-Xbfybeav-0847";
  ASSERT_EQ(servers.LoginRequests().size(), 1u);
  // Content-Length counts the body only; the request ends with a further CRLF after the body that
  // is not included in the count.
  EXPECT_EQ(servers.LoginRequests()[0],
            "POST /accounts/ClientLogin HTTP/1.0\r\n"
            "User-Agent: Mozilla/4.0\r\n"
            "Content-type: application/x-www-form-urlencoded\r\n"
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n");
}

TEST(PicasaLoginRequest, CaptchaChallengeShowsTheCaptchaAndSendsTokenAndAnswer) {
  UploadServers servers;
  // The challenge sits among other lines, and its CaptchaToken contains an "&", which shows where
  // the reader stops a value.
  servers.ServeAccounts(
      {Forbidden("Url=x\nError=CaptchaRequired\nCaptchaToken=ct&1\nCaptchaUrl=Captcha?c=9\n"),
       kOk});
  servers.ServeAlbums(Created);
  // The answer repeats the password and adds the typed captcha text; its blank arrives as "+" in
  // the second request.
  ScriptedLogin login({GoogleLoginAnswer{"ann@example.com", "secret", "w0rd s"}});
  UploadThread_Picasa thread(servers.Settings(), &login);
  RunQueue(thread, {Entry(servers.WriteFile("a.jpg", Picture(10)))});

  ASSERT_EQ(login.Asked().size(), 1u);
  EXPECT_EQ(login.Asked()[0].password, "");
  EXPECT_EQ(login.Asked()[0].captchaAddress, "http://127.0.0.1/accounts/Captcha?c=9");
  ASSERT_EQ(servers.LoginRequests().size(), 2u);
  // The first request carries no captcha fields; they appear only in the request that answers a
  // challenge.
  EXPECT_EQ(servers.LoginRequests()[0].find("logintoken"), std::string::npos);
  // The reply value stops at "&", so the token reads "ct".
  EXPECT_NE(servers.LoginRequests()[1].find("&logintoken=ct&logincaptcha=w0rd+s\r\n"),
            std::string::npos);
  EXPECT_EQ(thread.Sent(), 1);
}

TEST(PicasaLoginRequest, MissingAccountAsksWithEmptyFieldsBeforeAnyRequest) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  servers.ServeAlbums(Created);
  ScriptedLogin login({std::nullopt});
  UploadThread_Picasa thread(servers.Settings(), &login);
  // With an empty account and password, the worker opens the dialog before contacting the server;
  // cancelling it leaves nothing sent.
  RunQueue(thread, {Entry(servers.WriteFile("a.jpg", Picture(10)), "", "")});

  ASSERT_EQ(login.Asked().size(), 1u);
  EXPECT_EQ(login.Asked()[0].account, "");
  EXPECT_EQ(login.Asked()[0].password, "");
  EXPECT_EQ(login.Asked()[0].captchaAddress, "");
  EXPECT_TRUE(servers.LoginRequests().empty());
  EXPECT_TRUE(servers.Uploads().empty());
}

TEST(PicasaLoginRequest, UnknownCertificateAuthorityEndsTheQueueWithoutSendingThePassword) {
  UploadServers servers;
  // The login server presents a certificate the worker does not accept, so the TLS handshake fails
  // before any request head is read.
  servers.ServeAccounts({kOk}, /*trusted=*/false);
  servers.ServeAlbums(Created);
  ScriptedLogin login;
  UploadThread_Picasa thread(servers.Settings(), &login);
  RunQueue(thread, {Entry(servers.WriteFile("a.jpg", Picture(10)))});

  EXPECT_TRUE(servers.LoginRequests().empty());
  EXPECT_TRUE(servers.Uploads().empty());
  // An ended login drops the entry, so it is counted neither as sent nor as failed.
  EXPECT_EQ(thread.Sent() + thread.Failed(), 0);
}

// ---------------------------------------------------------------------------------------------
// The photo post

struct UploadReplyCase {
  const char* name;
  // An empty status line makes the server close the connection without sending an answer.
  const char* statusLine;  // "" closes without an answer
  bool sent;
};

class PicasaUpload : public testing::TestWithParam<UploadReplyCase> {};

TEST_P(PicasaUpload, FileArrivesByteForByteAndOnlyHttp10With201Counts) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  std::string line = GetParam().statusLine;
  // The handler copies the status line and returns it for every post.
  servers.ServeAlbums([line](int) { return line; });
  ScriptedLogin login;
  UploadThread_Picasa thread(servers.Settings(), &login);
  // At 100000 bytes the picture spans hundreds of 256-byte blocks, so every byte value crosses the
  // connection many times.
  std::string picture = Picture(100000);
  RunQueue(thread, {Entry(servers.WriteFile("p.jpg", picture))});

  ASSERT_EQ(servers.Uploads().size(), 1u);
  // The request line holds the absolute URL with the account unencoded in the path, and the
  // picture bytes follow the blank line with no trailing CRLF.
  EXPECT_EQ(servers.Uploads()[0],
            "POST http://127.0.0.1/data/feed/api/user/ann@example.com/albumid/default HTTP/1.0\r\n"
            "Content-Type: image/jpeg\r\n"
            "User-Agent: Mozilla/4.0\r\n"
            "Content-Length: 100000\r\n"
            "Authorization: GoogleLogin auth=TOKEN1\r\n\r\n" + picture);
  EXPECT_EQ(thread.Sent(), GetParam().sent ? 1 : 0);
  // Every post is recorded by the server, but only an exact HTTP/1.0 201 counts as sent; anything
  // else, including no answer, counts as one failure.
  EXPECT_EQ(thread.Failed(), GetParam().sent ? 0 : 1);
}

const UploadReplyCase kUploadReplies[] = {
    {"Created", "HTTP/1.0 201 Created", true},
    {"Ok", "HTTP/1.0 200 OK", false},
    {"CreatedOverHttp11", "HTTP/1.1 201 Created", false},
    {"NoAnswer", "", false},
};

INSTANTIATE_TEST_SUITE_P(Replies, PicasaUpload, testing::ValuesIn(kUploadReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PicasaQueue, SameAccountLogsInOnceAnotherAccountAgainAndAnEmptyOneUsesTheLast) {
  UploadServers servers;
  servers.ServeAccounts({kOk, kOk2});
  servers.ServeAlbums(Created);
  ScriptedLogin login;
  UploadThread_Picasa thread(servers.Settings(), &login);
  std::string picture = servers.WriteFile("a.jpg", Picture(10));
  // The first two entries share ann's account, the third switches to bob, and the fourth has an
  // empty account, so it reuses the last login's account and token.
  RunQueue(thread, {Entry(picture), Entry(picture), Entry(picture, "bob@example.com", "other"),
               Entry(picture, "", "")});

  std::vector<std::string> logins = servers.LoginRequests();
  ASSERT_EQ(logins.size(), 2u);
  // The "&" after the password anchors the whole value, so a password with extra characters would
  // not match.
  EXPECT_NE(logins[0].find("Email=ann%40example.com&Passwd=secret&"), std::string::npos);
  EXPECT_NE(logins[1].find("Email=bob%40example.com&Passwd=other&"), std::string::npos);
  std::vector<std::string> uploads = servers.Uploads();
  ASSERT_EQ(uploads.size(), 4u);
  const char* expected[][2] = {{"ann@", "TOKEN1"}, {"ann@", "TOKEN1"}, {"bob@", "TOKEN2"},
                               {"bob@", "TOKEN2"}};
  for (size_t i = 0; i < uploads.size(); ++i) {
    EXPECT_NE(uploads[i].find(std::string("/user/") + expected[i][0]), std::string::npos) << i;
    EXPECT_NE(uploads[i].find(std::string("auth=") + expected[i][1] + "\r\n"), std::string::npos)
        << i;
  }
  EXPECT_TRUE(login.Asked().empty());
  EXPECT_EQ(thread.Sent(), 4);
}

TEST(PicasaQueue, DeletedFileCountsAsFailedWithoutARequestAndTheNextIsSent) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  servers.ServeAlbums(Created);
  ScriptedLogin login;
  UploadThread_Picasa thread(servers.Settings(), &login);
  std::string kept = servers.WriteFile("kept.jpg", Picture(10));
  // The first path is never written, so reading it fails before any post, and the queue moves on
  // to kept.jpg.
  RunQueue(thread, {Entry(servers.Root() + "/deleted.jpg"), Entry(kept)});

  EXPECT_EQ(thread.Failed(), 1);
  EXPECT_EQ(thread.Sent(), 1);
  ASSERT_EQ(servers.Uploads().size(), 1u);
  // The only post is the 10-byte kept.jpg.
  EXPECT_NE(servers.Uploads()[0].find("Content-Length: 10\r\n"), std::string::npos);
}

TEST(PicasaQueue, CancelFinishesTheEntryInProgressAndDropsTheRest) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  // The handler captures this pointer by reference and is only called after Start, so setting it
  // once the thread exists is enough.
  UploadThread_Picasa* running = nullptr;
  // The user presses Cancel while the second of five posts is on its way.
  servers.ServeAlbums([&running](int index) {
    // Index 1 is the second post; Cancel arrives while its reply is pending, so that entry still
    // completes as sent and the three after it are dropped without counting as failed.
    if (index == 1) running->Cancel();
    return std::string("HTTP/1.0 201 Created");
  });
  ScriptedLogin login;
  UploadThread_Picasa thread(servers.Settings(), &login);
  running = &thread;
  std::string picture = servers.WriteFile("a.jpg", Picture(10));
  RunQueue(thread, {Entry(picture), Entry(picture), Entry(picture), Entry(picture), Entry(picture)});

  EXPECT_EQ(servers.Uploads().size(), 2u);
  EXPECT_EQ(thread.Sent(), 2);
  EXPECT_EQ(thread.Failed(), 0);
}

TEST(PicasaQueue, EntriesAreRefusedOnceStartedAndRemainingStartsAtTheCount) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  servers.ServeAlbums(Created);
  ScriptedLogin login;
  UploadThread_Picasa thread(servers.Settings(), &login);
  std::string picture = servers.WriteFile("a.jpg", Picture(10));
  ASSERT_TRUE(thread.AddEntry(Entry(picture)));
  ASSERT_TRUE(thread.AddEntry(Entry(picture)));
  thread.Start();
  // Remaining starts at the number of queued entries, 2 here, so it is above zero right after
  // Start.
  EXPECT_GT(thread.Remaining(), 0);
  // A running worker refuses new entries, and the refused entry is never posted.
  EXPECT_FALSE(thread.AddEntry(Entry(picture)));
  thread.Wait();
  EXPECT_EQ(thread.Remaining(), 0);
  EXPECT_EQ(servers.Uploads().size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// The reply-value reader

TEST(PicasaReplyValue, ReadsAfterTheNameAndItsSignUpToASeparator) {
  struct Case {
    const char* body;
    const char* name;
    const char* value;
  } cases[] = {
      {"SID=a\nAuth=xyz\n", "Auth", "xyz"},
      {"Auth=xyz", "Auth", "xyz"},       // up to the end
      {"Auth=x y&z", "Auth", "x"},       // a blank ends it
      {"Auth=x&y", "Auth", "x"},         // so does "&"
      {"Auth=x\ry", "Auth", "x"},        // and a carriage return
      {"auth=xyz\n", "Auth", ""},        // the name is case-sensitive
      {"NoAuth=1\nAuth=2\n", "Auth", "1"},  // the first occurrence, anywhere
      {"Auth", "Auth", ""},
  };
  // The name is found as a plain substring followed by "=", with no line boundary required; a name
  // with no "=" after it, as in the last case, gives an empty value.
  for (const Case& c : cases) EXPECT_EQ(ReplyValue(c.body, c.name), c.value) << c.body;
}

}  // namespace
