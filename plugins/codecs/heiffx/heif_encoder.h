// HEIF encoding on libheif: AVIF through libaom, HEIC through x265.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/qor_image.h"

namespace heiffx {

enum class HeifCodec : uint8_t { kAv1, kHevc };

struct HeifEncodeOptions {
  HeifCodec codec = HeifCodec::kAv1;
  int quality = 60;     // 0..100
  bool lossless = false;
  int speed = 6;        // 0 slowest .. 9 fastest
  bool fullChroma = false;  // 4:4:4 instead of 4:2:0
  int bitDepth = 8;     // only the depths the option section offers for the codec
};

// The whole file for an opaque picture, with the EXIF block and the ICC profile. The orientation
// a saver records goes into the file's rotation and mirroring, and the EXIF block says 1, so that
// no reader turns the picture twice. kOk, or a result code with the reason in `reason`.
int32_t EncodeHeif(const ns_qorlib::qor_Image& image, const HeifEncodeOptions& options,
                   std::vector<uint8_t>* file, std::string* reason);

}  // namespace heiffx
