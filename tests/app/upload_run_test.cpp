// Whole runs from the main window whose format uploads its results: the hand-over to the upload
// windows at the end of the run, against service stand-ins on 127.0.0.1.
#include <QPlainTextEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/runcontrol.h"
#include "app_test_support.h"
#include "outputformat/Outputformat.h"
#include "upload/ui/Upload.h"
#include "uploadtestsupport.h"

namespace pxb::apptest {
namespace {

// Each test calls Prepare, then Start, then WatchUploadWindows, then clicks the start button and
// waits for RunEnded. onOpen_ may be set before or after WatchUploadWindows, because the timer
// reads it on every tick.
class UploadRunTest : public AppTest {
 protected:
  // n bitmaps, a source list naming them, and one format saving bitmaps that uploads them.
  std::vector<std::string> Prepare(int n, bool picasa, bool facebook) {
    // One source path per line, each ending in CRLF, to be written as sources.pbl.
    std::string list;
    std::vector<std::string> outputs;
    for (int i = 0; i < n; ++i) {
      std::string path = Home() + "in/p" + std::to_string(i) + ".bmp";
      // The fill value i * 30 gives each bitmap different bytes (0, 30, 60, … up to 120 for five
      // files), so a test can tell from the bytes received which file a server got.
      WriteBitmap(path, 4, 3, static_cast<uint8_t>(i * 30));
      list += path + "\r\n";
      // The expected result path assumes the save step writes each source under the format's out
      // folder with the same name.
      outputs.push_back(Home() + "out/p" + std::to_string(i) + ".bmp");
    }
    WriteFile(Home() + "sources.pbl", list);
    PXBOutputFormat format;
    format.SetOutputDirectory((Home() + "out").c_str());
    format.AddOrReplaceOperation(PXBOperation(kOperationSaveBitmap, "Save - Save Bitmap", ""));
    format.SetPicasaUpload(picasa ? 1 : 0, "ann@example.com", "pw");
    format.SetFacebookUpload(facebook ? 1 : 0);
    // Save returns 0 on success; a failure here is only recorded, and the test goes on.
    EXPECT_EQ(format.Save((Home() + "bitmap.pbf").c_str()), 0);
    // A formats list with a single active entry pointing at the .pbf saved above.
    WriteFile(Home() + "formats.pbl",
              "[Formats]\r\nEntry Count=1\r\n[0]\r\nFormat=BMP\r\nShort Description=x\r\n"
              "Output Path=" + Home() + "out\r\nPXB File=" + Home() + "bitmap.pbf\r\nActive=1\r\n");
    UploadSettings s = servers_.Settings();
    WriteQuietSettings("[Upload]\r\nGoogle Accounts Host=127.0.0.1\r\nGoogle Accounts Port=" +
                       std::to_string(s.googleAccountsPort) + "\r\nAlbums Host=127.0.0.1\r\n" +
                       "Albums Port=" + std::to_string(s.albumsPort) + "\r\nCA File=" +
                       s.extraCaFile + "\r\n");
    return outputs;
  }

  // The start button is enabled again once the whole run, including any upload windows, is over.
  bool RunEnded() { return Find<QToolButton>("sbStartConversion")->isEnabled(); }

  // Notes each upload window while it is open (they close themselves when done): its caption
  // and its bar's range. Runs inside the window's own modal loop.
  void WatchUploadWindows() {
    // Polls every 5 ms, so a short-lived upload window is still seen at least once while it is
    // open.
    watch_.setInterval(5);
    QObject::connect(&watch_, &QTimer::timeout, [this] {
      // qobject_cast gives nullptr when no modal window is active or when it is some other kind of
      // window.
      auto* upload = qobject_cast<TfrmUpload*>(QApplication::activeModalWidget());
      // onOpen_ is called before the dedupe below, on every tick, so each handler must guard its
      // own action to run only once.
      if (upload != nullptr && onOpen_) onOpen_(upload);
      // Each distinct window is recorded only once, compared by pointer.
      if (upload == nullptr || upload == lastSeen_) return;
      lastSeen_ = upload;
      captions_.push_back(upload->windowTitle());
      // The range is read when the window is first seen, before any upload has moved the bar.
      ranges_.push_back({upload->pbProgress->minimum(), upload->pbProgress->maximum()});
    });
    watch_.start();
  }
  QString Memo() { return Find<QPlainTextEdit>("memoStatus")->toPlainText(); }

