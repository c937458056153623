// The conversion page: whole runs started from the window over generated pictures, pause and
// cancel, and what happens when a run ends.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "app/runcontrol.h"
#include "app_test_support.h"
#include "outputformat/Outputformat.h"
#include "platform/inifile.h"

namespace pxb::apptest {
namespace {

// Each test starts with settings that switch off the update check, on top of the fresh home that
// AppTest provides.
class ConversionPageTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    WriteQuietSettings();
  }

  // n bitmaps and a source list naming them.
  std::string Pictures(int n, int width = 8, int height = 6) {
    std::string list;
    for (int i = 0; i < n; ++i) {
      std::string path = Home() + "in/picture" + std::to_string(i) + ".bmp";
      // Each picture gets its own red value, i * 20, and each list line ends in CR LF.
      WriteBitmap(path, width, height, static_cast<uint8_t>(i * 20));
      list += path + "\r\n";
    }
    WriteFile(Home() + "sources.pbl", list);
    return Home() + "sources.pbl";
  }

  // One active format saving bitmaps into out/, resized to `resizeWidth` when not 0.
  std::string Formats(int resizeWidth = 0, bool active = true) {
    // The definition is saved to bitmap.pbf, and formats.pbl lists it as its single entry with the
    // "Active" flag taken from `active`.
    PXBOutputFormat format;
    format.SetOutputDirectory((Home() + "out").c_str());
    if (resizeWidth != 0) {
      PXBOperation resize(kOperationResize, "Process - Resize", "");
      resize.AddSection("Prepare - Process - Resize");
      resize.AddInt("Width", resizeWidth);
      resize.AddInt("Height", 0);
      resize.AddInt("Percentage", 0);
      resize.AddSection("Process - Resize");
      resize.AddInt("Enlarge Algorithm", 1);
      resize.AddInt("Shrink Algorithm", 2);
      format.AddOrReplaceOperation(resize);
    }
    format.AddOrReplaceOperation(PXBOperation(kOperationSaveBitmap, "Save - Save Bitmap", ""));
    std::string definition = Home() + "bitmap.pbf";
    // Save returns 0 when the definition was written.
    EXPECT_EQ(format.Save(definition.c_str()), 0);
    WriteFile(Home() + "formats.pbl",
              "[Formats]\r\nEntry Count=1\r\n[0]\r\nFormat=BMP\r\nShort Description=Size: 0x0\r\n"
              "Output Path=" +
                  Home() + "out\r\nPXB File=" + definition + "\r\nActive=" + (active ? "1" : "0") +
                  "\r\n");
    return Home() + "formats.pbl";
  }

  // The start button is enabled again only when a run has ended, so the tests wait on it.
  bool RunEnded() { return Find<QToolButton>("sbStartConversion")->isEnabled(); }

  QStringList MemoLines() {
    // Empty parts are skipped, so an empty memo gives an empty list.
    return Find<QPlainTextEdit>("memoStatus")->toPlainText().split('\n', Qt::SkipEmptyParts);
  }

  QString Label(const char* name) { return Find<QLabel>(name)->text(); }
};

TEST_F(ConversionPageTest, ConvertsEveryPictureAndShowsTheTotals) {
  TfrmMain* window = Start({"files=" + Pictures(6), "formats=" + Formats()});
  window->pgMain->setCurrentWidget(window->tsConvert);

  // These checks run right after the click, while the run is still going.
  Find<QToolButton>("sbStartConversion")->click();
  // The lists cannot change while the run goes on.
  EXPECT_FALSE(window->pgMain->isTabEnabled(0));
  EXPECT_FALSE(window->pgMain->isTabEnabled(1));
  EXPECT_FALSE(Find<QMenu>("miFiles")->menuAction()->isEnabled());
  EXPECT_FALSE(Find<QAction>("miStart")->isEnabled());
  EXPECT_TRUE(Find<QAction>("miStop")->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>("ckAllProcessors")->isEnabled());

  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Label("lblGlobalTotal"), "6");
  EXPECT_EQ(Label("lblGlobalSuccess"), "6");
  EXPECT_EQ(Label("lblGlobalFailed"), "0");
  // Both the value and the maximum are checked, so the bar ends full at the number of pictures.
  EXPECT_EQ(Find<QProgressBar>("pbGlobal")->value(), 6);
  EXPECT_EQ(Find<QProgressBar>("pbGlobal")->maximum(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(fs::exists(Home() + "out/picture" + std::to_string(i) + ".bmp")) << i;
  }

  QStringList lines = MemoLines();
  ASSERT_FALSE(lines.isEmpty());
  // Every memo line must begin with an HH:MM:SS time stamp and a space.
  QRegularExpression stamped("^\\d\\d:\\d\\d:\\d\\d ");
  for (const QString& line : lines)
    EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
  EXPECT_TRUE(lines.first().endsWith(Text(213)));
  EXPECT_TRUE(lines.last().endsWith(Text(209)));
  EXPECT_TRUE(window->pgMain->isTabEnabled(0));
  EXPECT_TRUE(Find<QMenu>("miFiles")->menuAction()->isEnabled());
  EXPECT_FALSE(Find<QToolButton>("sbCancelConversion")->isEnabled());
}

