// The update window through its widgets on Qt's offscreen platform, with a TLS update server on
// 127.0.0.1 behind it.
#include "update/ui/Autoupdateform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/window_fit.h"
#include "translation/qor_translator.h"
#include "updatetestsupport.h"

using pxbtest::InstallerScript;
using pxbtest::PackageReply;
using pxbtest::PublishedCheckValue;
using pxbtest::Replies;
using pxbtest::UpdateSite;
using pxbtest::VersionReply;

namespace {

// Gives the whole test binary one QApplication on the offscreen platform, built before the first
// test and destroyed after the last.
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // Must be set before QApplication is constructed, because the platform is chosen at
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QApplication keeps references to argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "update_window_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registered during static initialization; GoogleTest owns the environment and runs SetUp before
// any test.
[[maybe_unused]] testing::Environment* const qtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

// A text lookup without language files: number 14 reads "T14", so a test can see which text number
// a widget shows.
std::string Text(int number) { return "T" + std::to_string(number); }
QString QText(int number) { return QString::fromStdString(Text(number)); }

// One installer package shared by the download tests; PublishedCheckValue of it matches what is
// served.
const std::string kPackage = InstallerScript(2500);

// The window's controls, found the way a user-interface test finds them.
struct Controls {
  // Looks up each control by its object name; a missing control is null, which Complete reports.
  explicit Controls(QWidget& window)
      : label(window.findChild<QLabel*>("lblAction")),
        progress(window.findChild<QProgressBar*>("pbStatus")),
        download(window.findChild<QToolButton*>("sbStartConversion")),
        cancel(window.findChild<QToolButton*>("sbCancelConversion")),
        update(window.findChild<QTimer*>("tmUpdate")),
        downloadTimer(window.findChild<QTimer*>("tmDownloadTimer")) {}
  bool Complete() const {
    return label && progress && download && cancel && update && downloadTimer;
  }

