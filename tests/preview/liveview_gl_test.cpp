// The live view's drawing, where an OpenGL context can be made (run under a display server, for
// example with xvfb-run); skipped elsewhere.
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "app/preview/Liveview.h"
#include "app/preview/liveviewcanvas.h"
#include "core/qor_image.h"

namespace {

// Pixels of the page where one channel clearly leads the other two.
int CountDominant(const QImage& picture, int (*channel)(QRgb)) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      QRgb p = picture.pixel(x, y);
      int lead = channel(p);
      if (lead > 120 && lead > qRed(p) + qGreen(p) + qBlue(p) - lead) ++count;
    }
  }
  return count;
}

bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 100; ++i) {
    if (condition()) return true;
    QTest::qWait(50);
  }
  return condition();
}

TEST(LiveViewWithOpenGL, ShowsTheNewestFrameAndHoldsStillWhilePaused) {
  if (!PXBLiveViewCanvas::ContextAvailable()) GTEST_SKIP() << "no OpenGL context here";
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* view = new PXBLiveView(&page);
  layout->addWidget(view);
  page.resize(320, 240);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

  view->SetPaused(true);  // the disk faces the viewer at angle 0
  ASSERT_TRUE(view->Start());
  EXPECT_TRUE(view->Enabled());
  const std::vector<uint64_t> red(64 * 64, ns_qorlib::qor_MakePixel8(255, 0, 0));
  view->UpdateLiveView(64, 64, red.data());
  EXPECT_TRUE(WaitFor([&] { return CountDominant(page.grab().toImage(), &qRed) > 2000; }));

  const std::vector<uint64_t> blue(32 * 16, ns_qorlib::qor_MakePixel8(0, 0, 255));
  view->UpdateLiveView(32, 16, blue.data());
  EXPECT_TRUE(WaitFor([&] {
    QImage shot = page.grab().toImage();
    return CountDominant(shot, &qBlue) > 2000 && CountDominant(shot, &qRed) == 0;
  })) << "a paused view still shows the newest frame";
  EXPECT_EQ(view->Angle(), 0.0f);

  view->SetPaused(false);
  EXPECT_TRUE(WaitFor([&] { return view->Angle() > 0.0f; }));
  view->Stop();
  EXPECT_FALSE(view->Enabled());
}

}  // namespace
