// JPEG decoding and encoding on libjpeg-turbo, shared by the JPEG plugin and by the raw plugin
// (embedded thumbnails). libjpeg errors come back as result codes; nothing calls exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/qor_image.h"
#include "pluginhost/plugininterface.h"
#include "plugins/options/jpeg_load_options.h"
#include "plugins/options/jpeg_save_options.h"

namespace pxb::codecs {

enum class DctMethod : uint8_t { kInt, kFast, kFloat };

// "int", "fast" or "float" (any case); anything else is "int".
DctMethod ParseDctMethod(std::string_view text);

struct JpegDecodeOptions {
  DctMethod dct = ParseDctMethod(options::kJpegDct.def);
  // Shrink on load: when set, the file is decoded at the smallest DCT scale (1/8 to 1) that still
  // reaches the target, and a shrunk picture carries its full size (plugin::kInfoShrunkFrom).
  bool hasTarget = false;
  plugin::LoadTarget target;
};

// Progressive files with more scans than this are refused: each scan makes the decoder pass over
// the whole picture again, and a hostile file can hold thousands.
inline constexpr int kMaxJpegScans = 500;

// Decodes a JPEG held in memory into 8-bit channels. Greyscale, CMYK and YCCK files come out as
// RGB; the EXIF block (with its orientation as item 25) and the ICC profile become items.
// A failure leaves libjpeg's reason on the image. A file whose data ended early or is corrupt
// keeps the rows libjpeg decoded (it fills the rest) and is marked damaged with libjpeg's
// warning; a file that only lacks its end marker is not.
int32_t DecodeJpeg(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image,
                   const JpegDecodeOptions& options);

// What the encoder takes, with the defaults of the "Save - JPEG" section.
struct JpegEncodeOptions {
  int quality = options::JpegSaveOptions::kQuality.def;  // 0 worst .. 100 best
  bool grayscale = options::JpegSaveOptions::kGrayscale.def;
  bool optimized = options::JpegSaveOptions::kOptimized.def;
  bool progressive = options::JpegSaveOptions::kProgressive.def;
  DctMethod dct = ParseDctMethod(options::kJpegDct.def);
  int restartRows = options::JpegSaveOptions::kRestartRows.def;    // 0: no restart markers
  int smoothFactor = options::JpegSaveOptions::kSmoothFactor.def;  // 0: none, up to 100
  // Working-memory limit in millions of bytes; 0: no limit.
  int memoryMegabytes = options::JpegSaveOptions::kMemory.def;
};

// Encodes the image's picture (its frames are not written) with its EXIF block, whose orientation
// follows the image's item 25, and a fitting ICC profile. A failure's reason goes to `reason`.
int32_t EncodeJpeg(const ns_qorlib::qor_Image& image, const JpegEncodeOptions& options,
                   FILE* output, std::string* reason = nullptr);

}  // namespace pxb::codecs
