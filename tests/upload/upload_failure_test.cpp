// A failed upload shows its reason in the window, which then stays open until the user closes it:
// a line per failed entry (and one for a login that ended the queue), with the fixed words of the
// window's language and the system's or server's own words, never a password, token or session.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

#include "upload/ui/Upload.h"
#include "upload_window_support.h"
#include "uploadtestsupport.h"

namespace {

using pxbtest::LoginReply;
using pxbtest::Until;
using pxbtest::UploadServers;

std::string Text(int number) { return "<" + std::to_string(number) + ">"; }

const std::string kOk = LoginReply("HTTP/1.0 200 OK", "Auth=TOKEN1\n");
const std::string kPicture = "picture bytes";

// The window's failure lines, one per paragraph of its text box.
QStringList Lines(const TfrmUpload& window) {
  const QString text = window.memoFailures->toPlainText();
  return text.isEmpty() ? QStringList() : text.split('\n');
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The finished window that stays open: its label and button, its lines; the Close button closes
// it with OK. `lines` are prefixes where the rest is the system's own text.
void ExpectFailuresShownThenClose(TfrmUpload& window, const std::vector<std::string>& lines) {
  ASSERT_TRUE(Until([&] { return window.State() == TfrmUpload::kStateFinished; }));
  QTest::qWait(150);  // a window that closed itself would be gone by now
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.lblProgress->text(), "<548>");
  EXPECT_EQ(window.btnCancel->text(), "<549>");
  EXPECT_TRUE(window.btnCancel->isEnabled());
  EXPECT_TRUE(window.memoFailures->isVisible());
  QStringList shown = Lines(window);
  ASSERT_EQ(shown.size(), static_cast<int>(lines.size())) << shown.join('\n').toStdString();
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(shown[static_cast<int>(i)].startsWith(QString::fromStdString(lines[i])))
        << shown[static_cast<int>(i)].toStdString() << "\n  expected: " << lines[i];
  }
  EXPECT_EQ(window.pbProgress->value(), window.pbProgress->maximum());
  QTest::mouseClick(window.btnCancel, Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Accepted);
}

struct PicasaFailure {
  const char* name;
  std::string loginReply;
  bool trustedLogin;
  std::string albumsReply;
  const char* password;
  bool firstFileDeleted;
  size_t uploads;  // posts the albums server receives
  std::vector<std::string> lines;
  bool exact;  // false: the lines end in the system's words, compared by their start
};

void PrintTo(const PicasaFailure& c, std::ostream* out) { *out << c.name; }

class PicasaFailureShown : public testing::TestWithParam<PicasaFailure> {};

TEST_P(PicasaFailureShown, WindowStaysOpenWithTheReasonOfEachFailure) {
  const PicasaFailure& c = GetParam();
  UploadServers servers;
  servers.ServeAccounts({c.loginReply}, c.trustedLogin);
  servers.ServeAlbums([&c](int) { return c.albumsReply; });
  TfrmUpload window(nullptr, TfrmUpload::kServicePicasa, servers.Settings(), &Text);
  std::string gone = servers.Root() + "/gone.jpg";
  std::string kept = servers.WriteFile("a.jpg", kPicture);
  if (c.firstFileDeleted) {
    window.AddEntry(QString::fromStdString(gone), "ann", c.password, "image/jpeg");
  }
  window.AddEntry(QString::fromStdString(kept), "ann", c.password, "image/jpeg");
  window.Start();
  ExpectFailuresShownThenClose(window, c.lines);
  if (c.exact) {
    EXPECT_EQ(Lines(window).join('\n').toStdString(), JoinLines(c.lines));
  }
  for (const QString& line : Lines(window)) {
    EXPECT_FALSE(line.contains("TOKEN1")) << line.toStdString();
    EXPECT_FALSE(line.contains(c.password)) << line.toStdString();
  }
  EXPECT_EQ(servers.Uploads().size(), c.uploads);
  // Every entry line is a failed entry; the login's line is none.
  int entryLines = 0;
  for (const std::string& line : c.lines) entryLines += line.rfind("<546>", 0) == 0 ? 0 : 1;
  EXPECT_EQ(window.Thread().Failed(), entryLines);
  // Uploading reads the saved files and leaves them as they were.
  EXPECT_EQ(ReadAll(kept), kPicture);
}

