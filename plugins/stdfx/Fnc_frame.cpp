#include <algorithm>

#include "plugins/stdfx/fx_common.h"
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

FrameOptions ReadFrameOptions(const char* optionFile) {
  pxb::IniDocument options = ReadOptionFile(optionFile);
  auto channel = [&](const char* key) {
    return static_cast<uint16_t>(options.ReadInteger(kSection, key, 0));
  };
  uint16_t red = channel("Frame Red");
  uint16_t green = channel("Frame Green");
  uint16_t blue = channel("Frame Blue");
  uint16_t alpha = LowBitsOfScaledFraction(options.ReadFloat(kSection, "Frame Alpha", 0.0));
  return {ns_qorlib::qor_MakePixel(red, green, blue, alpha),
          options.ReadInteger(kSection, "Frame Width", 10),
          options.ReadInteger(kSection, "Frame Height", 10),
          options.ReadInteger(kSection, "Frame Mode", kOverimpose)};
}

// A band wider than half the side covers half of it, rounded up. Compared unsigned, so a
// negative band is limited too.
uint32_t LimitBand(int32_t band, uint32_t side) {
  auto b = static_cast<uint32_t>(band);
  return b > side / 2 ? (side + 1) / 2 : b;
}

int32_t AddFrame(const qor_Image& source, qor_Image& destination, uint64_t color, uint32_t cw,
                 uint32_t ch) {
  const uint32_t h = source.Height(), w = source.Width();
  if (!SizeForOverwrite(destination, h + 2 * ch, w + 2 * cw)) return kResultOutOfMemory;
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

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  ProcessCall call = ProcessArguments(values);
  if (!UsableImages(call.destination, call.source)) return kResultUnusableImages;
  const qor_Image& source = *call.source;
  qor_Image& destination = *call.destination;
  FrameOptions options = ReadFrameOptions(call.optionFile);
  if (!AdoptDetailsOf(destination, source)) return kResultOutOfMemory;
  uint32_t cw = LimitBand(options.width, source.Width());
  uint32_t ch = LimitBand(options.height, source.Height());
  if (options.width == 0 && options.height == 0) {
    return CopyPixels(destination, source) ? 0 : kResultOutOfMemory;
  }
  switch (options.mode) {
    case kAdd:
      return AddFrame(source, destination, options.color, cw, ch);
    case kOverimpose:
      return OverimposeFrame(source, destination, options.color, cw, ch);
    default:
      return CopyPixels(destination, source) ? kResultUnknownMode : kResultOutOfMemory;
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
