// The one piece of live-view data shared with the conversion threads: the newest loaded picture,
// as RGB bytes, waiting to become the texture of the disk.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class PXBLiveViewFrame {
 public:
  struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3 bytes, rows top to bottom
  };

  // A texture larger than this on either side may not upload at all; bigger pictures are
  // subsampled by a whole factor to fit.
  static constexpr uint32_t kMaxSide = 2048;

  // From a conversion thread: converts the pixels (64-bit pixels of 16-bit channels, the high byte
  // of each kept) and replaces any frame not yet taken, waiting for the lock to do so. An empty
  // picture, or one whose buffer cannot be allocated, is dropped.
  void Publish(uint32_t width, uint32_t height, const uint64_t* pixels);

  // From the drawing side: never waits. False when a writer holds the lock or no new frame is
  // pending; otherwise the pending frame moves into *frame.
  bool TryTake(Frame* frame);

 private:
  std::mutex lock_;
  Frame pending_;
  bool hasPending_ = false;
};
