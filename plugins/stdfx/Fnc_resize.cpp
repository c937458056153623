#include <cstring>
#include <new>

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

constexpr char kSection[] = "Process - Resize";

struct Algorithms {
  int32_t enlarge;
  int32_t shrink;
};

Algorithms ReadAlgorithms(const char* optionFile) {
  pxb::IniDocument options = ReadOptionFile(optionFile);
  // Kept whole rather than packed into 16 bits each, so that 65536 is refused like 5 instead of
  // wrapping to algorithm 0.
  return {options.ReadInteger(kSection, "Enlarge Algorithm", 1),
          options.ReadInteger(kSection, "Shrink Algorithm", 2)};
}

// First widen (or heighten) the source into an intermediate image, then shrink the other side.
int32_t ResizeThrough(const qor_Image& source, qor_Image& destination, uint32_t rows,
                      uint32_t columns, const Algorithms& algorithms) {
  qor_Image64bitRGB intermediate;
  if (!intermediate.SetSize(rows, columns)) return kResultOutOfMemory;
  int32_t result = resize::Enlarge(source, intermediate, algorithms.enlarge);
  if (result != 0) return result;
  return resize::Shrink(intermediate, destination, algorithms.shrink);
}

int32_t ResizeImage(const qor_Image& source, qor_Image& destination, const Algorithms& algorithms) {
  uint32_t sh = source.Height(), sw = source.Width();
  uint32_t dh = destination.Height(), dw = destination.Width();
  if (dh == 0 || dw == 0 || sh == 0 || sw == 0) return resize::kResultRefused;
  if (dh == sh && dw == sw) {
    std::memcpy(destination.Pixels(), source.Pixels(), size_t{sh} * sw * sizeof(uint64_t));
    return 0;
  }
  if (dw >= sw) {
    if (dh >= sh) return resize::Enlarge(source, destination, algorithms.enlarge);
    return ResizeThrough(source, destination, sh, dw, algorithms);
  }
  if (dh <= sh) return resize::Shrink(source, destination, algorithms.shrink);
  return ResizeThrough(source, destination, dh, sw, algorithms);
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  ProcessCall call = ProcessArguments(values);
  if (!UsableImages(call.destination, call.source)) return kResultUnusableImages;
  try {
    return ResizeImage(*call.source, *call.destination, ReadAlgorithms(call.optionFile));
  } catch (const std::bad_alloc&) {
    return kResultOutOfMemory;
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
