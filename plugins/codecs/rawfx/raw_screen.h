// Checks made on a raw file before LibRaw sees it, for file structures that the library version
// Debian ships mishandles badly enough to crash the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rawfx {

// True when a TIFF-based raw file (DNG and most camera formats) has a directory whose colour
// filter pattern holds 36 values but whose repeat dimensions are not 6 × 6. LibRaw 0.20 takes 36
// values for an X-Trans pattern regardless and then reads through a null pointer; a real file
// never has this combination.
bool HasMismatchedCfaPattern(const uint8_t* data, size_t size);

}  // namespace rawfx
