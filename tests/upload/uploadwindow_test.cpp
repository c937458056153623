// The upload window on Qt's offscreen platform, driven through its widgets, with its worker
// talking to service stand-ins on 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "upload/ui/FBLogin.h"
#include "upload/ui/GoogleLogin.h"
#include "upload/ui/Upload.h"
#include "upload_window_support.h"
#include "uploadtestsupport.h"

using pxbtest::LoginReply;
using pxbtest::Until;
using pxbtest::UploadServers;
using pxbtest::WebCertificate;

namespace {

// A global gtest environment creates the QApplication before any test runs and destroys it after
// all of them. The environment variables are set first because Qt and Chromium read them when the
// application and its first browser start.
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The process id keeps concurrent test processes from sharing one browser profile folder.
    browserData_ = QDir::tempPath() + QString("/pxb-upload-browser-%1").arg(getpid());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            QByteArray::fromStdString(pxbtest::BrowserFlags(browserData_.toStdString())));
    // Chromium's sandbox needs user namespaces that containers and root sessions lack.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // QApplication keeps a reference to argc and keeps argv, so both need static storage that
    // outlives it.
    static int argc = 1;
    static char name[] = "upload_window_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    // The application is destroyed before its profile folder is removed, so the browser no longer
    // holds files there.
    app_.reset();
    QDir(browserData_).removeRecursively();
  }

 private:
  QString browserData_;
  std::unique_ptr<QApplication> app_;
};

// This registers the environment during static initialisation, and gtest takes ownership of the
// pointer.
[[maybe_unused]] testing::Environment* const qtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

// The window's texts become "T" plus their number, so tests can check which text each widget
// shows; text 229, for example, reads "T229".
std::string Text(int number) { return "T" + std::to_string(number); }

// With a single reply, the accounts server sends this same answer on every connection.
const std::string kOk = LoginReply("HTTP/1.0 200 OK", "Auth=TOKEN1\n");

// A login dialog runs its own modal loop inside the window's login timer, so the test acts on it
// from a timer of its own: `act` runs once, on the first dialog of type T that comes up.
template <typename T>
void OnDialog(QObject* context, std::function<void(T*)> act) {
  // The timer is parented to context, so it dies with the window if no dialog ever appears. On a
  // match it stops and schedules its own deletion before act runs, so act runs once even if act
  // starts a modal loop of its own.
  auto* poll = new QTimer(context);
  QObject::connect(poll, &QTimer::timeout, context, [poll, act] {
    // activeModalWidget is the dialog that runs the current modal loop; qobject_cast gives null
    // for any other type, so polling continues.
    if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      act(dialog);
    }
  });
  poll->start(10);
}

// Three entries set the bar's range to 0..3, and after Start the window refuses new entries. When
// all three uploads get a 201, the bar reads 3, the result is Accepted and the window hides
// itself.
TEST(UploadWindow, ThreeFilesFillTheBarFromZeroToThreeAndCloseWithOk) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  servers.ServeAlbums([](int) { return std::string("HTTP/1.0 201 Created"); });
  TfrmUpload window(nullptr, TfrmUpload::kServicePicasa, servers.Settings(), &Text);
  EXPECT_EQ(window.windowTitle(), "T229");
  EXPECT_EQ(window.btnCancel->text(), "T231");
  std::string file = servers.WriteFile("a.jpg", "picture");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(window.AddEntry(QString::fromStdString(file), "ann@example.com", "pw",
                                "image/jpeg"));
  }
  EXPECT_EQ(window.pbProgress->minimum(), 0);
  EXPECT_EQ(window.pbProgress->maximum(), 3);
  window.Start();
  EXPECT_EQ(window.State(), TfrmUpload::kStateRunning);
  EXPECT_FALSE(window.AddEntry("x", "", "", "image/jpeg"));
  // Until processes events, which the window needs in order to take the worker's progress and
  // finish.
  ASSERT_TRUE(Until([&] { return window.State() == TfrmUpload::kStateFinished; }));
  EXPECT_EQ(window.pbProgress->value(), 3);
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.Thread().Sent(), 3);
  EXPECT_EQ(window.pbProgress->maximum(), 3);
}

