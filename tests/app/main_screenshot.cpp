// Saves pictures of the main program's windows in the screenshot language: the four pages of the
// main window, the start-up logo, the About box and the two windows of "Add folder".
// Usage: pxb_screenshot_main <output folder> <window>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/About.h"
#include "app/Directoryscanprogress.h"
#include "app/Main.h"
#include "app/Selectdirectory.h"
#include "app/Startuplogo.h"
#include "app/runcontrol.h"
#include "tests/common/screenshot_language.h"
#include "translation/qor_translator.h"
#include "translation/ui/uitranslator.h"

namespace {

namespace fs = std::filesystem;

// Runs pending events for at least ms milliseconds, in slices of up to 20 ms with 5 ms sleeps in
// between, so paints and timers complete before a grab.
void Settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

// Raises the window, waits 300 ms and writes folder/name.png. It prints "saved" or "FAILED" with
// the path and returns whether the file was written.
bool Save(QWidget* window, const QString& folder, const QString& name) {
  window->raise();
  Settle(300);
  QString path = folder + "/" + name + ".png";
  // grab() renders the widget itself rather than the screen, so windows lying on top of it do not
  // appear in the picture.
  bool saved = window->grab().save(path);
  std::printf("%s %s\n", saved ? "saved" : "FAILED", path.toStdString().c_str());
  return saved;
}

// Creates the parent folders first; binary mode writes the \r\n endings unchanged.
void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A small home with a few pictures, a source list and two formats, so the pages show real rows.
std::string PrepareHome(const std::string& home, int language) {
  fs::create_directories(home + "/settings");
  // Turns off the update check, fixes the window at 900x560 and sets the language passed in.
  WriteText(home + "/settings/pixbrook.ini",
            "[Options]\r\nCheck For Updates=0\r\n[Layout]\r\nWidth=900\r\nHeight=560\r\n"
            "Language=" +
                std::to_string(language) + "\r\n");
  std::string sample = std::string(PXB_SOURCE_DIR) + "/samples/";
  std::string list;
  for (const char* name : {"harbour.bmp", "meadow.bmp", "portrait.bmp", "city.bmp"}) {
    std::string path = home + "/pictures/" + name;
    // Each picture file holds only the bytes "BM"; the source list needs only the paths.
    WriteText(path, "BM");
    list += path + "\r\n";
  }
  WriteText(home + "/sources.pbl", list);
  // Two formats: JPG is active and PNG is not, so the list shows both check states.
  std::string formats = "[Formats]\r\nEntry Count=2\r\n";
  const char* names[] = {"JPG", "PNG"};
  const char* descriptions[] = {"Size: 800x0", "Size: 1600x0"};
  for (int i = 0; i < 2; ++i) {
    std::string definition = home + "/formats/" + names[i] + ".pbf";
    // Each definition holds only an output directory.
    WriteText(definition, "[FormatData]\r\nOutput Directory=" + home + "/out\r\n");
    formats += "[" + std::to_string(i) + "]\r\nFormat=" + names[i] +
               "\r\nShort Description=" + descriptions[i] + "\r\nOutput Path=" + home + "/out/" +
               names[i] + "\r\nPXB File=" + definition + "\r\nActive=" + (i == 0 ? "1" : "0") +
               "\r\n";
  }
  WriteText(home + "/formats.pbl", formats);
  return home;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Turned off so that closing a captured dialog does not end the application before cleanup.
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc < 3) {
    std::fprintf(stderr, "usage: pxb_screenshot_main <output folder> <window>\n");
    // Exits with 2 for bad usage; the end of main returns 1 for a failed or unknown window and 0
    // on success.
    return 2;
  }
  QString folder = argv[1];
  QString which = argv[2];
  QDir().mkpath(folder);

