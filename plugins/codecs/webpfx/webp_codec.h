// WebP decoding on libwebp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qor_image.h"
#include "pluginhost/plugininterface.h"

namespace webpfx {

// Decodes a WebP held in memory into 8-bit channels, alpha flattened onto white. An animation
// gives its first frame as the picture and every further frame, composited on the canvas, as a
// frame of the image. The EXIF chunk (with its orientation) and the ICC profile become items.
// A failure leaves libwebp's reason on the image; a still picture whose data ends early keeps the
// rows decoded before (the rest white) and is marked damaged.
int32_t DecodeWebp(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image);
// The same with shrink on load: a still picture is decoded by libwebp's scaler at the smallest
// scale in eighths that still reaches the target, and then carries its full size
// (plugin::kInfoShrunkFrom). Animations are decoded whole.
int32_t DecodeWebp(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image,
                   const pxb::plugin::LoadTarget* target);

}  // namespace webpfx
