/*
 * Converts loaded pictures into RGB byte frames on the conversion threads and passes the newest
 * one to the drawing side through a single slot guarded by a mutex. Publish overwrites any frame
 * not yet taken, so a slow reader only sees the latest picture. TryTake swaps that frame out
 * without ever blocking.
 */
#include "app/preview/liveviewframe.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/qor_image.h"

void PXBLiveViewFrame::Publish(uint32_t width, uint32_t height, const uint64_t* pixels) {
  if (width == 0 || height == 0 || pixels == nullptr) return;
  // step is the smallest whole factor that brings the longer side to at most kMaxSide. For 5000 x
  // 3000 it is (5000 + 2047) / 2048 = 3, which gives a 1667 x 1000 frame that takes every third
  // pixel of every third row.
  const uint32_t step = (std::max(width, height) + kMaxSide - 1) / kMaxSide;
  Frame frame;
  frame.width = (width + step - 1) / step;
  frame.height = (height + step - 1) / step;
  // The conversion happens before the lock is taken, so the drawing side rarely finds it held.
  try {
    frame.rgb.resize(size_t{frame.width} * frame.height * 3);
  } catch (const std::bad_alloc&) {
    return;
  }
  uint8_t* out = frame.rgb.data();
  for (uint32_t y = 0; y < frame.height; ++y) {
    const uint64_t* row = pixels + uint64_t{y} * step * width;
    for (uint32_t x = 0; x < frame.width; ++x) {
      const uint64_t pixel = row[uint64_t{x} * step];
      *out++ = static_cast<uint8_t>(ns_qorlib::qor_PixelRed(pixel) >> 8);
      *out++ = static_cast<uint8_t>(ns_qorlib::qor_PixelGreen(pixel) >> 8);
      *out++ = static_cast<uint8_t>(ns_qorlib::qor_PixelBlue(pixel) >> 8);
    }
  }
  std::lock_guard<std::mutex> hold(lock_);
  pending_ = std::move(frame);
  hasPending_ = true;
}

bool PXBLiveViewFrame::TryTake(Frame* frame) {
  std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
  if (!hold.owns_lock() || !hasPending_) return false;
  std::swap(*frame, pending_);
  hasPending_ = false;
  return true;
}
