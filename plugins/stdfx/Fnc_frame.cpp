#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "plugins/stdfx/fx_common.h"
#include "plugins/stdfx/option_reader.h"
#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

using ns_qorlib::qor_Image;

constexpr char kSection[] = "Process - Frame";
constexpr int32_t kResultUnknownMode = -1;

enum FrameMode : int32_t { kOverimpose = 0, kAdd = 1 };

struct FrameOptions {
  uint64_t color;  // the frame pixel; its fourth channel is the opacity used by kOverimpose
  int32_t width;   // of the left and right bands, as read
  int32_t height;  // of the top and bottom bands, as read
  int32_t mode;
};

// A band is at most this wide: no picture needs a wider frame, and a band of a billion pixels
// is a typing error, not a frame.
constexpr int32_t kMaxBand = 65535;

// Channels and opacity are clamped, as a value past either end plainly means that end (they used
// to keep their low 16 bits, so 65537 gave a black frame). Bands must lie in 0..kMaxBand and the
// mode be 0 or 1; those are refused otherwise.
bool ReadFrameOptions(const char* optionFile, FrameOptions* frame, std::string* reason) {
  pxb::IniDocument document = ReadOptionFile(optionFile);
  pxb::options::OptionReader options(document, kSection);
  using pxb::options::OutOfRange;
  auto channel = [&](const char* key) {
    return static_cast<uint16_t>(options.Integer(key, 0, 0, 65535, OutOfRange::kClamp));
  };
  uint16_t red = channel("Frame Red");
  uint16_t green = channel("Frame Green");
  uint16_t blue = channel("Frame Blue");
  uint16_t alpha = ClampedOpacity(options.Float("Frame Alpha", 0.0, 0.0, 1.0, OutOfRange::kClamp));
  *frame = {ns_qorlib::qor_MakePixel(red, green, blue, alpha),
            options.Integer("Frame Width", 10, 0, kMaxBand, OutOfRange::kRefuse),
            options.Integer("Frame Height", 10, 0, kMaxBand, OutOfRange::kRefuse),
            options.Choice("Frame Mode", kOverimpose, {kOverimpose, kAdd},
                           "0 (over the picture), 1 (around it)")};
  *reason = options.Reason();
  return !options.Refused();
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

int32_t FrameImage(const qor_Image& source, qor_Image& destination, const FrameOptions& options) {
  if (!AdoptDetailsOf(destination, source)) return kResultOutOfMemory;
  uint32_t cw = LimitBand(options.width, source.Width());
  uint32_t ch = LimitBand(options.height, source.Height());
  if (options.width == 0 && options.height == 0) {
    return CopyPixels(destination, source) ? 0 : kResultOutOfMemory;
  }
  if (options.mode == kAdd) return AddFrame(source, destination, options.color, cw, ch);
  return OverimposeFrame(source, destination, options.color, cw, ch);
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  ProcessCall call = ProcessArguments(values);
  if (!UsableImages(call.destination, call.source)) {
    return WithReason(call.destination, kResultUnusableImages);
  }
  FrameOptions options{};
  std::string reason;
  if (!ReadFrameOptions(call.optionFile, &options, &reason)) {
    // An unknown mode keeps its old result code.
    bool mode = reason.rfind("Frame Mode", 0) == 0;
    return Failed(call.destination, mode ? kResultUnknownMode : kResultBadOption, reason);
  }
  try {
    return WithReason(call.destination, FrameImage(*call.source, *call.destination, options));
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