  QLabel* label;
  QProgressBar* progress;
  QToolButton* download;
  QToolButton* cancel;
  QTimer* update;
  QTimer* downloadTimer;
};

// Runs the event loop for up to 20 seconds until the label shows text number.
bool WaitForLabel(const Controls& c, int number) {
  return QTest::qWaitFor([&] { return c.label->text() == QText(number); }, 20000);
}

// Before StartCheck no request is made, download is disabled, and both timers are stopped even
// though their 100 ms intervals are set.
TEST(AutoUpdateWindowTest, StartsWithItsTextsAndIdleTimers) {
  TfrmAutoUpdate window(nullptr, UpdateSettings(), Text);
  Controls c(window);
  ASSERT_TRUE(c.Complete());
  EXPECT_EQ(window.windowTitle(), QText(kTextUpdateTitle));
  EXPECT_EQ(c.label->text(), QText(kTextUpdateConnecting));
  EXPECT_EQ(c.download->text(), QText(kTextUpdateDownload));
  EXPECT_EQ(c.cancel->text(), QText(kTextUpdateCancel));
  EXPECT_FALSE(c.download->isEnabled());
  EXPECT_TRUE(window.isModal());
  EXPECT_EQ(c.update->interval(), 100);
  EXPECT_EQ(c.downloadTimer->interval(), 100);
  EXPECT_FALSE(c.update->isActive());
  EXPECT_FALSE(c.downloadTimer->isActive());
}

TEST(AutoUpdateWindowTest, OffersEachKindOfNewerVersion) {
  struct Row {
    const char* version;
    int text;
  } rows[] = {{"3.0.0.0", 14}, {"2.6.0.0", 15}, {"2.5.4.0", 16}, {"2.5.3.6", 17}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    UpdateSite site;
    // The second reply is empty because this test never starts a download.
    site.Serve(Replies(VersionReply(row.version, "00"), ""));
    TfrmAutoUpdate window(nullptr, site.Settings(), Text);
    Controls c(window);
    window.StartCheck(site.Updates());
    window.show();
    ASSERT_TRUE(WaitForLabel(c, row.text));
    EXPECT_TRUE(c.download->isEnabled());
    EXPECT_FALSE(c.update->isActive());
    // Clicking cancel hides the window at once.
    QTest::mouseClick(c.cancel, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.ModalResult(), kUpdateResultCancel);  // declined
  }
}

TEST(AutoUpdateWindowTest, DownloadShowsProgressAndClosesWithOkOnceTheInstallerStarts) {
  UpdateSite site;
  site.Serve(
      Replies(VersionReply("2.6.0.0", PublishedCheckValue(kPackage)), PackageReply(kPackage)));
  TfrmAutoUpdate window(nullptr, site.Settings(), Text);
  Controls c(window);
  window.StartCheck(site.Updates());
  window.show();
  // The download button is enabled once a newer version has been offered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.download->isEnabled(); }, 20000));
  QTest::mouseClick(c.download, Qt::LeftButton);
  EXPECT_FALSE(c.download->isEnabled());
  EXPECT_TRUE(c.downloadTimer->isActive());
  // The window hides itself once the installer starts.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
  EXPECT_EQ(window.ModalResult(), kUpdateResultOk);
  EXPECT_EQ(c.label->text(), QText(kTextInstallerStarted));
  EXPECT_EQ(c.progress->value(), 100);
  EXPECT_FALSE(c.downloadTimer->isActive());
  // The test takes the appearance of installer-ran.txt in the updates folder as the sign that the
  // installer ran.
  EXPECT_TRUE(pxbtest::WaitUntil(
      [&] { return std::filesystem::exists(site.Updates() + "installer-ran.txt"); }));
}

// The check value published with the version belongs to other content, so the downloaded package
// fails its check.
TEST(AutoUpdateWindowTest, FailedCheckValueKeepsTheWindowOpenWithItsMessage) {
  UpdateSite site;
  site.Serve(Replies(VersionReply("2.6.0.0", PublishedCheckValue("another package")),
                     PackageReply(kPackage)));
  TfrmAutoUpdate window(nullptr, site.Settings(), Text);
  Controls c(window);
  window.StartCheck(site.Updates());
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.download->isEnabled(); }, 20000));
  QTest::mouseClick(c.download, Qt::LeftButton);
  ASSERT_TRUE(WaitForLabel(c, kTextCheckMismatch));
  // The download timer stops after the failure, while the window stays open and download stays
  // disabled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c.downloadTimer->isActive(); }, 20000));
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(c.download->isEnabled());
  QTest::mouseClick(c.cancel, Qt::LeftButton);
  EXPECT_EQ(window.ModalResult(), kUpdateResultCancel);
  // Nothing from the failed download remains in the updates folder.
  EXPECT_TRUE(site.UpdateFiles().empty());
}

// Cancel's result depends on what the check found: Ignore after an up-to-date answer, and Cancel
// after a failed or unanswered check. The untrusted row passes false to Serve and expects
// kTextQueryFailed.
TEST(AutoUpdateWindowTest, CancelIsIgnoreWhenNothingIsNewerAndCancelOtherwise) {
  struct Row {
    const char* name;
    std::string reply;
    bool trusted;
    int label;
    int result;
  } rows[] = {
      {"same version", VersionReply("2.5.3.5", "00"), true, kTextUpToDate, kUpdateResultIgnore},
      {"older version", VersionReply("2.4.9.9", "00"), true, kTextUpToDate, kUpdateResultIgnore},
      {"untrusted server", VersionReply("2.6.0.0", "00"), false, kTextQueryFailed,
       kUpdateResultCancel},
      // No answer: the label keeps the thread's first status.
      {"status 404", "HTTP/1.0 404 Not Found\r\n\r\n", true, kTextChecking, kUpdateResultCancel},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateSite site;
    site.Serve(Replies(row.reply, ""), row.trusted);
    TfrmAutoUpdate window(nullptr, site.Settings(), Text);
    Controls c(window);
    window.StartCheck(site.Updates());
    window.show();
    // After the expected label appears, download stays disabled in every row.
    ASSERT_TRUE(WaitForLabel(c, row.label));
    EXPECT_FALSE(c.download->isEnabled());
    QTest::mouseClick(c.cancel, Qt::LeftButton);
    EXPECT_EQ(window.ModalResult(), row.result);
  }
}