  pxbtest::UploadServers servers_;
  QTimer watch_;
  QWidget* lastSeen_ = nullptr;
  std::function<void(TfrmUpload*)> onOpen_;  // on every tick while an upload window is open
  std::vector<QString> captions_;
  std::vector<std::pair<int, int>> ranges_;
};

const std::string kOk = pxbtest::LoginReply("HTTP/1.0 200 OK", "Auth=T1\n");

TEST_F(UploadRunTest, ThreeFilesShowOnlyThePicasaWindowWithItsBarFromZeroToThree) {
  // A single login reply: one login is expected per run.
  servers_.ServeAccounts({kOk});
  servers_.ServeAlbums([](int) { return std::string("HTTP/1.0 201 Created"); });
  std::vector<std::string> outputs = Prepare(3, true, false);
  Start({"files=" + Home() + "sources.pbl", "formats=" + Home() + "formats.pbl"});
  WatchUploadWindows();
  Find<QToolButton>("sbStartConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  ASSERT_EQ(captions_.size(), 1u);
  EXPECT_EQ(captions_[0], Text(229));
  // The range 0..3 means one bar step per file.
  EXPECT_EQ(ranges_[0], std::make_pair(0, 3));
  EXPECT_EQ(servers_.Uploads().size(), 3u);
  for (const std::string& output : outputs) {
    // Each uploaded file gets its own status line: program text 210 followed by the output path.
    EXPECT_TRUE(Memo().contains(Text(210) + QString::fromStdString(output)))
        << Memo().toStdString();
  }
  EXPECT_FALSE(Memo().contains("Not uploaded"));
}

TEST_F(UploadRunTest, CancelDuringTheSecondOfFiveSendsTwo) {
  servers_.ServeAccounts({kOk});
  // These atomics are shared between the albums server thread and the UI thread, which runs
  // onOpen_.
  std::atomic<bool> secondArrived{false};
  std::atomic<bool> cancelled{false};
  servers_.ServeAlbums([&](int index) {
    // The index is zero-based, so 1 is the second upload request.
    if (index == 1) {
      secondArrived = true;
      // Holds back the reply for up to 2000 × 5 ms = 10 s, or until the UI side has clicked
      // Cancel.
      for (int i = 0; i < 2000 && !cancelled; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return std::string("HTTP/1.0 201 Created");
  });
  Prepare(5, true, false);
  Start({"files=" + Home() + "sources.pbl", "formats=" + Home() + "formats.pbl"});
  onOpen_ = [&](TfrmUpload* upload) {
    // secondArrived ensures the cancel falls while the second request is held; cancelled makes the
    // click happen only once.
    if (secondArrived && !cancelled) {
      upload->btnCancel->click();
      cancelled = true;
    }
  };
  WatchUploadWindows();
  Find<QToolButton>("sbStartConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  EXPECT_TRUE(cancelled);
  // Only the first request and the held second one reach the server; no third is sent after the
  // cancel.
  EXPECT_EQ(servers_.Uploads().size(), 2u);
}

TEST_F(UploadRunTest, DeletedFileCountsAsFailedAndTheNextIsSent) {
  std::vector<std::string> outputs;
  std::string last;
  // The second result disappears while the worker logs in, after the run has ended.
  servers_.OnLogin([&] {
    // p2's bytes are saved before the deletion so they can be compared with the last upload.
    last = ReadFile(outputs[2]);
    fs::remove(outputs[1]);
  });
  servers_.ServeAccounts({kOk});
  servers_.ServeAlbums([](int) { return std::string("HTTP/1.0 201 Created"); });
  outputs = Prepare(3, true, false);
  Start({"files=" + Home() + "sources.pbl", "formats=" + Home() + "formats.pbl"});
  // The finished window stays open with a line for the missing file until the user closes it.
  QStringList lines;
  onOpen_ = [&](TfrmUpload* upload) {
    // Acts only on the first tick in the finished state; lines.isEmpty() stops a second capture
    // and a second click.
    if (upload->State() != TfrmUpload::kStateFinished || !lines.isEmpty()) return;
    lines << upload->memoFailures->toPlainText();
    // Cancel closes the finished window, which lets the run end.
    upload->btnCancel->click();
  };
  WatchUploadWindows();
  Find<QToolButton>("sbStartConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  std::vector<std::string> uploads = servers_.Uploads();
  ASSERT_EQ(uploads.size(), 2u);
  ASSERT_FALSE(last.empty());
  // The second upload received must end with p2's bytes. This shows p1 was skipped and p2 sent in
  // its place.
  EXPECT_EQ(uploads[1].substr(uploads[1].size() - last.size()), last);
  EXPECT_EQ(captions_.size(), 1u);
  EXPECT_EQ(lines.join('\n').toStdString(), ("p1.bmp: " + Text(540)).toStdString());
  // The status log keeps the line after the window has closed.
  EXPECT_TRUE(Memo().contains("p1.bmp: " + Text(540))) << Memo().toStdString();
  EXPECT_FALSE(fs::exists(outputs[1]));
  EXPECT_TRUE(fs::exists(outputs[0]) && fs::exists(outputs[2]));
}

TEST_F(UploadRunTest, StoppedRunShowsNoUploadWindow) {
  servers_.ServeAccounts({kOk});
  servers_.ServeAlbums([](int) { return std::string("HTTP/1.0 201 Created"); });
  Prepare(3, true, true);
  Start({"files=" + Home() + "sources.pbl", "formats=" + Home() + "formats.pbl"});
  WatchUploadWindows();
  Find<QToolButton>("sbStartConversion")->click();
  // Cancel comes right after start, before any conversion can finish.
  Find<QToolButton>("sbCancelConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  // Settle waits a little longer, so an upload window opened late would still be recorded.
  Settle(100);
  EXPECT_TRUE(captions_.empty());
  // No login request means the upload stage never began.
  EXPECT_TRUE(servers_.LoginRequests().empty());
  EXPECT_FALSE(Memo().contains(Text(210)));
}

TEST_F(UploadRunTest, RunWithoutUploadsShowsNoUploadWindow) {
  // Both upload flags are off and no servers are served, so any attempt to upload would have
  // nowhere to go.
  Prepare(2, false, false);
  Start({"files=" + Home() + "sources.pbl", "formats=" + Home() + "formats.pbl"});
  WatchUploadWindows();
  Find<QToolButton>("sbStartConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  Settle(100);
  EXPECT_TRUE(captions_.empty());
  EXPECT_FALSE(Memo().contains(Text(210)));
}

}  // namespace
}  // namespace pxb::apptest
