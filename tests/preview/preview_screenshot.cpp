// Saves a picture of the preview window showing the sample picture.
// Usage: pxb_screenshot_preview <output folder>
#include <QApplication>
#include <cstdio>
#include <string>

#include "app/preview/Preview.h"
#include "screenshot_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  pxbshot::LoadLanguage();
  PXBPluginRegistry registry;
  pxbshot::ScanPlugins(registry);

  TfrmPreview preview;
  preview.SetPluginRegistry(&registry, "");
  preview.resize(360, 300);
  preview.ShowPreview();
  if (!QTest::qWaitForWindowExposed(&preview)) {
    std::fprintf(stderr, "the window was not shown\n");
    return 1;
  }
  if (!preview.LoadPreview(QString::fromStdString(pxbshot::SamplePicture()))) {
    std::fprintf(stderr, "cannot load %s\n", pxbshot::SamplePicture().c_str());
    return 1;
  }
  return pxbshot::Save(preview, argv[1], "preview.png", 200) ? 0 : 1;
}
