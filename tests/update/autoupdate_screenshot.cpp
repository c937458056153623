// Saves pictures of the update window in the screenshot language: a newer version offered, and a
// download halfway through. Usage: pxb_screenshot_autoupdate <output folder>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "tests/common/screenshot_language.h"
#include "translation/qor_translator.h"
#include "update/ui/Autoupdateform.h"
#include "updatetestsupport.h"

namespace {

// Waits, grabs the window into a PNG at folder/name, prints the written path on stdout and reports
// a failed write on stderr; returning false makes main exit with 1.
bool Save(QWidget& window, const std::string& folder, const char* name) {
  QTest::qWait(200);  // let the last timer tick and the layout settle before the picture
  std::string path = folder + "/" + name;
  if (!window.grab().save(QString::fromStdString(path), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    // Usage errors exit with 2, apart from the 1 used for a failed picture.
    return 2;
  }
  const std::string folder = argv[1];
  QApplication app(argc, argv);

  ns_qorlib::qor_StringTranslator translator;
  pxbshot::SelectScreenshotLanguage(translator, PXB_SCREENSHOT_APP_DIR);
  PXBTextLookup text = [&translator](int number) {
    ns_qorlib::qor_String s = translator.Text(number);
    return std::string(s.CStr(), s.Length());
  };

  // The package arrives in two halves; the second waits until the picture has been taken.
  const std::string package = pxbtest::InstallerScript(64 * 1024);
  std::mutex mutex;
  std::condition_variable picturesTaken;
  bool release = false;
  pxbtest::UpdateSite site;
  site.Serve([&](pxbtest::ServerConnection& c) {
    std::string head = c.ReadRequestHead();
    if (head.find("versioninfo.txt") != std::string::npos) {
      c.Write(pxbtest::VersionReply("2.6.0.0", pxbtest::PublishedCheckValue("not this one")));
      return;
    }
    std::string reply = pxbtest::PackageReply(package);
    // Sends the reply minus the last half of the package bytes, so the download stops around
    // halfway.
    c.Write(std::string_view(reply).substr(0, reply.size() - package.size() / 2));
    std::unique_lock<std::mutex> lock(mutex);
    // Holds the connection open until release, so progress stays put while the second picture is
    // taken.
    picturesTaken.wait(lock, [&] { return release; });
  });

  bool ok = true;
  {
    TfrmAutoUpdate window(nullptr, site.Settings(), text);
    auto* download = window.findChild<QToolButton*>("sbStartConversion");
    window.StartCheck(site.Updates());
    window.show();
    ok = QTest::qWaitFor([&] { return download->isEnabled(); }, 20000) &&
         Save(window, folder, "autoupdate-offer.png");
    if (ok) {
      QTest::mouseClick(download, Qt::LeftButton);
      // 50 matches the half of the package already sent.
      ok = QTest::qWaitFor([&] { return window.Thread()->Progress() >= 50; }, 20000) &&
           Save(window, folder, "autoupdate-download.png");
    }
    {
      // Set whether or not the pictures worked, so the waiting handler is always released.
      std::lock_guard<std::mutex> lock(mutex);
      release = true;
    }
    picturesTaken.notify_all();
  }
  return ok ? 0 : 1;
}
