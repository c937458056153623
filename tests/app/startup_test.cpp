// The start sequence, the settings it reads and writes, the command line and the language menu.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>

#include "app/formatlist.h"
#include "app/preview/Preview.h"
#include "app/shellintegration.h"
#include "app/sourcelist.h"
#include "app_test_support.h"
#include "outputformat/Outputformat.h"
#include "platform/inifile.h"
#include "platform/machinestore.h"
#include "platform/process.h"
#include "translation/qor_translator.h"
#include "update/lastupdate.h"

namespace pxb::apptest {
namespace {

class StartupTest : public AppTest {
 protected:
  // A format definition and a one-row format list naming it.
  std::string FormatList(const std::string& name, bool active = true) {
    PXBOutputFormat format;
    format.SetOutputDirectory((Home() + "out-" + name).c_str());
    format.AddOrReplaceOperation(PXBOperation(kOperationSaveBitmap, "Save - Save Bitmap", ""));
    std::string definition = Home() + name + ".pbf";
    EXPECT_EQ(format.Save(definition.c_str()), 0);
    std::string list = Home() + name + ".pbl";
    WriteFile(list, "[Formats]\r\nEntry Count=1\r\n[0]\r\nFormat=" + name +
                        "\r\nShort Description=desc " + name + "\r\nOutput Path=" + Home() +
                        "out-" + name + "\r\nPXB File=" + definition +
                        "\r\nActive=" + (active ? "1" : "0") + "\r\n");
    return list;
  }

