#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "plugins/options/frame_options.h"
#include "plugins/stdfx/fx_common.h"
#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

using ns_qorlib::qor_Image;

using pxb::options::FrameOptions;

constexpr int32_t kResultUnknownMode = -1;

struct Frame {
  uint64_t color;  // the frame pixel; its fourth channel is the opacity used over the picture
  int32_t width;   // of the left and right bands, as read
  int32_t height;  // of the top and bottom bands, as read
  int32_t mode;
};

// Channels and opacity are clamped (they used to keep their low 16 bits, so 65537 gave a black
// frame); bands beyond their range and an unknown mode are refused.
bool ReadFrame(const char* optionFile, Frame* frame, std::string* reason) {
  FrameOptions options;
  *reason = options.Read(ReadOptionFile(optionFile));
  *frame = {ns_qorlib::qor_MakePixel(
                static_cast<uint16_t>(options.red), static_cast<uint16_t>(options.green),
                static_cast<uint16_t>(options.blue), ClampedOpacity(options.alpha)),
            options.width, options.height, options.mode};
  return reason->empty();
}

// A band wider than half the side covers half of it, rounded up.
uint32_t LimitBand(int32_t band, uint32_t side) {
  auto b = static_cast<uint32_t>(band);
  return b > side / 2 ? (side + 1) / 2 : b;
}

int32_t AddFrame(const qor_Image& source, qor_Image& destination, uint64_t color, uint32_t cw,
                 uint32_t ch) {
  const uint32_t h = source.Height(), w = source.Width();
  // Bands are at most half a side, but the sum is still checked before it becomes a size.
  const uint64_t rows = uint64_t{h} + 2 * uint64_t{ch}, columns = uint64_t{w} + 2 * uint64_t{cw};
  if (rows > UINT32_MAX || columns > UINT32_MAX) {
    return Failed(&destination, kResultOutOfMemory,
                  "a framed picture of " + std::to_string(columns) + " x " + std::to_string(rows) +
                      " is beyond the pixel limit");
  }
  if (!SizeForOverwrite(destination, static_cast<uint32_t>(rows), static_cast<uint32_t>(columns))) {
    return Failed(&destination, kResultOutOfMemory,
                  "a framed picture of " + std::to_string(columns) + " x " + std::to_string(rows) +
                      " is beyond the pixel limit or memory ran out");
  }
  const uint32_t width = destination.Width();
  for (uint32_t r = 0; r < destination.Height(); ++r) {
    uint64_t* out = destination.Row(r);
    if (r < ch || r >= ch + h) {
      std::fill(out, out + width, color);
      continue;
    }
    std::fill(out, out + cw, color);
    std::copy(source.Row(r - ch), source.Row(r - ch) + w, out + cw);
    std::fill(out + cw + w, out + width, color);
  }
  return 0;
}

void Blend(uint64_t* pixel, uint64_t* end, uint64_t color) {
  for (; pixel < end; ++pixel) *pixel = Composite(*pixel, color);
}

// Blends the bands over a copy of the source; where two bands meet or overlap, every pixel is
// still blended once.
int32_t OverimposeFrame(const qor_Image& source, qor_Image& destination, uint64_t color,
                        uint32_t cw, uint32_t ch) {
  if (!CopyPixels(destination, source)) return kResultOutOfMemory;
  const uint32_t h = destination.Height(), w = destination.Width();
  for (uint32_t r = 0; r < h; ++r) {
    uint64_t* row = destination.Row(r);
    if (r < ch || r >= h - ch) {
      Blend(row, row + w, color);
      continue;
    }
    Blend(row, row + cw, color);
    Blend(row + std::max(cw, w - cw), row + w, color);
  }
  return 0;
}

int32_t FrameImage(const qor_Image& source, qor_Image& destination, const Frame& frame) {
  if (!AdoptDetailsOf(destination, source)) return kResultOutOfMemory;
  uint32_t cw = LimitBand(frame.width, source.Width());
  uint32_t ch = LimitBand(frame.height, source.Height());
  if (frame.width == 0 && frame.height == 0) {
    return CopyPixels(destination, source) ? 0 : kResultOutOfMemory;
  }
  if (frame.mode == FrameOptions::kAroundPicture) {
    return AddFrame(source, destination, frame.color, cw, ch);
  }
  return OverimposeFrame(source, destination, frame.color, cw, ch);
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  ProcessCall call = ProcessArguments(values);
  if (!UsableImages(call.destination, call.source)) {
    return WithReason(call.destination, kResultUnusableImages);
  }
  Frame frame{};
  std::string reason;
  if (!ReadFrame(call.optionFile, &frame, &reason)) {
    // An unknown mode keeps its old result code.
    bool mode = reason.rfind(FrameOptions::kMode.name, 0) == 0;
    return Failed(call.destination, mode ? kResultUnknownMode : kResultBadOption, reason);
  }
  try {
    return WithReason(call.destination, FrameImage(*call.source, *call.destination, frame));
  } catch (const std::bad_alloc&) {
    return WithReason(call.destination, kResultOutOfMemory);
  }
}

constexpr pxb::plugin::ParameterDeclaration kParameters[] =
    STDFX_PROCESS_PARAMETERS("Configuration file");

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_FrameDeclaration = {"Process - Frame",
                                                               "Frame Image",
                                                               "Adds a colored frame to the image",
                                                               pxb::plugin::kProcessCall,
                                                               4,
                                                               false,
                                                               kParameters,
                                                               4,
                                                               nullptr};

int32_t PXB_STDCALL Fnc_Frame(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_FrameDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
