// Saves pictures of the live view while a run goes on: the sample picture on the disk, facing the
// viewer (paused) and swung to one side. Usage: pxb_screenshot_liveview <output folder>
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>
#include <string>

#include "app/preview/Liveview.h"
#include "core/qor_image.h"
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
  ns_qorlib::qor_Image64bitRGB picture;
  if (registry.LoadImageFile(pxbshot::SamplePicture().c_str(), &picture, "") != 0) {
    std::fprintf(stderr, "cannot load %s\n", pxbshot::SamplePicture().c_str());
    return 1;
  }

  QWidget page;
  page.setWindowTitle("Live view");
  auto* layout = new QVBoxLayout(&page);
  auto* view = new PXBLiveView(&page);
  layout->addWidget(view);
  page.resize(520, 300);
  page.show();
  if (!QTest::qWaitForWindowExposed(&page)) {
    std::fprintf(stderr, "the window was not shown\n");
    return 1;
  }

  view->SetPaused(true);
  if (!view->Start()) {
    std::fprintf(stderr, "no OpenGL context: the live view stays off\n");
    return 1;
  }
  view->UpdateLiveView(picture.Width(), picture.Height(), picture.Row(0));
  bool ok = pxbshot::Save(page, argv[1], "liveview-paused.png", 300);
  view->SetPaused(false);
  ok = ok && pxbshot::Save(page, argv[1], "liveview-turning.png", 700);
  view->Stop();
  return ok ? 0 : 1;
}
