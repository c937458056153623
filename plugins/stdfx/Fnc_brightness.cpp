#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <string>

#include "plugins/options/brightness_options.h"
#include "plugins/stdfx/fx_common.h"
#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

using ns_qorlib::qor_Image;

// Offset and factor in 16-bit units. Both products are taken in double and then held as floats,
// so that the neutral Picture 1/65535 gives a factor of exactly 1.
struct Adjustment {
  float offset;
  float factor;
};

// Black Level is an offset in full-scale units and Picture the factor over 65535. NaN or an
// infinity would turn every pixel black or white; like values outside their ranges, they are
// refused.
bool ReadAdjustment(const char* optionFile, Adjustment* adjustment, std::string* reason) {
  pxb::options::BrightnessOptions options;
  *reason = options.Read(ReadOptionFile(optionFile));
  *adjustment = {static_cast<float>(options.blackLevel * 65535.0),
                 static_cast<float>(options.picture * 65535.0)};
  return reason->empty();
}

// (offset + c) x factor in single precision, clipped to 0..65535 and truncated; NaN gives 0.
inline uint64_t AdjustChannel(uint64_t c, float offset, float factor) {
  float t = offset + static_cast<float>(c);
  float v = factor * t;
  if (v > 65535.0f) return 65535;
  return v >= 0.0f ? static_cast<uint64_t>(static_cast<uint32_t>(v)) : 0;
}

uint64_t AdjustPixel(uint64_t p, const Adjustment& a) {
  uint64_t r = AdjustChannel(static_cast<uint16_t>(p >> 48), a.offset, a.factor);
  uint64_t g = AdjustChannel(static_cast<uint16_t>(p >> 32), a.offset, a.factor);
  uint64_t b = AdjustChannel(static_cast<uint16_t>(p >> 16), a.offset, a.factor);
  return (r << 48) | (g << 32) | (b << 16);
}

#if defined(__SSE2__)
// Two pixels at a time, all four channels in float lanes. The lanes see the same single-precision
// additions, products and truncation as AdjustChannel, so the results are identical.
size_t AdjustPairs(const uint64_t* in, uint64_t* out, size_t count, const Adjustment& a) {
  const __m128 offset = _mm_set1_ps(a.offset);
  const __m128 factor = _mm_set1_ps(a.factor);
  const __m128 top = _mm_set1_ps(65535.0f);
  const __m128 zero = _mm_setzero_ps();
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i unbias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  const __m128i colors = _mm_set_epi16(-1, -1, -1, 0, -1, -1, -1, 0);  // the fourth channel is 0
  auto adjust = [&](__m128i channels) {
    __m128 v = _mm_mul_ps(factor, _mm_add_ps(offset, _mm_cvtepi32_ps(channels)));
    v = _mm_and_ps(v, _mm_cmpge_ps(v, zero));  // below 0 and NaN give 0
    v = _mm_min_ps(v, top);
    return _mm_sub_epi32(_mm_cvttps_epi32(v), bias);  // into the signed range of the packing
  };
  size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i first = adjust(_mm_unpacklo_epi16(pixels, _mm_setzero_si128()));
    __m128i second = adjust(_mm_unpackhi_epi16(pixels, _mm_setzero_si128()));
    __m128i packed = _mm_xor_si128(_mm_packs_epi32(first, second), unbias);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(packed, colors));
  }
  return i;
}
#else
size_t AdjustPairs(const uint64_t*, uint64_t*, size_t, const Adjustment&) { return 0; }
#endif

void AdjustPixels(const uint64_t* in, uint64_t* out, size_t count, const Adjustment& a) {
  for (size_t i = AdjustPairs(in, out, count, a); i < count; ++i) out[i] = AdjustPixel(in[i], a);
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  ProcessCall call = ProcessArguments(values);
  if (!UsableImages(call.destination, call.source)) {
    return WithReason(call.destination, kResultUnusableImages);
  }
  Adjustment adjustment{};
  std::string reason;
  if (!ReadAdjustment(call.optionFile, &adjustment, &reason)) {
    return Failed(call.destination, kResultBadOption, reason);
  }
  const qor_Image& source = *call.source;
  qor_Image& destination = *call.destination;
  if (!SizeForOverwrite(destination, source.Height(), source.Width())) {
    return WithReason(&destination, kResultOutOfMemory);
  }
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
