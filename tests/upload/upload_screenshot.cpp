// Saves pictures of the upload windows and their login dialogs in the screenshot language: the
// Picasa window halfway through, both windows finished with failures, the Google login with and
// without its captcha, and the Facebook login page. Every server is a stand-in on 127.0.0.1; the
// browser never reaches the internet. Usage: pxb_screenshot_upload <output folder>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "tests/common/screenshot_language.h"
#include "translation/qor_translator.h"
#include "translation/ui/uitranslator.h"
#include "upload/ui/FBLogin.h"
#include "upload/ui/GoogleLogin.h"
#include "upload/ui/Upload.h"
#include "uploadtestsupport.h"

namespace {

std::string TextOf(int number) { return ns_qorlib::Translator().Text(number).CStr(); }

bool Save(QWidget& window, const std::string& folder, const char* name) {
  QTest::qWait(300);  // let the last timer tick, the layout and the page settle
  std::string path = folder + "/" + name;
  if (!window.grab().save(QString::fromStdString(path), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

bool WaitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }

std::string HtmlReply(const std::string& html) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html;
}

// A stand-in for the service's login page, so that the dialog shows a page as a user sees it.
const char kLoginPage[] =
    "<html><body style='font-family:sans-serif;background:#f0f2f5;margin:0'>"
    "<div style='background:#3b5998;color:white;padding:12px 20px;font-size:22px'>"
    "<b>facebook</b></div><div style='margin:40px auto;width:300px;background:white;"
    "padding:20px;border-radius:6px'><p>Log in to use your account with Pixbrook.</p>"
    "<input style='width:100%;margin:6px 0;padding:6px' placeholder='Email'>"
    "<input style='width:100%;margin:6px 0;padding:6px' type='password' placeholder='Password'>"
    "<button style='width:100%;margin-top:10px;padding:8px;background:#4267b2;color:white;"
    "border:0'>Log in</button></div></body></html>";

const char kCaptchaPage[] =
    "<html><body style='margin:0;background:#eee'><svg width='300' height='150'>"
    "<text x='40' y='90' font-size='48' font-family='serif' transform='rotate(-6 150 75)'"
    " fill='#333'>x7Kq2</text><line x1='20' y1='60' x2='280' y2='100' stroke='#999'/>"
    "</svg></body></html>";

const std::string kOk = pxbtest::LoginReply("HTTP/1.0 200 OK", "Auth=TOKEN1\n");

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const QString browserData = QDir::tempPath() + QString("/pxb-shot-browser-%1").arg(getpid());
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          QByteArray::fromStdString(pxbtest::BrowserFlags(browserData.toStdString())));
  // Chromium's sandbox needs user namespaces that containers and root sessions lack.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  pxbshot::SelectScreenshotLanguage(ns_qorlib::Translator(), PXB_SCREENSHOT_APP_DIR);
  // The main window that owns the upload windows is laid out in the language's direction.
  QWidget owner;
  pxb::ui::ApplyLanguageDirection(&owner);

