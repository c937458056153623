#include "app/preview/Liveview.h"

#include <QOpenGLWidget>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/qor_image.h"

namespace {

std::vector<uint64_t> Solid(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
  return std::vector<uint64_t>(size_t{width} * height, ns_qorlib::qor_MakePixel8(r, g, b));
}

// Two conversion threads publish pictures of their own size and colour as fast as they can while
// the drawing side takes whatever it finds. Every frame taken must be one whole picture: the size
// of one writer with the colour of the same writer in every pixel.
TEST(LiveViewFrames, TwoWritersHandOverWholeFrames) {
  PXBLiveView view;
  PXBLiveViewSink* sink = &view;
  const std::vector<uint64_t> red = Solid(3, 2, 255, 0, 0);
  const std::vector<uint64_t> blue = Solid(50, 40, 0, 0, 255);
  constexpr int kFramesEach = 2000;

  std::atomic<int> finished{0};
  auto writer = [&](const std::vector<uint64_t>& pixels, uint32_t width, uint32_t height) {
    for (int i = 0; i < kFramesEach; ++i) sink->UpdateLiveView(width, height, pixels.data());
    ++finished;
  };
  std::thread first(writer, std::cref(red), 3u, 2u);
  std::thread second(writer, std::cref(blue), 50u, 40u);

  int taken = 0;
  int broken = 0;
  PXBLiveViewFrame::Frame frame;
  auto check = [&] {
    ++taken;
    const bool isRed = frame.width == 3 && frame.height == 2;
    const bool isBlue = frame.width == 50 && frame.height == 40;
    if ((!isRed && !isBlue) || frame.rgb.size() != size_t{frame.width} * frame.height * 3) {
      ++broken;
      return;
    }
    for (size_t i = 0; i < frame.rgb.size(); i += 3) {
      const uint8_t expected[3] = {uint8_t(isRed ? 255 : 0), 0, uint8_t(isRed ? 0 : 255)};
      if (frame.rgb[i] != expected[0] || frame.rgb[i + 1] != expected[1] ||
          frame.rgb[i + 2] != expected[2]) {
        ++broken;
        return;
      }
    }
  };
  while (finished.load() < 2) {
    if (view.Frames().TryTake(&frame)) check();
  }
  first.join();
  second.join();
  if (view.Frames().TryTake(&frame)) check();  // the last one, unless the loop took it already
  EXPECT_EQ(broken, 0) << "of " << taken << " frames taken";
  EXPECT_GT(taken, 0);

  // Once taken, a frame is gone until the next one arrives.
  EXPECT_FALSE(view.Frames().TryTake(&frame));
  sink->UpdateLiveView(3, 2, red.data());
  ASSERT_TRUE(view.Frames().TryTake(&frame));
  EXPECT_EQ(frame.width, 3u);
  EXPECT_FALSE(view.Frames().TryTake(&frame));
}

struct PublishCase {
  const char* label;
  uint32_t width, height;
  uint32_t frameWidth, frameHeight;  // 0 x 0: dropped
  uint32_t step;                     // which source pixels the frame keeps
};

const PublishCase kPublishCases[] = {
    {"small", 3, 2, 3, 2, 1},
    {"largest unscaled", 2048, 4, 2048, 4, 1},
    // Wider than a texture may be: every second pixel, rounding up.
    {"just too wide", 2049, 5, 1025, 3, 2},
    {"very tall", 3, 7000, 1, 1750, 4},
    {"empty", 0, 5, 0, 0, 1},
};

// Pixels carry their coordinates in red and green (their high bytes), so the test sees which
// source pixel each frame pixel came from.
TEST(LiveViewFrames, PublishedFramesFitATextureAndKeepTheHighBytes) {
  for (const PublishCase& c : kPublishCases) {
    SCOPED_TRACE(c.label);
    PXBLiveView view;
    std::vector<uint64_t> pixels(size_t{c.width} * c.height);
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        pixels[size_t{y} * c.width + x] = ns_qorlib::qor_MakePixel(
            static_cast<uint16_t>((x % 256) << 8 | 0xff), static_cast<uint16_t>((y % 256) << 8),
            0x7f80, 0xffff);
      }
    }
    view.UpdateLiveView(c.width, c.height, pixels.empty() ? nullptr : pixels.data());
    PXBLiveViewFrame::Frame frame;
    if (c.frameWidth == 0) {
      EXPECT_FALSE(view.Frames().TryTake(&frame));
      continue;
    }
    ASSERT_TRUE(view.Frames().TryTake(&frame));
    ASSERT_EQ(frame.width, c.frameWidth);
    ASSERT_EQ(frame.height, c.frameHeight);
    ASSERT_EQ(frame.rgb.size(), size_t{c.frameWidth} * c.frameHeight * 3);
    for (uint32_t y = 0; y < frame.height; y += std::max(1u, frame.height / 5)) {
      for (uint32_t x = 0; x < frame.width; x += std::max(1u, frame.width / 5)) {
        const uint8_t* rgb = &frame.rgb[(size_t{y} * frame.width + x) * 3];
        ASSERT_EQ(rgb[0], (x * c.step) % 256) << x << ", " << y;
        ASSERT_EQ(rgb[1], (y * c.step) % 256) << x << ", " << y;
        ASSERT_EQ(rgb[2], 0x7f);
      }
    }
  }
}

// A headless session cannot make an OpenGL context: the live view says so, stays disabled, makes
// no OpenGL widget, and the run's calls still work.
TEST(LiveViewWithoutOpenGL, StaysDisabledAndTakesFrames) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* view = new PXBLiveView(&page);
  layout->addWidget(view);
  page.resize(400, 300);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

  EXPECT_FALSE(view->Start());
  EXPECT_FALSE(view->Enabled());
  EXPECT_EQ(view->findChild<QOpenGLWidget*>(), nullptr);

  const std::vector<uint64_t> pixels = Solid(8, 8, 1, 2, 3);
  PXBLiveViewSink* sink = view;
  sink->UpdateLiveView(8, 8, pixels.data());
  view->SetPaused(true);
  QTest::qWait(100);
  view->SetPaused(false);
  view->Stop();
  EXPECT_FALSE(view->Enabled());

  // A second run tries again and is just as harmless.
  EXPECT_FALSE(view->Start());
  view->Stop();
  PXBLiveViewFrame::Frame frame;
  EXPECT_TRUE(view->Frames().TryTake(&frame));
  EXPECT_EQ(frame.width, 8u);
}

}  // namespace
