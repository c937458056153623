// Saves pictures of the processing editor (one per page), its watermark settings and its full
// preview, on the sample picture, in the language of PXB_SCREENSHOT_LANGUAGE.
// Usage: pxb_screenshot_processing <output folder>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <cstdio>
#include <string>

#include "pluginhost/pluginregistry.h"
#include "processing/ui/Imageprocessing.h"
#include "processing/ui/Imageprocessing_watermark.h"
#include "processing/ui/Previewprocessing.h"
#include "tests/common/screenshot_language.h"

namespace {

bool Save(QWidget& window, const std::string& folder, const std::string& name) {
  // Waiting 200 ms lets pending events, such as repaints after a page change, be handled before
  // the window is grabbed.
  QTest::qWait(200);
  const std::string path = folder + "/" + name;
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
    // Exit code 2 means wrong usage; 1 below means something failed.
    return 2;
  }
  QApplication app(argc, argv);
  pxbshot::SelectScreenshotLanguage(ns_qorlib::Translator(), PXB_SCREENSHOT_APP_DIR);
  PXBPluginRegistry registry;
  // Plugins are scanned from the application's folder so the previews have their functions to run.
  registry.Scan(PXB_SCREENSHOT_APP_DIR "/plugins", nullptr, "");
  const std::string folder = argv[1];

  TfrmProcessing editor;
  editor.SetPluginRegistry(&registry);
  editor.LoadSample(PXB_SCREENSHOT_APP_DIR "/settings/butterfly.jpg", "");
  // The text gives the watermark page's preview something to draw; with neither text nor file that
  // step fails.
  editor.edWatermarkText->setText("Pixbrook");
  editor.Translate();
  editor.show();
  if (!QTest::qWaitForWindowExposed(&editor)) {
    std::fprintf(stderr, "the window was not shown\n");
    return 1;
  }
  bool saved = true;
  const char* pages[] = {"brightness", "frame", "watermark", "grayscale"};
  for (int page = 0; page < 4; ++page) {
    editor.lbSteps->setCurrentRow(page);
    // Each step is enabled and previewed before its page is grabbed.
    editor.cbEnabled[page]->setChecked(true);
    editor.RefreshPreview();
    // Save is called first, so every picture is attempted even after an earlier one failed.
    saved = Save(editor, folder, std::string("processing_") + pages[page] + ".png") && saved;
  }

  TfrmWatermarkSettings& settings = *editor.frmWatermarkSettings;
  settings.Prepare(768, 512);
  settings.show();
  (void)QTest::qWaitForWindowExposed(&settings);
  saved = Save(settings, folder, "watermarksettings.png") && saved;
  settings.hide();

  // The full preview window is grabbed only if the run succeeded; otherwise that counts as a
  // failure.
  if (editor.RunFullPreview()) {
    TfrmProcessingPreview& preview = *editor.frmProcessingPreview;
    preview.show();
    (void)QTest::qWaitForWindowExposed(&preview);
    saved = Save(preview, folder, "processingpreview.png") && saved;
    // Zoomed in twice: the scroll bars and the overview's view box.
    preview.ZoomIn();
    preview.ZoomIn();
    saved = Save(preview, folder, "processingpreview_zoomed.png") && saved;
  } else {
    std::fprintf(stderr, "the full preview failed\n");
    saved = false;
  }
  return saved ? 0 : 1;
}