  void RecordRecentUpdateCheck() {
    MachineStore store(MachineStore::DefaultPath());
    ASSERT_TRUE(WriteLastUpdate(store, DayCountNow()));
  }
};

TEST_F(StartupTest, AppliesSettingsAndCommandLineAndSavesThemAtExit) {
  WriteFile(SettingsFile(),
            "[Layout]\r\nLeft=40\r\nTop=30\r\nWidth=700\r\nHeight=500\r\nLanguage=2\r\n"
            "[Processing]\r\nMultiprocessor=0\r\n"
            "[Options]\r\nCheck For Updates=0\r\nQuit When Ready=1\r\n"
            "Show Predefined Formats=0\r\n[Generic]\r\nHibernate=1\r\n");
  WriteBitmap(Home() + "pics/a.bmp", 4, 4);
  // "files=" lines lose trailing blanks; lines naming no file are skipped.
  WriteFile(Home() + "list.pbl", Home() + "pics/a.bmp   \r\n" + Home() + "pics/missing.bmp\r\n");
  std::string given = FormatList("Given");
  std::string last = FormatList("Last");
  fs::copy_file(last, Settings() + "Last Formats.pbl");

  TfrmMain* window = Start({"FILES=" + Home() + "list.pbl", "formats=" + given});

  EXPECT_EQ(window->width(), 700);
  EXPECT_EQ(window->height(), 500);
  EXPECT_EQ(ns_qorlib::Translator().CurrentNumber(), ns_qorlib::qor_LanguageGerman);
  EXPECT_TRUE(Find<QAction>("miDeutsch")->isChecked());
  EXPECT_EQ(window->pgMain->tabText(0), Text(62));
  EXPECT_EQ(StatusText(window), Text(36));
  EXPECT_FALSE(window->pgMain->isTabVisible(window->pgMain->indexOf(window->tsMaintenance)));
  EXPECT_FALSE(Find<QCheckBox>("ckAllProcessors")->isChecked());
  EXPECT_TRUE(Find<QAction>("miQuitWhenReady")->isChecked());
  EXPECT_TRUE(Find<QAction>("miHibernate")->isChecked());
  EXPECT_FALSE(Find<QAction>("miShowQFormatSel")->isChecked());
  EXPECT_FALSE(Find<QAction>("miCheckForUpdates")->isChecked());

  auto* files = Find<QTreeWidget>("lvFiles");
  ASSERT_EQ(files->topLevelItemCount(), 1);
  EXPECT_EQ(files->topLevelItem(0)->text(0), "a.bmp");
  EXPECT_EQ(files->topLevelItem(0)->text(1), "BMP");
  EXPECT_EQ(files->topLevelItem(0)->text(2).toStdString(), Home() + "pics/");
  auto* formats = Find<QTreeWidget>("lvFormats");
  ASSERT_EQ(formats->topLevelItemCount(), 1);
  EXPECT_EQ(formats->topLevelItem(0)->text(0), "Given");

  Exit();

  // "formats=" kept "Last Formats.pbl" from loading, but the exit still writes the list there.
  pxb::IniDocument lastFormats;
  lastFormats.Load(Settings() + "Last Formats.pbl");
  EXPECT_EQ(lastFormats.ReadString("0", "Format", ""), "Given");
  EXPECT_EQ(ReadFile(Settings() + "Last List.pbl"), Home() + "pics/a.bmp\r\n");
  pxb::IniDocument settings;
  settings.Load(SettingsFile());
  EXPECT_EQ(settings.ReadInteger("Layout", "WindowState", -1), 0);
  EXPECT_EQ(settings.ReadInteger("Layout", "Width", -1), 700);
  EXPECT_EQ(settings.ReadInteger("Layout", "Language", -1), 2);
  EXPECT_EQ(settings.ReadInteger("Processing", "Multiprocessor", -1), 0);
  EXPECT_EQ(settings.ReadInteger("Options", "Quit When Ready", -1), 1);
  EXPECT_EQ(settings.ReadInteger("Options", "Show Predefined Formats", -1), 0);
  // Run flags of the Generic section are never written back.
  EXPECT_EQ(settings.ReadInteger("Generic", "Hibernate", -1), 1);
  EXPECT_FALSE(settings.KeyExists("Generic", "Turn Off"));
}

// The desktop entry hands over pictures and folders as plain arguments.
TEST_F(StartupTest, PicturesAndFoldersOnTheCommandLineJoinTheSourceList) {
  WriteQuietSettings();
  WriteBitmap(Home() + "one.bmp", 2, 2);
  WriteBitmap(Home() + "folder/two.bmp", 2, 2);
  Start({Home() + "one.bmp", Home() + "folder", Home() + "missing.bmp"});
  auto* files = Find<QTreeWidget>("lvFiles");
  ASSERT_EQ(files->topLevelItemCount(), 2);
  EXPECT_EQ(files->topLevelItem(0)->text(0), "one.bmp");
  EXPECT_EQ(files->topLevelItem(1)->text(0), "two.bmp");
}

TEST_F(StartupTest, OptionsFileKeysTakeTheirDefaultWhenMissing) {
  RecordRecentUpdateCheck();
  WriteQuietSettings("Quit When Ready=1\r\n[Generic]\r\nTurn Off=1\r\n");
  WriteFile(Home() + "options.ini", "[Generic]\r\nHibernate=1\r\n");

  Start({"options=" + Home() + "options.ini"});

  // Absent from the options file: back to the defaults, not the values of the settings file.
  EXPECT_TRUE(Find<QAction>("miCheckForUpdates")->isChecked());
  EXPECT_FALSE(Find<QAction>("miQuitWhenReady")->isChecked());
  EXPECT_FALSE(Find<QAction>("miShutDown")->isChecked());
  EXPECT_TRUE(Find<QAction>("miHibernate")->isChecked());
  EXPECT_TRUE(Find<QAction>("miShowQFormatSel")->isChecked());
}

TEST_F(StartupTest, ForgetSettingsWritesNothingAtAll) {
  std::string settingsText = "[Options]\r\nCheck For Updates=0\r\n[Layout]\r\nWidth=640\r\n";
  WriteFile(SettingsFile(), settingsText);
  std::string given = FormatList("Given");
  WriteBitmap(Home() + "pics/a.bmp", 4, 4);
  WriteFile(Home() + "list.pbl", Home() + "pics/a.bmp\r\n");

  TfrmMain* window = Start({"files=" + Home() + "list.pbl", "formats=" + given, "/ForgetSettings"});
  window->resize(900, 700);
  Find<QAction>("miQuitWhenReady")->trigger();
  Exit();

  EXPECT_EQ(ReadFile(SettingsFile()), settingsText);
  EXPECT_FALSE(fs::exists(Settings() + "Last Formats.pbl"));
  EXPECT_FALSE(fs::exists(Settings() + "Last List.pbl"));
  EXPECT_FALSE(fs::exists(MachineStore::DefaultPath()));
  EXPECT_FALSE(fs::exists(Formats() + "contextmenu.0.pbl"));
}

// A settings file that cannot be read is never replaced by one holding only the window's keys.
TEST_F(StartupTest, UnreadableSettingsAreLeftAsTheyAreAndSaidSo) {
  fs::create_directories(Settings());
  ASSERT_EQ(mkfifo(SettingsFile().c_str(), 0600), 0);  // readable by nobody without blocking
  pxb::shell::RecordUpdateCheck();  // no settings to switch the check off: make it not due
  TfrmMain* window = Start();
  auto* warning = window->findChild<QLabel*>(QStringLiteral("lblSettingsUnreadable"));
  ASSERT_NE(warning, nullptr);
  EXPECT_TRUE(warning->text().contains(QString::fromStdString(SettingsFile())));
  EXPECT_TRUE(warning->text().startsWith(Text(444)));
  Exit();
  struct stat st {};
  ASSERT_EQ(lstat(SettingsFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// An unknown language keeps every caption and menu in English and says so once.
TEST_F(StartupTest, AnUnknownLanguageFallsBackToEnglish) {
  WriteQuietSettings("[Layout]\r\nLanguage=9\r\n");
  TfrmMain* window = Start();
  EXPECT_FALSE(Find<QMenu>("miFiles")->title().isEmpty());
  EXPECT_FALSE(Find<QToolButton>("sbStartConversion")->text().isEmpty());
  EXPECT_TRUE(Find<QAction>("miEnglish")->isChecked());
  auto* note = window->findChild<QLabel*>(QStringLiteral("lblLanguageMissing"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), Text(445) + "language 9");
  EXPECT_EQ(window->statusBar()->findChildren<QLabel*>(QStringLiteral("lblLanguageMissing")).size(),
            1);
}

// The monthly check that cannot reach its server says so in the status bar instead of a window
// that waits for a click, and the next start does not try again at once.
TEST_F(StartupTest, AFailedAutomaticUpdateCheckDoesNotInterrupt) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(listener);  // nobody listens on that port now
  WriteFile(SettingsFile(),
            "[Options]\r\nCheck For Updates=1\r\n[Update]\r\nHost=127.0.0.1\r\nPort=" +
                std::to_string(ntohs(address.sin_port)) + "\r\nConnect Timeout=500\r\n");
  ASSERT_FALSE(pxb::shell::LastUpdateCheck().has_value());
  TfrmMain* window = Start();  // returns: no modal window stands in the way
  ASSERT_TRUE(WaitUntil(
      [&] { return window->findChild<QLabel*>(QStringLiteral("lblUpdateCheck")) != nullptr; }));
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblUpdateCheck"))->text(), Text(21));
  EXPECT_TRUE(pxb::shell::LastUpdateCheck().has_value());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(StartupTest, ExitWithAnEmptySourceListKeepsTheLastList) {
  WriteQuietSettings();
  WriteFile(Settings() + "Last List.pbl", "/earlier/run.bmp\r\n");
  Start();
  Exit();
  EXPECT_EQ(ReadFile(Settings() + "Last List.pbl"), "/earlier/run.bmp\r\n");
}

TEST_F(StartupTest, MaximisedWindowKeepsItsNormalGeometry) {
  WriteQuietSettings("[Layout]\r\nLeft=40\r\nTop=30\r\nWidth=700\r\nHeight=500\r\n");
  TfrmMain* window = Start();
  window->showMaximized();
  ASSERT_TRUE(WaitUntil([&] { return window->isMaximized(); }));
  Exit();
  pxb::IniDocument settings;
  settings.Load(SettingsFile());
  EXPECT_EQ(settings.ReadInteger("Layout", "WindowState", -1), 2);
  EXPECT_EQ(settings.ReadInteger("Layout", "Width", -1), 700);
  EXPECT_EQ(settings.ReadInteger("Layout", "Height", -1), 500);
}

TEST_F(StartupTest, ArabicLaysTheWindowOutRightToLeft) {
  WriteQuietSettings();
  TfrmMain* window = Start();
  ASSERT_EQ(window->layoutDirection(), Qt::LeftToRight);

  Find<QAction>("miArabic")->trigger();
  EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(window->pgMain->tabText(0), Text(62));
  EXPECT_EQ(Find<QMenu>("miSystem")->title(), Text(99));
  // The status lines stand at the right edge like every other text.
  auto statusSide = [&] {
    return Find<QPlainTextEdit>("memoStatus")->document()->defaultTextOption().alignment() &
           Qt::AlignHorizontal_Mask;
  };
  EXPECT_EQ(statusSide(), Qt::AlignRight | Qt::AlignAbsolute);
  pxb::IniDocument loadOptions;
  loadOptions.Load(Settings() + "loadoptions.ini");
  EXPECT_EQ(loadOptions.ReadInteger("GUI", "Language", -1), 3);

  // Reloading the files keeps the chosen language and reports every file.
  Find<QAction>("miReloadTranslation")->trigger();
  QString memo = Find<QPlainTextEdit>("memoStatus")->toPlainText();
  EXPECT_TRUE(memo.contains("Reloading translation files"));
  EXPECT_TRUE(memo.contains("Loaded ARABIC -> ")) << memo.toStdString();
  EXPECT_FALSE(memo.contains("-> -1 strings")) << memo.toStdString();
  EXPECT_EQ(ns_qorlib::Translator().CurrentNumber(), 3);
  EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);

  Find<QAction>("miEnglish")->trigger();
  EXPECT_EQ(window->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(window->pgMain->tabText(0), "Source Files");
  EXPECT_EQ(statusSide(), Qt::AlignLeft);
}

TEST_F(StartupTest, PreviewOpensOnScreenAndItsGeometryIsKeptOnceShown) {
  WriteQuietSettings("[Preview]\r\nTop=50000\r\nLeft=30\r\nWidth=300\r\nHeight=200\r\n");
  TfrmMain* window = Start();
  window->SourceList()->tbPreview->click();
  ASSERT_TRUE(window->Preview()->isVisible());
  EXPECT_EQ(window->Preview()->Geometry().top, 0);
  EXPECT_EQ(window->Preview()->Geometry().left, 30);

  // Hiding the window releases the button.
  window->Preview()->hide();
  EXPECT_FALSE(window->SourceList()->tbPreview->isChecked());
  Exit();
  pxb::IniDocument settings;
  settings.Load(SettingsFile());
  EXPECT_EQ(settings.ReadInteger("Preview", "Top", -1), 0);
  EXPECT_EQ(settings.ReadInteger("Preview", "Width", -1), 300);
}

// Without a stored place the preview opens beside the main window where there is room, and
// otherwise over its right edge below the menu bar; always on the screen.
TEST_F(StartupTest, PreviewWithoutAPlaceOpensBesideTheMainWindow) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const int right = screen.right() + 1;
  struct Case {
    int left, width;
    const char* expected;
  };
  const Case cases[] = {
      {0, right - 300, "right"},
      {300, right - 300, "left"},
      {0, right, "over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    WriteQuietSettings("[Layout]\r\nLeft=" + std::to_string(c.left) +
                       "\r\nTop=20\r\nWidth=" + std::to_string(c.width) + "\r\nHeight=300\r\n");
    TfrmMain* window = Start();
    window->SourceList()->tbPreview->click();
    ASSERT_TRUE(window->Preview()->isVisible());
    const QRect main = window->frameGeometry();
    const QRect preview = window->Preview()->frameGeometry();
    EXPECT_TRUE(screen.contains(preview))
        << preview.x() << "," << preview.y() << " " << preview.width() << "x" << preview.height()
        << " in " << screen.width() << "x" << screen.height();
    const std::string side = preview.left() > main.right()   ? "right"
                             : preview.right() < main.left() ? "left"
                                                             : "over";
    EXPECT_EQ(side, c.expected) << preview.x() << " main " << main.x() << "-" << main.right();
    const QRect menu(window->menuBar()->mapToGlobal(QPoint(0, 0)), window->menuBar()->size());
    EXPECT_FALSE(preview.intersects(menu));
    Exit();
  }
}

TEST_F(StartupTest, HibernateAndShutDownExcludeEachOther) {
  WriteQuietSettings("[Generic]\r\nTurn Off=1\r\nHibernate=1\r\n");
  Start();
  // Both may be read as set; a click keeps only one.
  EXPECT_TRUE(Find<QAction>("miShutDown")->isChecked());
  EXPECT_TRUE(Find<QAction>("miHibernate")->isChecked());
  Find<QAction>("miHibernate")->trigger();  // unchecks hibernate; shut-down stays
  EXPECT_FALSE(Find<QAction>("miHibernate")->isChecked());
  EXPECT_TRUE(Find<QAction>("miShutDown")->isChecked());
  Find<QAction>("miHibernate")->trigger();  // checks hibernate; shut-down goes
  EXPECT_TRUE(Find<QAction>("miHibernate")->isChecked());
  EXPECT_FALSE(Find<QAction>("miShutDown")->isChecked());
}

// The maintenance runs of the real program: hooked file types appear and go again, and the
// program closes by itself.
TEST_F(StartupTest, MaintenanceRunsHookAndUnhookFileTypes) {
  WriteQuietSettings();
  const std::string hook =
      "HKCR\\image/bmp\\Shellex\\ContextMenuHandlers\\PixbrookContextMenuExtension";
  MachineStore store(MachineStore::DefaultPath());

  ASSERT_EQ(RunAndWait({AppDirectory() + "pixbrook", "/RegisterExt"}), 0);
  EXPECT_TRUE(store.Snapshot().KeyExists(hook));

  ASSERT_EQ(RunAndWait({AppDirectory() + "pixbrook", "/clearext", "/forgetsettings"}), 0);
  EXPECT_FALSE(store.Snapshot().KeyExists(hook));
}

}  // namespace
}  // namespace pxb::apptest