// With an empty account and password the worker asks for a login. The typed values must reach the
// server URL-encoded, '@' as %40 and '&' as %26.
TEST(UploadWindow, LoginDialogIsShownForAMissingAccountAndDestroyedAfterItsAnswerIsRead) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  servers.ServeAlbums([](int) { return std::string("HTTP/1.0 201 Created"); });
  TfrmUpload window(nullptr, TfrmUpload::kServicePicasa, servers.Settings(), &Text);
  window.AddEntry(QString::fromStdString(servers.WriteFile("a.jpg", "picture")), "", "",
                  "image/jpeg");
  QPointer<TfrmGoogleLogin> dialog;
  bool shown = false;
  OnDialog<TfrmGoogleLogin>(&window, [&](TfrmGoogleLogin* login) {
    dialog = login;
    shown = true;
    auto* shown = login;
    EXPECT_EQ(shown->windowTitle(), "T191");
    EXPECT_EQ(shown->edAccount->text(), "");
    EXPECT_EQ(shown->edPassword->text(), "");
    EXPECT_EQ(shown->edPassword->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(shown->edCaptcha->isVisible());
    QTest::keyClicks(shown->edAccount, "ann@example.com");
    QTest::keyClicks(shown->edPassword, "p&ss");
    QTest::mouseClick(shown->btnLogin, Qt::LeftButton);
  });
  window.Start();
  ASSERT_TRUE(Until([&] { return window.State() == TfrmUpload::kStateFinished; }));
  EXPECT_TRUE(shown);
  // The dialog is destroyed only after the worker has read its answer, so the QPointer becomes
  // null later than the finish; this wait checks the dialog is not kept.
  ASSERT_TRUE(Until([&] { return dialog.isNull(); }));
  ASSERT_EQ(servers.LoginRequests().size(), 1u);
  EXPECT_NE(servers.LoginRequests()[0].find("Email=ann%40example.com&Passwd=p%26ss&"),
            std::string::npos);
  EXPECT_EQ(window.Thread().Sent(), 1);
}

// Cancelling the first login dialog ends the whole queue: neither entry logs in or uploads, so
// Sent plus Failed stays 0.
TEST(UploadWindow, CancelledLoginEndsTheQueueAndClosesTheWindow) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  servers.ServeAlbums([](int) { return std::string("HTTP/1.0 201 Created"); });
  TfrmUpload window(nullptr, TfrmUpload::kServicePicasa, servers.Settings(), &Text);
  std::string file = servers.WriteFile("a.jpg", "picture");
  window.AddEntry(QString::fromStdString(file), "", "", "image/jpeg");
  window.AddEntry(QString::fromStdString(file), "", "", "image/jpeg");
  bool shown = false;
  OnDialog<TfrmGoogleLogin>(&window, [&shown](TfrmGoogleLogin* dialog) {
    shown = true;
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
  });
  window.Start();
  ASSERT_TRUE(Until([&] { return window.State() == TfrmUpload::kStateFinished; }));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(servers.LoginRequests().empty());
  EXPECT_TRUE(servers.Uploads().empty());
  EXPECT_EQ(window.Thread().Sent() + window.Thread().Failed(), 0);
}

