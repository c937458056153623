// The LibRaw side of raw decoding. It runs only inside the separate decoding program: LibRaw 0.20
// still crashes on some damaged files, and such a crash must cost one picture, not the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/codecs/rawfx/raw_codec.h"
#include "plugins/codecs/rawfx/raw_picture.h"

namespace rawfx {

// Develops the raw file into a 16-bit sRGB bitmap.
RawPicture DevelopRaw(const uint8_t* data, size_t size, const RawDecodeOptions& options);

// The embedded thumbnail, as LibRaw hands it out (a JPEG stream or a bitmap).
RawPicture ThumbnailOfRaw(const uint8_t* data, size_t size);

}  // namespace rawfx
