// Photograph metadata carried from a loader to a saver in information items of the image: the
// EXIF block, the ICC colour profile and the orientation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/qor_image.h"

namespace pxb::codecs {

// Stores an EXIF block (with or without its "Exif\0\0" prefix) and, when it names one, its
// orientation as item 25. Blocks that are no TIFF structure are dropped.
void AttachExif(ns_qorlib::qor_Image* image, const uint8_t* data, size_t size);
// Item 25 as a 32-bit value.
void AttachOrientation(ns_qorlib::qor_Image* image, uint32_t orientation);
// Stores an ICC profile when its header is plausible.
void AttachIccProfile(ns_qorlib::qor_Image* image, const uint8_t* data, size_t size);

// The orientation a saver records: 1 once the rotate function has turned the pixels (item 25 is
// 1 or 9), the loader's orientation otherwise, 0 when none is known.
uint32_t OrientationForSaving(const ns_qorlib::qor_Image& image);

// True when the host asked the saver to leave the metadata out (kInfoStripMetadata).
bool StripsMetadata(const ns_qorlib::qor_Image& image);

// The carried EXIF block with the orientation of OrientationForSaving; empty when none or when
// the metadata is left out.
std::vector<uint8_t> ExifForSaving(const ns_qorlib::qor_Image& image);

enum class IccColourSpace : uint8_t { kRgb, kGray };
// The carried profile when it describes the colour space being written (a CMYK profile of a
// CMYK source no longer fits its RGB pixels); empty otherwise, and when the metadata is left out.
std::vector<uint8_t> IccProfileForSaving(const ns_qorlib::qor_Image& image,
                                         IccColourSpace colourSpace);

}  // namespace pxb::codecs
