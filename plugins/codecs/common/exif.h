// EXIF blocks as the codec plugins carry them: "Exif\0\0" followed by a TIFF structure whose
// first directory describes the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pxb::codecs {

inline constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
inline constexpr size_t kExifPrefixSize = sizeof kExifPrefix;

// The block with the prefix, whether or not `data` had one (PNG and WebP store the TIFF structure
// bare); empty when what follows is no TIFF structure.
std::vector<uint8_t> NormalizedExif(const uint8_t* data, size_t size);

// The orientation (1-8) in the first directory of a block with prefix, 0 when absent or invalid.
uint32_t ExifOrientation(const uint8_t* block, size_t size);

// Rewrites the orientation of the first directory in place. A block without the tag is left
// alone: a missing orientation already means upright.
void SetExifOrientation(std::vector<uint8_t>* block, uint32_t orientation);

// Builds an EXIF block from the first directory of a TIFF file: its descriptive tags and its EXIF
// and GPS directories. Empty when the file has nothing of that kind.
std::vector<uint8_t> ExifFromTiffFile(const uint8_t* data, size_t size);

}  // namespace pxb::codecs
