// PNG decoding and encoding on libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/qor_image.h"
#include "plugins/options/png_save_options.h"

namespace pngfx {

// Decodes a PNG held in memory: every colour type and bit depth; 16-bit samples keep their 16 bits
// in the channels, 8-bit and smaller ones become v * 256; transparency (alpha or tRNS) is
// flattened onto white. The eXIf block (with its orientation) and the ICC profile become items.
// A failure leaves libpng's reason on the image. Image data that ends or breaks off keeps the
// rows read before (the rest white) and marks the picture damaged; nothing read is a failure, and
// so is an interlaced file cut before its last pass. Trouble after the image data (no IEND, a
// damaged chunk behind it) costs nothing.
int32_t DecodePng(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image);

// What the encoder takes, with the defaults of the "Save - PNG" section.
struct PngEncodeOptions {
  // zlib level 0 (none) .. 9 (smallest).
  int compressionLevel = pxb::options::PngSaveOptions::kCompressionLevel.def;
  // 16 bits per sample instead of the channels' high bytes.
  bool sixteenBit = pxb::options::PngSaveOptions::kSixteenBit.def;
  bool interlaced = pxb::options::PngSaveOptions::kInterlaced.def;  // Adam7
};

// Encodes the image's picture as RGB with its EXIF block (eXIf) and an RGB ICC profile (iCCP).
// A failure's reason goes to `reason`.
int32_t EncodePng(const ns_qorlib::qor_Image& image, const PngEncodeOptions& options, FILE* output,
                  std::string* reason = nullptr);

}  // namespace pngfx