  bool ok = true;
  pxbtest::UploadServers servers;
  servers.ServeAccounts({kOk});
  {
    // The Picasa window with the first of three pictures sent, the second on its way.
    std::atomic<bool> release{false};
    servers.ServeAlbums([&](int index) {
      while (index == 1 && !release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return std::string("HTTP/1.0 201 Created");
    });
    TfrmUpload window(&owner, TfrmUpload::kServicePicasa, servers.Settings(), &TextOf);
    for (const char* name : {"harbour.jpg", "meadow.jpg", "lighthouse.jpg"}) {
      window.AddEntry(QString::fromStdString(servers.WriteFile(name, "picture")), "ann@example.com",
                      "pw", "image/jpeg");
    }
    window.Start();
    ok = WaitUntil([&] { return window.pbProgress->value() == 1; }) &&
         Save(window, folder, "upload-picasa.png") && ok;
    release = true;
    WaitUntil([&] { return window.State() == TfrmUpload::kStateFinished; });
  }
  {
    // Finished with one picture gone and one refused.
    servers.ServeAlbums([](int) { return std::string("HTTP/1.0 403 Forbidden"); });
    TfrmUpload window(&owner, TfrmUpload::kServicePicasa, servers.Settings(), &TextOf);
    window.AddEntry(QString::fromStdString(servers.Root() + "/deleted-meanwhile.jpg"),
                    "ann@example.com", "pw", "image/jpeg");
    window.AddEntry(QString::fromStdString(servers.WriteFile("harbour.jpg", "picture")),
                    "ann@example.com", "pw", "image/jpeg");
    window.Start();
    ok = WaitUntil([&] { return window.State() == TfrmUpload::kStateFinished; }) &&
         Save(window, folder, "upload-picasa-failures.png") && ok;
  }
  {
    TfrmGoogleLogin dialog(&owner, &TextOf);
    dialog.SetAccount("ann@example.com", "");
    dialog.show();
    ok = Save(dialog, folder, "googlelogin.png") && ok;
  }
  {
    pxbtest::TestServer captcha(nullptr, [](pxbtest::ServerConnection& c) {
      c.ReadRequestHead();
      c.Write(HtmlReply(kCaptchaPage));
    });
    TfrmGoogleLogin dialog(&owner, &TextOf);
    dialog.SetAccount("ann@example.com", "");
    dialog.show();
    std::atomic<bool> loaded{false};
    dialog.ShowCaptcha("",
                       QUrl(QString("http://127.0.0.1:%1/accounts/Captcha").arg(captcha.Port())));
    QObject::connect(dialog.wbCaptcha, &QWebEngineView::loadFinished,
                     [&loaded](bool) { loaded = true; });
    ok = WaitUntil([&] { return loaded.load(); }) &&
         Save(dialog, folder, "googlelogin-captcha.png") && ok;
  }
  {
    // The login page of a local web host instead of the service's.
    pxbtest::TestServer web(&pxbtest::WebCertificate(), [](pxbtest::ServerConnection& c) {
      c.ReadRequestHead();
      c.Write(HtmlReply(kLoginPage));
    });
    UploadSettings settings = servers.Settings();
    settings.facebookWebHost = "127.0.0.1:" + std::to_string(web.Port());
    TfrmFBLogin dialog(&owner, settings, QString::fromStdString(servers.Root() + "/browser"),
                       &TextOf);
    std::atomic<bool> loaded{false};
    QObject::connect(dialog.wbLogin, &QWebEngineView::loadFinished,
                     [&loaded](bool) { loaded = true; });
    dialog.show();
    ok = WaitUntil([&] { return loaded.load(); }) && Save(dialog, folder, "fblogin.png") && ok;
    dialog.reject();
  }
  {
    // The Facebook window finished: the login went through, one picture sent, one refused.
    servers.ServeRest([](int index) {
      std::string body = index == 0 ? "<photos_upload_response/>"
                                    : "<error_response xmlns=\"http://api.facebook.com/1.0/\">"
                                      "<error_code>324</error_code><error_msg>Requires upload "
                                      "file</error_msg></error_response>";
      return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
             body;
    });
    pxbtest::FacebookWebHost web(pxbtest::FacebookWebHost::SuccessWithSession("K-1", "S-1"));
    UploadSettings settings = servers.Settings();
    settings.facebookWebHost = web.Host();
    TfrmUpload window(&owner, TfrmUpload::kServiceFacebook, settings, &TextOf,
                      QString::fromStdString(servers.Root() + "/browser"));
    for (const char* name : {"harbour.jpg", "meadow.jpg"}) {
      window.AddEntry(QString::fromStdString(servers.WriteFile(name, "picture")), "", "",
                      "image/jpeg");
    }
    window.Start();
    ok = WaitUntil([&] { return window.State() == TfrmUpload::kStateFinished; }) &&
         Save(window, folder, "upload-facebook-failures.png") && ok;
  }
  QDir(browserData).removeRecursively();
  return ok ? 0 : 1;
}
