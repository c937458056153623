// HEIF and AVIF decoding through libpxbheifdecode.so, opened when the first file is decoded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qor_image.h"

namespace heiffx {

// As DecodeHeif. The first call of the process opens the decoder module from the directory above
// this library; when it cannot be opened or lacks its entry point, this and every later call fail
// with kCannotDecode and a reason that says why.
int32_t DecodeHeifThroughModule(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image);

}  // namespace heiffx