  // The process id in the folder name gives each run its own home, so parallel runs do not
  // collide.
  std::string home = QDir::tempPath().toStdString() + "/pxb-screens-" + std::to_string(getpid());
  PrepareHome(home, pxbshot::ScreenshotLanguage());
  // The overwrite flag of 1 replaces any existing value. Both variables are set before TfrmMain is
  // constructed.
  setenv("PIXBROOK_HOME", home.c_str(), 1);
  setenv("PIXBROOK_STORE", (home + "/machine-store.ini").c_str(), 1);

  std::string appDirectory = PXB_APP_DIR_BUILD;
  appDirectory += "/";
  std::vector<std::string> arguments{"files=" + home + "/sources.pbl",
                                     "formats=" + home + "/formats.pbl", "/forgetsettings"};
  // The maintenance picture starts with no file or format list.
  if (which == "mainmaintenance") arguments = {"/forgetsettings"};
  TfrmMain window(appDirectory, arguments);
  window.show();
  QElapsedTimer clock;
  clock.start();
  while (!window.StartSequenceDone() && clock.elapsed() < 20000) Settle(20);
  bool ok = true;

  if (which == "mainfiles") {
    auto* files = window.findChild<QTreeWidget*>("lvFiles");
    files->setCurrentItem(files->topLevelItem(1));
    ok = Save(&window, folder, "main-files");
  } else if (which == "mainformats") {
    window.pgMain->setCurrentWidget(window.tsFormats);
    ok = Save(&window, folder, "main-formats");
  } else if (which == "mainconversion") {
    window.pgMain->setCurrentWidget(window.tsConvert);
    window.RunControl()->AddStatusLine(pxb::ui::Text(213));
    window.RunControl()->AddStatusLine(pxb::ui::Text(209));
    ok = Save(&window, folder, "main-conversion");
  } else if (which == "mainmaintenance") {
    // The maintenance tab is made visible before it is selected.
    window.pgMain->setTabVisible(window.pgMain->indexOf(window.tsMaintenance), true);
    window.pgMain->setCurrentWidget(window.tsMaintenance);
    ok = Save(&window, folder, "main-maintenance");
  } else if (which == "logo") {
    TfrmLogo logo(&window);
    logo.resize(400, 400);
    logo.show();
    logo.SetTitle(pxb::ui::Text(198) + "2.5.3.5");
    for (int n : {199, 200}) logo.AddLine(pxb::ui::Text(n));
    logo.AddLine("*.bmp;*.dib; - plugin loaded");
    logo.AddLine("*.gif; - plugin loaded");
    ok = Save(&logo, folder, "logo");
  } else if (which == "about") {
    TfrmAbout about(&window);
    about.show();
    ok = Save(&about, folder, "about");
  } else if (which == "selectdir") {
    // The readable extensions of a full plugin folder.
    TfrmSelectDir select(&window, home + "/settings/pixbrook.ini",
                         "*.bmp;*.dib;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.tif;*.tiff;*.webp;"
                         "*.heic;*.heif;*.avif;*.cr2;*.cr3;*.nef;*.nrw;*.arw;*.srf;*.sr2;*.orf;"
                         "*.rw2;*.raf;*.pef;*.dng;*.srw;*.x3f;*.erf;*.kdc;*.mrw;*.3fr;*.mos;");
    // Opens with the sample picture folder already chosen.
    select.cmbDir->setCurrentText(QString::fromStdString(home + "/pictures"));
    select.show();
    ok = Save(&select, folder, "selectdir");
  } else if (which == "dirscan") {
    TfrmDirScan scan(&window);
    scan.show();
    ok = Save(&scan, folder, "dirscan");
  } else {
    std::fprintf(stderr, "unknown window %s\n", argv[2]);
    ok = false;
  }
  window.close();
  std::error_code ignored;
  // The error_code overload reports failure through ignored instead of throwing, so a failed
  // cleanup does not change the exit code.
  fs::remove_all(home, ignored);
  return ok ? 0 : 1;
}
