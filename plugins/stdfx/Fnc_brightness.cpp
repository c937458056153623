#include "plugins/stdfx/fx_common.h"
#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

using ns_qorlib::qor_Image;

constexpr char kSection[] = "Process - Brightness";

// Offset and factor in 16-bit units. Both products are taken in double and then held as floats,
// so that the neutral Picture 1/65535 gives a factor of exactly 1.
struct Adjustment {
  float offset;
  float factor;
};

Adjustment ReadAdjustment(const char* optionFile) {
  pxb::IniDocument options = ReadOptionFile(optionFile);
  double blackLevel = options.ReadFloat(kSection, "Black Level", 0.0);
  double picture = options.ReadFloat(kSection, "Picture", 1.0 / 65535.0);
  return {static_cast<float>(blackLevel * 65535.0), static_cast<float>(picture * 65535.0)};
}

// (offset + c) x factor in single precision, clipped to 0..65535 and truncated; NaN gives 0.
inline uint64_t AdjustChannel(uint64_t c, float offset, float factor) {
  float t = offset + static_cast<float>(c);
  float v = factor * t;
  if (v > 65535.0f) return 65535;
  return v >= 0.0f ? static_cast<uint64_t>(static_cast<uint32_t>(v)) : 0;
}

void AdjustPixels(const uint64_t* in, uint64_t* out, size_t count, Adjustment a) {
  for (size_t i = 0; i < count; ++i) {
    uint64_t p = in[i];
    uint64_t r = AdjustChannel(static_cast<uint16_t>(p >> 48), a.offset, a.factor);
    uint64_t g = AdjustChannel(static_cast<uint16_t>(p >> 32), a.offset, a.factor);
    uint64_t b = AdjustChannel(static_cast<uint16_t>(p >> 16), a.offset, a.factor);
    out[i] = (r << 48) | (g << 32) | (b << 16);
  }
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  ProcessCall call = ProcessArguments(values);
  if (!UsableImages(call.destination, call.source)) return kResultUnusableImages;
  Adjustment adjustment = ReadAdjustment(call.optionFile);
  const qor_Image& source = *call.source;
  qor_Image& destination = *call.destination;
  if (!destination.SetSize(source.Height(), source.Width())) return kResultOutOfMemory;
  if (destination.Height() != 0) {
    AdjustPixels(source.Row(0), destination.Row(0), size_t{source.Height()} * source.Width(),
                 adjustment);
  }
  return 0;
}

constexpr pxb::plugin::ParameterDeclaration kParameters[] =
    STDFX_PROCESS_PARAMETERS("Configuration file");

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_BrightnessDeclaration = {
    "Process - Brightness",
    "Brightness Contrast",
    "Adjusts the brightness/contrast of an image",
    pxb::plugin::kProcessCall,
    4,
    false,
    kParameters,
    4,
    nullptr};

int32_t PXB_STDCALL Fnc_Brightness(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_BrightnessDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
