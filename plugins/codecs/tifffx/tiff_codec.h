// TIFF decoding and encoding on libtiff, from and to memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/qor_image.h"
#include "plugins/options/tiff_save_options.h"

namespace tifffx {

// Decodes every page of a TIFF held in memory; the first becomes the picture, the others its
// frames (reduced-resolution copies are skipped). 16-bit grey and RGB keep their 16 bits; anything
// else libtiff can render comes out as 8-bit RGB. Pixels stay in stored order and the orientation
// tag becomes item 25; the first page's EXIF data and ICC profile become items. A failure leaves
// libtiff's reason on the image. Strips or tiles that cannot be read show white and mark the
// picture damaged with libtiff's reason; a page of which nothing can be read fails (a further
// one is left out, marked).
int32_t DecodeTiff(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image);

enum class TiffCompression : uint8_t { kNone, kLzw, kDeflate };

// "none", "lzw" or "deflate" (any case); anything else is LZW.
TiffCompression ParseTiffCompression(std::string_view text);

// What the encoder takes, with the defaults of the "Save - TIFF" section.
struct TiffEncodeOptions {
  TiffCompression compression =
      ParseTiffCompression(pxb::options::TiffSaveOptions::kCompression.def);
  // 16 bits per sample instead of the channels' high bytes.
  bool sixteenBit = pxb::options::TiffSaveOptions::kSixteenBit.def;
};

// Encodes the picture and each of its frames as pages of RGB; the first page carries the EXIF
// data, the orientation and an RGB ICC profile. A failure's reason goes to `reason`.
int32_t EncodeTiff(const ns_qorlib::qor_Image& image, const TiffEncodeOptions& options,
                   FILE* output, std::string* reason = nullptr);

}  // namespace tifffx
