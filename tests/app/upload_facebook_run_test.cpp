// A whole run from the main window whose format uploads its results to Facebook: the Facebook
// window (and not Picasa's) comes up, its login dialog's browser logs in against a web host on
// 127.0.0.1, and the REST stand-in receives every picture.
#include <unistd.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "app_test_support.h"
#include "outputformat/Outputformat.h"
#include "upload/ui/FBLogin.h"
#include "upload/ui/Upload.h"
#include "uploadtestsupport.h"

namespace pxb::apptest {
namespace {

// Qt WebEngine's Chromium is not built for AddressSanitizer: it loads into the instrumented
// process with its own allocator and leaks by design at exit. The browser is tested in the
// release build.
#ifdef PXB_SANITIZER_BUILD
#define SKIP_BROWSER_UNDER_SANITIZER() \
  GTEST_SKIP() << "Qt WebEngine's Chromium is not built for AddressSanitizer"
#else
#define SKIP_BROWSER_UNDER_SANITIZER() (void)0
#endif

// Chromium reads its flags once, when the first browser of the process starts: they accept the
// test web host's key (in this process only) and keep Chromium's files in a folder of the test's.
class BrowserFlags : public testing::Environment {
 public:
  void SetUp() override {
    folder_ = QDir::tempPath() + QString("/pxb-app-browser-%1").arg(getpid());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            QByteArray::fromStdString(pxbtest::BrowserFlags(folder_.toStdString())));
    // Chromium's sandbox needs user namespaces that containers and root sessions lack.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  void TearDown() override { QDir(folder_).removeRecursively(); }

 private:
  QString folder_;
};

[[maybe_unused]] testing::Environment* const browserFlags =
    testing::AddGlobalTestEnvironment(new BrowserFlags);

const char kPhotoReply[] =
    "HTTP/1.1 200 OK\r\nContent-Length: 27\r\n\r\n<photos_upload_response/>\r\n";

class FacebookRunTest : public AppTest {
 protected:
  // n bitmaps in a source list, and one format saving bitmaps that uploads them to Facebook.
  std::vector<std::string> Prepare(int n, const std::string& webHost) {
    std::string list;
    std::vector<std::string> outputs;
    for (int i = 0; i < n; ++i) {
      std::string path = Home() + "in/p" + std::to_string(i) + ".bmp";
      WriteBitmap(path, 4, 3, static_cast<uint8_t>(i * 30));
      list += path + "\r\n";
      outputs.push_back(Home() + "out/p" + std::to_string(i) + ".bmp");
    }
    WriteFile(Home() + "sources.pbl", list);
    PXBOutputFormat format;
    format.SetOutputDirectory((Home() + "out").c_str());
    format.AddOrReplaceOperation(PXBOperation(kOperationSaveBitmap, "Save - Save Bitmap", ""));
    format.SetPicasaUpload(0, "", "");
    format.SetFacebookUpload(1);
    EXPECT_EQ(format.Save((Home() + "bitmap.pbf").c_str()), 0);
    WriteFile(Home() + "formats.pbl",
              "[Formats]\r\nEntry Count=1\r\n[0]\r\nFormat=BMP\r\nShort Description=x\r\n"
              "Output Path=" +
                  Home() + "out\r\nPXB File=" + Home() + "bitmap.pbf\r\nActive=1\r\n");
    UploadSettings s = servers_.Settings();
    WriteQuietSettings("[Upload]\r\nFacebook Web Host=" + webHost +
                       "\r\nFacebook API Host=127.0.0.1\r\nFacebook API Port=" +
                       std::to_string(s.facebookApiPort) + "\r\nCA File=" + s.extraCaFile + "\r\n");
    return outputs;
  }

  bool RunEnded() { return Find<QToolButton>("sbStartConversion")->isEnabled(); }

