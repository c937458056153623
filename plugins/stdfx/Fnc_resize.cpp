#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "plugins/options/resize_options.h"
#include "plugins/stdfx/fx_common.h"
#include "plugins/stdfx/fx_resize.h"
#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {

namespace resize {

std::vector<Sample> SampleAxis(uint32_t source, uint32_t destination) {
  std::vector<Sample> samples(destination);
  for (uint32_t d = 0; d < destination; ++d) {
    // 64-bit products: sides beyond 65535 stay exact instead of wrapping.
    auto lo = static_cast<uint32_t>(uint64_t{d} * source / destination);
    auto hi = static_cast<uint32_t>(uint64_t{d + 1} * source / destination);
    if (hi > 0) --hi;
    if (hi <= lo) hi = lo < source - 1 ? lo + 1 : lo;
    auto at = static_cast<float>(static_cast<double>(d) * source / destination);
    samples[d] = {lo, hi, at};
  }
  return samples;
}

}  // namespace resize

namespace {

using ns_qorlib::qor_Image;
using ns_qorlib::qor_Image64bitRGB;

struct Algorithms {
  int32_t enlarge;
  int32_t shrink;
};

// Either number outside its list is refused before any pixel is written.
bool ReadAlgorithms(const char* optionFile, Algorithms* algorithms, std::string* reason) {
  pxb::options::ResizeOptions options;
  *reason = options.Read(ReadOptionFile(optionFile));
  *algorithms = {options.enlargeAlgorithm, options.shrinkAlgorithm};
  return reason->empty();
}

// A pass that widens one side and narrows the other goes through an intermediate image. Enlarging
// first keeps the most detail, but its intermediate has the larger of each side: 1 x 5,000,000
// from a 640 x 480 picture would need 5,000,000 x 640 pixels, far beyond the pixel limit, for a
// result of 5 million. When that intermediate is more than a few times the larger of source and
// result, the narrow side is shrunk first and the intermediate stays below the source.
constexpr uint64_t kMaxIntermediateRatio = 4;

int32_t ResizeThrough(const qor_Image& source, qor_Image& destination,
                      const Algorithms& algorithms) {
  const uint64_t sh = source.Height(), sw = source.Width();
  const uint64_t dh = destination.Height(), dw = destination.Width();
  // Exactly one side grows; the intermediate takes the larger of each.
  const uint64_t bigRows = std::max(sh, dh), bigColumns = std::max(sw, dw);
  const uint64_t larger = std::max(sh * sw, dh * dw);  // both below 2^64: 32-bit factors
  qor_Image64bitRGB intermediate;
  if (bigRows * bigColumns <= kMaxIntermediateRatio * larger) {
    if (!intermediate.SetSize(static_cast<uint32_t>(bigRows), static_cast<uint32_t>(bigColumns))) {
      return kResultOutOfMemory;
    }
    int32_t result = resize::Enlarge(source, intermediate, algorithms.enlarge);
    if (result != 0) return result;
    return resize::Shrink(intermediate, destination, algorithms.shrink);
  }
  const uint64_t smallRows = std::min(sh, dh), smallColumns = std::min(sw, dw);
  if (!intermediate.SetSize(static_cast<uint32_t>(smallRows),
                            static_cast<uint32_t>(smallColumns))) {
    return kResultOutOfMemory;
  }
  int32_t result = resize::Shrink(source, intermediate, algorithms.shrink);
  if (result != 0) return result;
  return resize::Enlarge(intermediate, destination, algorithms.enlarge);
}

int32_t ResizeImage(const qor_Image& source, qor_Image& destination, const Algorithms& algorithms) {
  uint32_t sh = source.Height(), sw = source.Width();
  uint32_t dh = destination.Height(), dw = destination.Width();
  if (dh == 0 || dw == 0 || sh == 0 || sw == 0) {
    return Failed(&destination, resize::kResultRefused,
                  "cannot resize " + std::to_string(sw) + " x " + std::to_string(sh) + " to " +
                      std::to_string(dw) + " x " + std::to_string(dh) + ": a side is 0");
  }
  if (dh == sh && dw == sw) {
    std::memcpy(destination.Pixels(), source.Pixels(), size_t{sh} * sw * sizeof(uint64_t));
    return 0;
  }
  if (dw >= sw && dh >= sh) return resize::Enlarge(source, destination, algorithms.enlarge);
  if (dw <= sw && dh <= sh) return resize::Shrink(source, destination, algorithms.shrink);
  return ResizeThrough(source, destination, algorithms);
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  ProcessCall call = ProcessArguments(values);
  if (!UsableImages(call.destination, call.source)) {
    return WithReason(call.destination, kResultUnusableImages);
  }
  try {
    Algorithms algorithms{};
    std::string reason;
    if (!ReadAlgorithms(call.optionFile, &algorithms, &reason)) {
      return Failed(call.destination, resize::kResultRefused, reason);
    }
    return WithReason(call.destination, ResizeImage(*call.source, *call.destination, algorithms));
  } catch (const std::bad_alloc&) {
    return WithReason(call.destination, kResultOutOfMemory);
  }
}

constexpr pxb::plugin::ParameterDeclaration kParameters[] =
    STDFX_PROCESS_PARAMETERS("Option file for the resize operation");

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_ResizeDeclaration = {"Process - Resize",
                                                                "Resize",
                                                                "Resizes an image",
                                                                pxb::plugin::kProcessCall,
                                                                4,
                                                                false,
                                                                kParameters,
                                                                4,
                                                                nullptr};

int32_t PXB_STDCALL Fnc_Resize(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_ResizeDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