TEST(UploadWindow, CancelDuringTheSecondOfFiveLetsItFinishAndDropsThree) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  // The albums handler runs on the server's thread and holds the second upload until Cancel has
  // been clicked, so the click lands while upload 1 is in flight.
  std::atomic<bool> secondArrived{false};
  std::atomic<bool> cancelClicked{false};
  servers.ServeAlbums([&](int index) {
    if (index == 1) {
      secondArrived = true;
      while (!cancelClicked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::string("HTTP/1.0 201 Created");
  });
  TfrmUpload window(nullptr, TfrmUpload::kServicePicasa, servers.Settings(), &Text);
  std::string file = servers.WriteFile("a.jpg", "picture");
  for (int i = 0; i < 5; ++i) {
    window.AddEntry(QString::fromStdString(file), "ann@example.com", "pw", "image/jpeg");
  }
  window.Start();
  ASSERT_TRUE(Until([&] { return secondArrived.load(); }));
  QTest::mouseClick(window.btnCancel, Qt::LeftButton);
  // The button is disabled at once, before the upload in flight ends.
  EXPECT_FALSE(window.btnCancel->isEnabled());
  cancelClicked = true;
  ASSERT_TRUE(Until([&] { return window.State() == TfrmUpload::kStateFinished; }));
  // The upload in flight still completes, so two arrive and count as sent while the other three
  // are dropped.
  EXPECT_EQ(servers.Uploads().size(), 2u);
  EXPECT_EQ(window.Thread().Sent(), 2);
  EXPECT_FALSE(window.isVisible());
}

TEST(UploadWindow, DestroyedWhileRunningCancelsAndWaitsForTheWorker) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  std::atomic<bool> firstArrived{false};
  std::atomic<bool> destroyed{false};
  // The albums server does not answer while the window exists; the worker's reply deadline
  // ends its wait.
  servers.ServeAlbums([&](int) {
    // The handler is released only after the window is gone, so no reply comes while the
    // destructor waits.
    firstArrived = true;
    while (!destroyed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::string();
  });
  UploadSettings settings = servers.Settings();
  // The 300 ms reply deadline ends the worker's wait, so the destructor's wait for the worker can
  // return.
  settings.albumsReplyTimeoutMs = 300;
  auto window = std::make_unique<TfrmUpload>(nullptr, TfrmUpload::kServicePicasa, settings, &Text);
  std::string file = servers.WriteFile("a.jpg", "picture");
  for (int i = 0; i < 3; ++i) {
    window->AddEntry(QString::fromStdString(file), "ann@example.com", "pw", "image/jpeg");
  }
  window->Start();
  ASSERT_TRUE(Until([&] { return firstArrived.load(); }));
  // The destructor runs while the worker waits for a reply; by the time it returns, only the first
  // upload has reached the server.
  window.reset();
  destroyed = true;
  EXPECT_EQ(servers.Uploads().size(), 1u);
}

TEST(UploadWindow, DestroyedWhileTheWorkerWaitsForALoginAnswersItAsCancelled) {
  UploadServers servers;
  servers.ServeAccounts({kOk});
  servers.ServeAlbums([](int) { return std::string("HTTP/1.0 201 Created"); });
  auto window = std::make_unique<TfrmUpload>(nullptr, TfrmUpload::kServicePicasa,
                                             servers.Settings(), &Text);
  window->AddEntry(QString::fromStdString(servers.WriteFile("a.jpg", "x")), "", "", "image/gif");
  // Without its login timer the request stays pending, as when the window goes away first.
  window->tmLogin->stop();
  window->Start();
  // 100 ms gives the worker time to post its login request before the window is destroyed.
  QTest::qWait(100);
  window.reset();
  // Nothing reaches either server, so the pending login ended as a cancel.
  EXPECT_TRUE(servers.LoginRequests().empty());
  EXPECT_TRUE(servers.Uploads().empty());
}

// ---------------------------------------------------------------------------------------------
// The login dialogs with the real browser

TEST(GoogleLoginDialog, CaptchaIsLoadedIntoTheBrowserAndItsAnswerReadBack) {
  SKIP_BROWSER_UNDER_SANITIZER();
  // With no certificate this server speaks plain HTTP and serves the captcha page.
  pxbtest::TestServer captcha(nullptr, [](pxbtest::ServerConnection& c) {
    c.ReadRequestHead();
    c.Write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><title>c</title></html>");
  });
  TfrmGoogleLogin dialog(nullptr, &Text);
  dialog.SetAccount("ann@example.com", "");
  dialog.show();
  EXPECT_FALSE(dialog.lblCaptcha->isVisible());
  QString address =
      QString("http://127.0.0.1:%1/accounts/Captcha?ctoken=9").arg(captcha.Port());
  dialog.ShowCaptcha("old", QUrl(address));
  EXPECT_TRUE(dialog.lblCaptcha->isVisible());
  EXPECT_TRUE(dialog.edCaptcha->isVisible());
  EXPECT_EQ(dialog.width(), 629);
  ASSERT_NE(dialog.wbCaptcha, nullptr);
  EXPECT_EQ(dialog.wbCaptcha->size(), QSize(300, 150));
  // The browser loads asynchronously, so the test waits until the server has seen the request.
  ASSERT_TRUE(Until([&] { return !captcha.Requests().empty(); }));
  EXPECT_EQ(captcha.Requests()[0].rfind("GET /accounts/Captcha?ctoken=9 HTTP/1.1\r\n", 0), 0u);
  dialog.edCaptcha->setText("answer");
  dialog.edPassword->setText("pw");
  QTest::mouseClick(dialog.btnLogin, Qt::LeftButton);
  GoogleLoginAnswer answer;
  // After Login, ReadBack fills the account, password and captcha answer from the dialog's edits.
  ASSERT_TRUE(dialog.ReadBack(&answer));
  EXPECT_EQ(answer.account, "ann@example.com");
  EXPECT_EQ(answer.password, "pw");
  EXPECT_EQ(answer.captchaAnswer, "answer");
}

// A web host on 127.0.0.1: its login page sends the browser on to `next`; the success and
// failure pages are ordinary pages of the same host.
struct LoginPageCase {
  const char* name;
  const char* next;  // after "http://<host>"
  bool success;
  const char* sessionKey;
  const char* secret;
};

class FacebookLoginDialog : public testing::TestWithParam<LoginPageCase> {};

TEST_P(FacebookLoginDialog, LoginPageLeadsToTheResultPageInTheRealBrowser) {
  SKIP_BROWSER_UNDER_SANITIZER();
  const LoginPageCase& c = GetParam();
  // Only its temporary folder is used, as browser storage, and it is removed with the object.
  UploadServers folders;  // for its folder only
  std::string host;
  // Behaves like FacebookWebHost with c.next as the target; host is captured by reference and
  // filled in once the server has a port.
  pxbtest::TestServer web(&WebCertificate(), [&host, &c](pxbtest::ServerConnection& conn) {
    std::string head = conn.ReadRequestHead();
    if (head.rfind("GET /login.php?", 0) == 0) {
      conn.Write("HTTP/1.1 302 Found\r\nLocation: http://" + host + c.next +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
      conn.Write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n"
                 "Connection: close\r\n\r\n<html></html>");
    }
  });
  host = "127.0.0.1:" + std::to_string(web.Port());
  UploadSettings settings;
  settings.facebookWebHost = host;
  QString storage = QString::fromStdString(folders.Root() + "/browser");
  TfrmFBLogin dialog(nullptr, settings, storage, &Text);
  EXPECT_EQ(dialog.windowTitle(), "T337");
  EXPECT_EQ(dialog.btnCancel->text(), "T338");
  dialog.show();
  // The dialog closes itself when the browser reaches a result page; its result and parsed session
  // are checked after that.
  ASSERT_TRUE(Until([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(dialog.result(), c.success ? QDialog::Accepted : QDialog::Rejected);
  EXPECT_EQ(dialog.Success(), c.success);
  EXPECT_EQ(dialog.Session().sessionKey, c.sessionKey);
  EXPECT_EQ(dialog.Session().secret, c.secret);
  ASSERT_FALSE(web.Requests().empty());
  // The browser's first request must be the login page, with the default API key and
  // fbconnect=true at the start of the query.
  EXPECT_EQ(web.Requests()[0].rfind("GET /login.php?api_key=3fd6356bd5fb91e28a8ff562f298df5b"
                                    "&fbconnect=true&", 0), 0u);
}

// The success address carries the session JSON in its query; the failure page carries none, so its
// key and secret are expected empty.
const LoginPageCase kLoginPages[] = {
    {"Success", "/connect/login_success.html?session={\"session_key\":\"K-1\",\"uid\":42,"
                "\"expires\":0,\"secret\":\"S-2\",\"sig\":\"abc\"}", true, "K-1", "S-2"},
    {"Failure", "/connect/login_failure.html", false, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Pages, FacebookLoginDialog, testing::ValuesIn(kLoginPages),
                         [](const auto& info) { return std::string(info.param.name); });

// The upload runs the browser login itself, and the session key from the redirect must appear in
// the REST call's multipart body.
TEST(UploadWindow, FacebookWindowLogsInThroughTheBrowserAndSendsWithTheSession) {
  SKIP_BROWSER_UNDER_SANITIZER();
  UploadServers servers;
  servers.ServeRest([](int) {
    // Content-Length 27 is the 25 characters of the element plus its CR LF.
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 27\r\n\r\n<photos_upload_response/>\r\n");
  });
  std::string host;
  // Only the login page gets an answer here; any other request is read and left unanswered.
  pxbtest::TestServer web(&WebCertificate(), [&host](pxbtest::ServerConnection& conn) {
    std::string head = conn.ReadRequestHead();
    if (head.rfind("GET /login.php?", 0) == 0) {
      conn.Write("HTTP/1.1 302 Found\r\nLocation: http://" + host +
                 "/connect/login_success.html?session={\"session_key\":\"K-7\",\"uid\":1,"
                 "\"expires\":0,\"secret\":\"S-7\",\"sig\":\"x\"}\r\nContent-Length: 0\r\n\r\n");
    }
  });
  host = "127.0.0.1:" + std::to_string(web.Port());
  UploadSettings settings = servers.Settings();
  settings.facebookWebHost = host;
  TfrmUpload window(nullptr, TfrmUpload::kServiceFacebook, settings, &Text,
                    QString::fromStdString(servers.Root() + "/browser"));
  EXPECT_EQ(window.windowTitle(), "T335");
  window.AddEntry(QString::fromStdString(servers.WriteFile("a.jpg", "picture")), "", "",
                  "image/jpeg");
  window.Start();
  ASSERT_TRUE(Until([&] { return window.State() == TfrmUpload::kStateFinished; }));
  ASSERT_EQ(servers.RestCalls().size(), 1u);
  // In the multipart body, a field's name line is followed by an empty line and then its value.
  EXPECT_NE(servers.RestCalls()[0].find("name=\"session_key\"\r\n\r\nK-7\r\n"),
            std::string::npos);
  EXPECT_EQ(window.Thread().Sent(), 1);
}

// After Cancel, ReadBack returns false and leaves the answer as it was, so "kept" survives.
TEST(GoogleLoginDialog, CancelCopiesNothing) {
  TfrmGoogleLogin dialog(nullptr, &Text);
  dialog.SetAccount("ann@example.com", "pw");
  dialog.show();
  QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  GoogleLoginAnswer answer{"kept", "kept", "kept"};
  EXPECT_FALSE(dialog.ReadBack(&answer));
  EXPECT_EQ(answer.account, "kept");
}

}  // namespace