  // Notes each upload window and login dialog that comes up; `onFinished` runs on an upload
  // window that has finished and stays open.
  void Watch() {
    watch_.setInterval(5);
    QObject::connect(&watch_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (qobject_cast<TfrmFBLogin*>(modal) != nullptr) loginShown_ = true;
      auto* upload = qobject_cast<TfrmUpload*>(modal);
      if (upload == nullptr) return;
      if (upload != lastSeen_) {
        lastSeen_ = upload;
        captions_.push_back(upload->windowTitle());
        ranges_.push_back({upload->pbProgress->minimum(), upload->pbProgress->maximum()});
      }
      if (upload->State() == TfrmUpload::kStateFinished && onFinished_) onFinished_(upload);
    });
    watch_.start();
  }

  pxbtest::UploadServers servers_;
  QTimer watch_;
  QWidget* lastSeen_ = nullptr;
  bool loginShown_ = false;
  std::function<void(TfrmUpload*)> onFinished_;
  std::vector<QString> captions_;
  std::vector<std::pair<int, int>> ranges_;
};

TEST_F(FacebookRunTest, ThreeFilesShowOnlyTheFacebookWindowWhichLogsInAndSendsThemAll) {
  SKIP_BROWSER_UNDER_SANITIZER();
  servers_.ServeRest([](int) { return std::string(kPhotoReply); });
  pxbtest::FacebookWebHost web(pxbtest::FacebookWebHost::SuccessWithSession("K-3", "S-3"));
  std::vector<std::string> outputs = Prepare(3, web.Host());
  Start({"files=" + Home() + "sources.pbl", "formats=" + Home() + "formats.pbl"});
  Watch();
  Find<QToolButton>("sbStartConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  ASSERT_EQ(captions_.size(), 1u);
  EXPECT_EQ(captions_[0], Text(335));
  EXPECT_EQ(ranges_[0], std::make_pair(0, 3));
  EXPECT_TRUE(loginShown_);
  ASSERT_FALSE(web.Requests().empty());
  EXPECT_EQ(web.Requests()[0].rfind("GET /login.php?", 0), 0u);
  std::vector<std::string> calls = servers_.RestCalls();
  ASSERT_EQ(calls.size(), 3u);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_NE(calls[i].find("name=\"session_key\"\r\n\r\nK-3\r\n"), std::string::npos);
    EXPECT_NE(calls[i].find("filename=\"p" + std::to_string(i) + ".bmp\""), std::string::npos);
    // The file's bytes arrive unchanged, ahead of the closing boundary.
    const std::string bytes = ReadFile(outputs[i]);
    EXPECT_NE(calls[i].find(bytes + "\r\n--END_OF_PART--"), std::string::npos);
  }
  EXPECT_TRUE(servers_.LoginRequests().empty());
}

TEST_F(FacebookRunTest, RefusedPictureKeepsTheWindowOpenWithItsReasonUntilClosed) {
  SKIP_BROWSER_UNDER_SANITIZER();
  // The second picture is refused on every try; the others are taken.
  servers_.ServeRest([](int index) {
    if (index < 1 || index > 5) return std::string(kPhotoReply);
    std::string body =
        "<error_response xmlns=\"http://api.facebook.com/1.0/\"><error_code>321"
        "</error_code><error_msg>Album is full</error_msg></error_response>";
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  });
  pxbtest::FacebookWebHost web(pxbtest::FacebookWebHost::SuccessWithSession("K-4", "S-4"));
  std::vector<std::string> outputs = Prepare(3, web.Host());
  Start({"files=" + Home() + "sources.pbl", "formats=" + Home() + "formats.pbl"});
  QStringList lines;
  onFinished_ = [&](TfrmUpload* upload) {
    if (!lines.isEmpty()) return;
    lines << upload->memoFailures->toPlainText();
    EXPECT_EQ(upload->btnCancel->text(), Text(549));
    upload->btnCancel->click();
  };
  Watch();
  Find<QToolButton>("sbStartConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  EXPECT_EQ(lines.join('\n').toStdString(),
            ("p1.bmp: " + Text(545) + "321: Album is full").toStdString());
  EXPECT_EQ(servers_.RestCalls().size(), 7u);  // one, five for the refused one, one
  // The converted files stay where the run put them.
  for (const std::string& output : outputs) EXPECT_TRUE(fs::exists(output)) << output;
}

}  // namespace
}  // namespace pxb::apptest
