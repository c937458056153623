// Saves pictures of the option editors' windows on sample option files, in the screenshot
// language.
// Usage: pxb_screenshot_editors <output folder> jpgopts|sizeopts|rawopts|webopts
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <string>

#include "editors/jpgopts/jpgopts.h"
#include "editors/rawopts/Raw_options.h"
#include "editors/sizeopts/Resize_options.h"
#include "editors/webopts/webopts.h"
#include "tests/common/screenshot_language.h"

namespace {

// Grabs the window as a PNG named `name` in `folder`, printing the path to stdout on success or an
// error to stderr and returning false.
bool Save(QWidget& window, const QString& folder, const std::string& name) {
  QTest::qWait(200);  // let the layout settle before the picture
  const QString path = QDir(folder).filePath(QString::fromStdString(name));
  if (!window.grab().save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly an output folder and an editor name are needed; anything else prints usage and ends
  // with 2.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <output folder> jpgopts|sizeopts|rawopts|webopts\n",
                 argv[0]);
    return 2;
  }
  // The arguments are read before QApplication, which may take its own options out of argv.
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const std::string editor = argv[2];
  QApplication app(argc, argv);
  // The language is chosen before any window is built, so every window's text appears in that
  // language.
  pxbshot::SelectScreenshotLanguage(ns_qorlib::Translator(), PXB_SCREENSHOT_APP_DIR);

  QTemporaryDir work;
  const QString file = work.filePath("options.ini");
  QFile sample(file);
  if (!sample.open(QIODevice::WriteOnly)) return 1;
  // One sample file holds a section for every shot, and each window reads only the section it is
  // opened for.
  sample.write(
      "[Load - JPEG]\r\nDCT=fast\r\n"
      "[Save - JPEG]\r\nQuality=85\r\nProgressive=1\r\nRestart Rows=16\r\n"
      "[Process - Resize]\r\nEnlarge Algorithm=2\r\nShrink Algorithm=1\r\n"
      "[Load - Raw]\r\nHalf Size=1\r\n"
      "[Save - WebP]\r\nQuality=80\r\n"
      "[Save - AVIF]\r\nQuality=60\r\n");
  sample.close();

  struct Shot {
    const char* program;
    const pxb::editors::EditorProgram& (*editorProgram)();
    const char* section;
    const char* picture;
  };
  // jpgopts and webopts have two shots each, one per section they edit.
  const Shot shots[] = {
      {"jpgopts", &jpgopts::Program, "Load - JPEG", "jpgopts-load.png"},
      {"jpgopts", &jpgopts::Program, "Save - JPEG", "jpgopts-save.png"},
      {"sizeopts", &sizeopts::Program, "Process - Resize", "sizeopts.png"},
      {"rawopts", &rawopts::Program, "Load - Raw", "rawopts.png"},
      {"webopts", &webopts::Program, "Save - WebP", "webopts-webp.png"},
      {"webopts", &webopts::Program, "Save - AVIF", "webopts-avif.png"},
  };
  bool ok = false;
  for (const Shot& shot : shots) {
    // Only shots of the named editor are taken.
    if (editor != shot.program) continue;
    std::unique_ptr<QWidget> window(
        shot.editorProgram().createWindow(QString::fromLatin1(shot.section), file));
    window->show();
    ok = Save(*window, folder, shot.picture);
    // Stops at the first picture that cannot be written, so the exit code is 1.
    if (!ok) break;
  }
  // ok stays false when no shot matches the editor name, which also gives 1.
  return ok ? 0 : 1;
}
