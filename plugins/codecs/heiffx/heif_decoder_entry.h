// The one entry point of libpxbheifdecode.so, the module that holds all of the plugin's calls to
// libheif's decoder. It lies beside the engine libraries, not below plugins/: the host loads every
// library there at start, and libheif with its decoders takes milliseconds to map and set up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qor_image.h"

namespace heiffx {

// As DecodeHeif. A changed signature takes a new symbol name, so that a module left over from an
// older build is refused instead of being called with the wrong arguments.
using HeifDecodeEntry = int32_t (*)(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image);
inline constexpr char kHeifDecodeSymbol[] = "pxb_heif_decode_v1";

// The module's file name, one directory above the plugin library.
inline constexpr char kHeifDecoderModule[] = "libpxbheifdecode.so";

}  // namespace heiffx
