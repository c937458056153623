// Saves pictures of the format wizard's five pages and of the quick format selection, in the
// screenshot language, filled in as a user would. Usage: pxb_screenshot_wizard <output folder>
// [quick]
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <string>

#include "outputformat/ui/Optionswizard.h"
#include "outputformat/ui/Quickselection.h"
#include "tests/common/screenshot_language.h"
#include "translation/qor_translator.h"
#include "upload/uploadsites.h"

namespace {

// Grabs the widget as it is drawn now and writes it as a PNG into the given folder. On success the
// path goes to stdout; on a failed write it is reported on stderr and false is returned, so main
// can stop and exit with 1.
bool Save(QWidget& window, const QString& folder, const char* name) {
  QTest::qWait(200);  // let the layout settle before the picture
  const QString path = QDir(folder).filePath(QLatin1String(name));
  if (!window.grab().save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

// Exits with 2 when no output folder is given, with 1 when a picture cannot be written and with 0
// otherwise. The optional second argument switches to the quick selection only when it is exactly
// "quick"; any other text gives the wizard pages.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder> [quick]\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const bool quick = argc > 2 && std::string(argv[2]) == "quick";
  QApplication app(argc, argv);
  pxbshot::SelectScreenshotLanguage(ns_qorlib::Translator(), PXB_SCREENSHOT_APP_DIR);

  // The definition path lies in a temporary folder that is removed when work goes out of scope, so
  // the wizard writes nothing lasting while it is pictured.
  QTemporaryDir work;
  TfrmBasicOptions wizard;
  wizard.Open(work.filePath("temporary.0.pbf"), PXB_SCREENSHOT_APP_DIR "/plugins");
  if (quick) {
    TfrmQuickFormatSelection selection(&wizard);
    selection.show();
    return Save(selection, folder, "quickselection.png") ? 0 : 1;
  }

  // Fills one value on each page as a user would, so each picture shows chosen values instead of
  // empty fields.
  wizard.cmbOutputFormat->setCurrentIndex(TfrmBasicOptions::kJpegAverage);
  wizard.udWidth->setValue(1024);
  wizard.cmbRotation->setCurrentIndex(1);
  wizard.edtOutputDir->setText(QStringLiteral("/home/ann/Pictures/pixbrook"));
  wizard.cmbExistingFiles->setCurrentIndex(2);
  wizard.lvUploadSites->item(static_cast<int>(pxb::UploadSite::kPicasa))
      ->setCheckState(Qt::Checked);
  wizard.edtUser->setText(QStringLiteral("ann@example.com"));
  wizard.edtPass->setText(QStringLiteral("password"));
  wizard.show();
  const char* pages[] = {"wizard-format.png", "wizard-size.png", "wizard-rotation.png",
                         "wizard-directory.png", "wizard-review.png"};
  bool ok = true;
  // The five file names match page indexes 0 to 4 in order, and the loop stops at the first
  // picture that cannot be saved.
  for (int page = 0; page < 5 && ok; ++page) {
    wizard.ShowPage(page);
    ok = Save(wizard, folder, pages[page]);
  }
  return ok ? 0 : 1;
}
