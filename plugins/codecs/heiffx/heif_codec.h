// HEIF and AVIF decoding on libheif. Built into libpxbheifdecode.so only: the plugin reaches it
// through heif_decoder_loader.h, so that libheif is mapped only in runs that read such files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qor_image.h"

namespace heiffx {

// Decodes the primary picture of a HEIF or AVIF file held in memory. Pictures of more than 8 bits
// keep their precision, scaled to 16 bits; alpha is flattened onto white. libheif applies the
// file's rotation and mirroring, so the picture comes out upright and item 25 says 1. The EXIF
// block and the ICC profile become items.
int32_t DecodeHeif(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image);

}  // namespace heiffx