// One row per case reads better than one field per line.
// clang-format off
const PicasaFailure kPicasaFailures[] = {
    // The next entry is sent all the same.
    {"DeletedFile", kOk, true, "HTTP/1.0 201 Created", "pw", true, 1, {"gone.jpg: <540>"}, true},
    {"StatusOfTheAlbums", kOk, true, "HTTP/1.0 403 Forbidden", "pw", false, 1,
     {"a.jpg: <544>403: Forbidden"}, true},
    // A server's reason that repeats the token shows it hidden.
    {"ReasonRepeatingTheToken", kOk, true, "HTTP/1.0 401 Token TOKEN1 expired", "pw", false, 1,
     {"a.jpg: <544>401: Token *** expired"}, true},
    // Only "HTTP/1.0 201" counts; another line is shown as it came.
    {"OtherProtocol", kOk, true, "HTTP/1.1 201 Created", "pw", false, 1,
     {"a.jpg: <543>: HTTP/1.1 201 Created"}, true},
    // A login that fails ends the queue: one line for the login, nothing sent.
    {"LoginRefused", LoginReply("HTTP/1.0 403 Access Forbidden", "Error=AccountDisabled\n"), true,
     "HTTP/1.0 201 Created", "pw", false, 0, {"<546>: <544>403: AccountDisabled"}, true},
    {"LoginReasonRepeatingThePassword",
     LoginReply("HTTP/1.0 403 Access Forbidden", "Error=Rejected:s3cret-pw\n"), true,
     "HTTP/1.0 201 Created", "s3cret-pw", false, 0, {"<546>: <544>403: Rejected:***"}, true},
    {"LoginServerStatus", LoginReply("HTTP/1.0 500 Internal Error", "Error=Busy\n"), true,
     "HTTP/1.0 201 Created", "pw", false, 0, {"<546>: <544>500: Busy"}, true},
    // The system's words follow the fixed text: a certificate of an unknown authority.
    {"LoginServerNotTrusted", kOk, false, "HTTP/1.0 201 Created", "pw", false, 0,
     {"<546>: <542>: server certificate rejected ("}, false},
};

// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, PicasaFailureShown, testing::ValuesIn(kPicasaFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UploadFailureShown, WindowWithoutFailuresClosesItselfWithNoLines) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  servers.ServeAlbums([](int) { return std::string("HTTP/1.0 201 Created"); });
  TfrmUpload window(nullptr, TfrmUpload::kServicePicasa, servers.Settings(), &Text);
  window.AddEntry(QString::fromStdString(servers.WriteFile("a.jpg", kPicture)), "ann", "pw",
                  "image/jpeg");
  window.Start();
  ASSERT_TRUE(Until([&] { return !window.isVisible(); }));
  EXPECT_TRUE(Lines(window).isEmpty());
  EXPECT_EQ(window.lblProgress->text(), "<230>");
}

// The Facebook window after a login in the real browser: the service's own error text comes
// with its code, the session key it repeats hidden.
struct FacebookFailure {
  const char* name;
  std::string reply;
  size_t calls;
  std::string line;
};

void PrintTo(const FacebookFailure& c, std::ostream* out) { *out << c.name; }

class FacebookFailureShown : public testing::TestWithParam<FacebookFailure> {};

TEST_P(FacebookFailureShown, WindowShowsTheServiceReason) {
  SKIP_BROWSER_UNDER_SANITIZER();
  const FacebookFailure& c = GetParam();
  UploadServers servers;
  servers.ServeRest([&c](int) { return c.reply; });
  pxbtest::FacebookWebHost web(pxbtest::FacebookWebHost::SuccessWithSession("K-77", "S-77"));
  UploadSettings settings = servers.Settings();
  settings.facebookWebHost = web.Host();
  TfrmUpload window(nullptr, TfrmUpload::kServiceFacebook, settings, &Text,
                    QString::fromStdString(servers.Root() + "/browser"));
  std::string kept = servers.WriteFile("a.jpg", kPicture);
  window.AddEntry(QString::fromStdString(kept), "", "", "image/jpeg");
  window.Start();
  ExpectFailuresShownThenClose(window, {c.line});
  EXPECT_EQ(Lines(window).join('\n').toStdString(), c.line);
  EXPECT_EQ(servers.RestCalls().size(), c.calls);
  EXPECT_EQ(window.Thread().Failed(), 1);
  EXPECT_EQ(ReadAll(kept), kPicture);
}

std::string RestReply(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

const FacebookFailure kFacebookFailures[] = {
    // Tried five times in all, then shown with the service's code and text.
    {"ServiceError",
     RestReply("200 OK", "<error_response xmlns=\"x\"><error_code>102</error_code><error_msg>"
                         "Session key K-77 is invalid</error_msg></error_response>"),
     5, "a.jpg: <545>102: Session key *** is invalid"},
    {"HttpStatus", RestReply("503 Service Unavailable", ""), 5, "a.jpg: <544>503"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FacebookFailureShown, testing::ValuesIn(kFacebookFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
