// WebP encoding on libwebp, with the EXIF block and the ICC profile added through libwebpmux.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "plugins/options/webp_save_options.h"

namespace webpfx {

struct WebpEncodeOptions {
  using Keys = pxb::options::WebpSaveOptions;
  int quality = Keys::kQuality.def;
  bool lossless = Keys::kLossless.def;
  int effort = Keys::kEffort.def;  // libwebp's method, 0..6
};

// The whole file for an opaque picture in its channels' high bytes, EXIF (orientation as savers
// record it) and ICC profile included. kOk, or a result code with the reason in `reason`.
int32_t EncodeWebp(const ns_qorlib::qor_Image& image, const WebpEncodeOptions& options,
                   std::vector<uint8_t>* file, std::string* reason);

}  // namespace webpfx