TEST(AutoUpdateWindowTest, RunReturnsTheModalResultAndAWindowClosedWithoutOneIsCancel) {
  UpdateSite site;
  site.Serve(Replies(VersionReply("2.5.3.5", "00"), ""));
  for (bool useEscape : {false, true}) {
    SCOPED_TRACE(useEscape ? "escape" : "cancel button");
    // Queued with zero delay, so it fires from inside the modal loop that RunUpdateCheck starts
    // and finds that window as the active modal widget.
    QTimer::singleShot(0, [useEscape] {
      auto* window = qobject_cast<TfrmAutoUpdate*>(QApplication::activeModalWidget());
      if (window == nullptr) {
        ADD_FAILURE() << "no modal update window";
        return;
      }
      Controls c(*window);
      EXPECT_TRUE(WaitForLabel(c, kTextUpToDate));
      if (useEscape) {
        // Escape closes the window without setting a result, and RunUpdateCheck then reports
        // cancel.
        QTest::keyClick(window, Qt::Key_Escape);
      } else {
        QTest::mouseClick(c.cancel, Qt::LeftButton);
      }
    });
    // Blocks until the window closes, then returns its modal result.
    int result = RunUpdateCheck(nullptr, site.Settings(), site.Updates(), Text);
    EXPECT_EQ(result, useEscape ? kUpdateResultCancel : kUpdateResultIgnore);
  }
}

// Destroys the window while its thread waits for a click on download.
TEST(AutoUpdateWindowTest, DestroyingTheWindowCancelsTheWaitingThread) {
  UpdateSite site;
  site.Serve(
      Replies(VersionReply("2.6.0.0", PublishedCheckValue(kPackage)), PackageReply(kPackage)));
  {
    TfrmAutoUpdate window(nullptr, site.Settings(), Text);
    Controls c(window);
    window.StartCheck(site.Updates());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.download->isEnabled(); }, 20000));
  }
  // Stopping the server first makes its record of requests complete.
  site.Stop();
  // Only the version request was made: the package was never fetched and no file was written.
  EXPECT_EQ(site.Requests(), std::vector<std::string>{site.VersionRequest()});
  EXPECT_TRUE(site.UpdateFiles().empty());
}

}  // namespace

// In each language the window fits a small screen and shows every text of its label whole.
TEST(AutoUpdateWindowTest, FitsInEveryLanguage) {
  // PXB_APP_DIR, when set, gives the folder of the language files; otherwise the build directory
  // is used.
  const char* appDirectory = std::getenv("PXB_APP_DIR");
  ns_qorlib::qor_StringTranslator translator;
  int results[ns_qorlib::qor_LanguageCount];
  ns_qorlib::LoadLanguageFiles(translator,
                               appDirectory != nullptr ? appDirectory : PXB_APP_DIR_BUILD, results);
  PXBTextLookup text = [&translator](int number) {
    ns_qorlib::qor_String s = translator.Text(number);
    return std::string(s.CStr(), s.Length());
  };
  const int labelTexts[] = {kTextUpdateConnecting,   kTextChecking,       kTextNewerFirstPart,
                            kTextNewerFirstPart + 3, kTextUpToDate,       kTextCheckMismatch,
                            kTextQueryFailed,        kTextDownloadFailed, kTextAnswerUnreadable,
                            kTextInstallerStarted};
  for (int language = 0; language < ns_qorlib::qor_LanguageCount; ++language) {
    SCOPED_TRACE(language);
    translator.Select(language);
    // Without a file for this language nothing would be selected, and every text would be empty.
    ASSERT_NE(translator.Current(), nullptr) << "no language file in the build tree";
    UpdateSite site;
    site.Serve(Replies(VersionReply("3.0.0.0", "00"), ""));
    TfrmAutoUpdate window(nullptr, site.Settings(), text);
    Controls c(window);
    window.StartCheck(site.Updates());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.download->isEnabled(); }, 20000));
    // LayoutFaults lists what does not fit, and JoinFaults gives an empty string when the list is
    // empty.
    EXPECT_EQ(pxbtest::JoinFaults(pxbtest::LayoutFaults(&window)), "");
    // The other texts the label takes in the course of a check or a download.
    for (int number : labelTexts) {
      // Set directly, so each label text is measured without driving the window through every
      // state.
      c.label->setText(QString::fromStdString(text(number)));
      EXPECT_EQ(pxbtest::JoinFaults(pxbtest::LayoutFaults(&window)), "") << number;
    }
    QTest::mouseClick(c.cancel, Qt::LeftButton);
  }
}
