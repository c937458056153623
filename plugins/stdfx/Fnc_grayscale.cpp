/*
 * Turns a picture gray by one of eight rules chosen in the option file. Run checks the images,
 * ReadRule folds Algorithm and Channel into one rule number from 0 to 7, the destination is sized
 * like the source, and Convert walks every pixel as one run from row 0. Each output pixel carries
 * the same gray in its three color channels and 0 in the fourth. A refused key or a rule outside
 * 0..7 ends the call with kResultUnknownRule.
 */
#include <string>

#include "plugins/options/grayscale_options.h"
#include "plugins/stdfx/fx_common.h"
#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

using ns_qorlib::qor_Image;

// Returned for any refused key, not only for an unknown algorithm.
constexpr int32_t kResultUnknownRule = 1;

// Rule numbers: the Algorithm, where Algorithm 5 ("RGB Channel") becomes 5 + Channel.
enum GrayRule : int32_t {
  kLuminance = 0,
  kAverage = 1,
  kMinimum = 2,
  kMaximum = 3,
  kSrgb = 4,
  kRedChannel = 5,
  kGreenChannel = 6,
  kBlueChannel = 7,
};
// Ties the rule numbers to the option constants, so Algorithm 5 with Channel 0 is the red rule.
static_assert(kRedChannel == pxb::options::GrayscaleOptions::kOneChannel);
static_assert(kMinimum == pxb::options::GrayscaleOptions::kMinimum &&
              kMaximum == pxb::options::GrayscaleOptions::kMaximum);

// The rule number, or -1 with the reason when a key is outside its range. The channel rules are
// reached through Algorithm 5 only, so Algorithm 6 or 7 is refused; a channel below 0 used to
// count down into the other rules (-1 gave sRGB gray).
int32_t ReadRule(const char* optionFile, std::string* reason) {
  pxb::options::GrayscaleOptions options;
  *reason = options.Read(ReadOptionFile(optionFile));
  if (!reason->empty()) return -1;
  // Example: Algorithm 5 with Channel 2 gives 5 + 2 = 7, the blue rule; Algorithm 3 stays 3, the
  // maximum.
  return options.algorithm == kRedChannel ? kRedChannel + options.channel : options.algorithm;
}

// A gray pixel from V (unsigned 32-bit arithmetic, low 16 bits), fourth channel 0.
inline uint64_t Gray(uint32_t v) {
  // The weights of the weighted rules sum to 100 and the other rules return a channel or less, so
  // every value is at most 65535 and the mask drops nothing.
  uint64_t g = v & 0xFFFF;
  return (g << 48) | (g << 32) | (g << 16);
}

// One loop per rule keeps the per-pixel work free of branches, so the loops vectorise.
template <class Rule>
void ConvertPixels(const uint64_t* in, uint64_t* out, size_t count, Rule rule) {
  // Channels sit at bits 48, 32 and 16; the low 16 bits, the fourth channel, are never read.
  for (size_t i = 0; i < count; ++i) {
    uint64_t p = in[i];
    uint32_t r = static_cast<uint16_t>(p >> 48);
    uint32_t g = static_cast<uint16_t>(p >> 32);
    uint32_t b = static_cast<uint16_t>(p >> 16);
    out[i] = Gray(rule(r, g, b));
  }
}

void Convert(const uint64_t* in, uint64_t* out, size_t count, int32_t rule) {
  switch (rule) {
    case kLuminance:
      ConvertPixels(in, out, count, [](uint32_t r, uint32_t g, uint32_t b) {
        // Example: pure red 65535 gives 30 x 65535 / 100 = 19660, truncated. The largest
        // numerator, 6,553,500, fits easily in 32 bits.
        return (30 * r + 59 * g + 11 * b) / 100;
      });
      break;
    case kAverage:
      ConvertPixels(in, out, count,
                    [](uint32_t r, uint32_t g, uint32_t b) { return (r + g + b) / 3; });
      break;
    case kMinimum:
      ConvertPixels(in, out, count, [](uint32_t r, uint32_t g, uint32_t b) {
        uint32_t m = r < g ? r : g;
        return m < b ? m : b;
      });
      break;
    case kMaximum:
      ConvertPixels(in, out, count, [](uint32_t r, uint32_t g, uint32_t b) {
        uint32_t m = r > g ? r : g;
        return m > b ? m : b;
      });
      break;
    case kSrgb:
      ConvertPixels(in, out, count, [](uint32_t r, uint32_t g, uint32_t b) {
        return (21 * r + 71 * g + 8 * b) / 100;
      });
      break;
    case kRedChannel:
      ConvertPixels(in, out, count, [](uint32_t r, uint32_t, uint32_t) { return r; });
      break;
    case kGreenChannel:
      ConvertPixels(in, out, count, [](uint32_t, uint32_t g, uint32_t) { return g; });
      break;
    // Only rule 7, blue, arrives here, because Run refuses every rule outside 0..7 before calling
    // Convert.
    default:
      ConvertPixels(in, out, count, [](uint32_t, uint32_t, uint32_t b) { return b; });
      break;
  }
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  ProcessCall call = ProcessArguments(values);
  if (!UsableImages(call.destination, call.source)) {
    return WithReason(call.destination, kResultUnusableImages);
  }
  std::string reason;
  int32_t rule = ReadRule(call.optionFile, &reason);
  // The -1 that ReadRule returns for a refused key falls below kLuminance and ends here with the
  // reader's reason.
  if (rule < kLuminance || rule > kBlueChannel) {
    return Failed(call.destination, kResultUnknownRule, reason);
  }
  const qor_Image& source = *call.source;
  qor_Image& destination = *call.destination;
  if (!SizeForOverwrite(destination, source.Height(), source.Width())) {
    return WithReason(&destination, kResultOutOfMemory);
  }
  // An empty picture has no row 0 to start from, so nothing is converted.
  if (destination.Height() != 0) {
    // The rows are treated as one run laid end to end. The count is widened to size_t before
    // multiplying, so it does not wrap in 32 bits.
    Convert(source.Row(0), destination.Row(0), size_t{source.Height()} * source.Width(), rule);
  }
  return 0;
}

constexpr pxb::plugin::ParameterDeclaration kParameters[] =
    STDFX_PROCESS_PARAMETERS("Configuration file");

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_GrayscaleDeclaration = {"Process - Grayscale",
                                                                   "Grayscale",
                                                                   "Converts an image to grayscale",
                                                                   pxb::plugin::kProcessCall,
                                                                   4,
                                                                   false,
                                                                   kParameters,
                                                                   4,
                                                                   nullptr};

int32_t PXB_STDCALL Fnc_Grayscale(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_GrayscaleDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