// A failed save or processing step is a failed pair on the page, with its reason in the memo.
TEST_F(ConversionPageTest, FailedSavesAndStepsAreCountedAsFailures) {
  std::string sources = Pictures(3);
  // Only picture1's save hits the folder, so two pairs succeed and one fails, and the memo carries
  // the system's error text.
  fs::create_directories(Home() + "out/picture1.bmp");  // a folder takes the output's name
  std::string list = Formats();
  TfrmMain* window = Start({"files=" + sources, "formats=" + list});
  window->pgMain->setCurrentWidget(window->tsConvert);
  Find<QToolButton>("sbStartConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Label("lblGlobalSuccess"), "2");
  EXPECT_EQ(Label("lblGlobalFailed"), "1");
  EXPECT_TRUE(MemoLines().join('\n').contains("Is a directory"));

  // The same pictures through a step that refuses its options: nothing is saved.
  fs::remove_all(Home() + "out");
  PXBOutputFormat format;
  format.Load((Home() + "bitmap.pbf").c_str());
  PXBOperation gray(kOperationGrayscale, "Process - Grayscale", "");
  gray.AddSection("Process - Grayscale");
  gray.AddInt("Algorithm", 6);
  format.AddOrReplaceOperation(gray);
  ASSERT_EQ(format.Save((Home() + "bitmap.pbf").c_str()), 0);
  // The second run is started from the same window, without restarting it, after its output folder
  // was removed.
  Find<QToolButton>("sbStartConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Label("lblGlobalSuccess"), "0");
  EXPECT_EQ(Label("lblGlobalFailed"), "3");
  EXPECT_TRUE(MemoLines().join('\n').contains("Process - Grayscale failed"));
  EXPECT_FALSE(fs::exists(Home() + "out/picture0.bmp"));
}

// Two pictures of one name from two folders both arrive, whatever the number of workers.
TEST_F(ConversionPageTest, SameNamesFromTwoFoldersBothSurvive) {
  WriteBitmap(Home() + "in/a/x.bmp", 10, 10);
  WriteBitmap(Home() + "in/b/x.bmp", 20, 20);
  WriteFile(Home() + "sources.pbl", Home() + "in/a/x.bmp\r\n" + Home() + "in/b/x.bmp\r\n");
  TfrmMain* window = Start({"files=" + Home() + "sources.pbl", "formats=" + Formats()});
  window->pgMain->setCurrentWidget(window->tsConvert);
  Find<QCheckBox>("ckAllProcessors")->setChecked(true);
  Find<QToolButton>("sbStartConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Label("lblGlobalSuccess"), "2");
  // Saved bitmaps take 4 bytes per pixel after a 54-byte header: 10 * 10 * 4 + 54 = 454. The first
  // source in the list keeps the plain name, and the second gets " (2)".
  EXPECT_EQ(fs::file_size(Home() + "out/x.bmp"), 54u + 10 * 10 * 4);
  EXPECT_EQ(fs::file_size(Home() + "out/x (2).bmp"), 54u + 20 * 20 * 4);
}

TEST_F(ConversionPageTest, StartWithNothingToDoPointsToTheMissingList) {
  // Neither a source list nor an active format is given, so the start is refused with Text(211)
  // and the formats page, index 1, is shown.
  TfrmMain* window = Start({"formats=" + Formats(0, false)});
  window->pgMain->setCurrentWidget(window->tsConvert);
  Find<QAction>("miStart")->trigger();
  EXPECT_EQ(StatusText(window), Text(211));
  EXPECT_EQ(window->pgMain->currentIndex(), 1);

  // This only checks that the deactivate button exists.
  Find<QToolButton>("sbDeactivateFormats");  // the format is inactive; check it
  window->findChild<QTreeWidget*>("lvFormats")->topLevelItem(0)->setCheckState(0, Qt::Checked);
  // With a checked format but still no files, Text(212) is shown on page 0 and no run starts, so
  // the memo stays empty.
  Find<QToolButton>("sbStartConversion")->click();
  EXPECT_EQ(StatusText(window), Text(212));
  EXPECT_EQ(window->pgMain->currentIndex(), 0);
  EXPECT_TRUE(MemoLines().isEmpty());
  EXPECT_TRUE(RunEnded());
}

TEST_F(ConversionPageTest, PauseHoldsTheRunAndCancelEndsIt) {
  // Large enlargements on one worker: the run is far from done when it is paused.
  TfrmMain* window = Start({"files=" + Pictures(30, 16, 16), "formats=" + Formats(1500)});
  Find<QCheckBox>("ckAllProcessors")->setChecked(false);
  window->pgMain->setCurrentWidget(window->tsConvert);

  Find<QToolButton>("sbStartConversion")->click();
  // The pause comes right after the start, so the run cannot have ended; both captions switch to
  // Text(74).
  Find<QToolButton>("sbPauseConversion")->click();
  EXPECT_EQ(Find<QToolButton>("sbPauseConversion")->text(), Text(74));
  EXPECT_EQ(Find<QAction>("miPause")->text(), Text(74));
  EXPECT_TRUE(window->RunControl()->Paused());

  Settle(300);
  EXPECT_FALSE(RunEnded());
  Find<QAction>("miStop")->trigger();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));

  QString memo = MemoLines().join('\n');
  EXPECT_TRUE(memo.contains(Text(214)));
  EXPECT_TRUE(memo.contains(Text(216)));
  EXPECT_TRUE(memo.contains(Text(209)));
  // Fewer than 30 pairs are done, but the total still counts all 30.
  int done = Label("lblGlobalSuccess").toInt() + Label("lblGlobalFailed").toInt();
  EXPECT_LT(done, 30);
  EXPECT_EQ(Label("lblGlobalTotal"), "30");
  EXPECT_EQ(Find<QToolButton>("sbPauseConversion")->text(), Text(72));
  EXPECT_FALSE(Find<QToolButton>("sbPauseConversion")->isEnabled());
}

TEST_F(ConversionPageTest, ClosingDuringARunStopsItsWorkersFirst) {
  Start({"files=" + Pictures(30, 16, 16), "formats=" + Formats(1500)});
  Find<QToolButton>("sbStartConversion")->click();
  Settle(100);
  ASSERT_FALSE(RunEnded());
  // The window is closed while the run is still going.
  Exit();
  // The workers were waited for; the window's lists were still saved.
  pxb::IniDocument last;
  ASSERT_TRUE(last.Load(Settings() + "Last Formats.pbl"));
  // The default of -1 tells a missing key apart from a saved entry count.
  EXPECT_EQ(last.ReadInteger("Formats", "Entry Count", -1), 1);
}

struct EndOfRunCase {
  const char* label;
  const char* menuItem;  // checked before the run
  int powerAnswer;       // exit code of the stand-in power command
  const char* recorded;  // what the power command was asked to do
  bool closes;
};

// Combines the conversion fixture with the table of end-of-run cases.
class EndOfRunTest : public ConversionPageTest, public testing::WithParamInterface<EndOfRunCase> {};

TEST_P(EndOfRunTest, ActsWhenTheRunEnds) {
  const EndOfRunCase& c = GetParam();
  // Set before Start, so the power script answers with this case's exit code.
  SetPowerAnswer(c.powerAnswer);
  TfrmMain* window = Start({"files=" + Pictures(1), "formats=" + Formats()});
  Find<QAction>(c.menuItem)->trigger();

  Find<QToolButton>("sbStartConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return RunEnded(); }));
  // The end-of-run action happens after the start button is enabled again, so events are processed
  // a little longer.
  Settle(50);

  // After Quit the power command is never run, so its record stays empty; when the command is
  // refused, the window stays open.
  EXPECT_EQ(ReadFile(PowerRecord()), c.recorded);
  EXPECT_EQ(window->Closing(), c.closes);
  EXPECT_EQ(window->isVisible(), !c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, EndOfRunTest,
    testing::Values(EndOfRunCase{"Quit", "miQuitWhenReady", 0, "", true},
                    EndOfRunCase{"ShutDownAccepted", "miShutDown", 0, "poweroff\n", true},
                    EndOfRunCase{"ShutDownRefused", "miShutDown", 1, "poweroff\n", false},
                    EndOfRunCase{"HibernateAccepted", "miHibernate", 0, "hibernate\n", true},
                    EndOfRunCase{"HibernateRefused", "miHibernate", 1, "hibernate\n", false}),
    [](const testing::TestParamInfo<EndOfRunCase>& info) { return info.param.label; });

}  // namespace
}  // namespace pxb::apptest
