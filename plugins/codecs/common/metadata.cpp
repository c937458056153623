/*
 * Moves EXIF, ICC and orientation metadata between an image's information items and the byte
 * blocks that loaders read and savers write. On loading, AttachExif also records the orientation
 * the EXIF block names, and AttachIccProfile keeps only a profile whose header checks out. On
 * saving, the items are read back; none are returned when the strip item is set, and the EXIF
 * orientation is rewritten from OrientationForSaving.
 */
#include "plugins/codecs/common/metadata.h"

#include <cstring>

#include "pluginhost/plugininterface.h"
#include "plugins/codecs/common/exif.h"

namespace pxb::codecs {
namespace {

using ns_qorlib::qor_Image;
using ns_qorlib::qor_InfoOrientation;

constexpr size_t kIccHeaderSize = 128;

uint32_t BigEndian32(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// Size of the profile that the header declares, or 0 when the header is implausible.
size_t IccProfileSize(const uint8_t* data, size_t size) {
  // A profile needs its 128-byte header plus a four-byte tag count, and its signature field at
  // offset 36 must read "acsp".
  if (data == nullptr || size < kIccHeaderSize + 4) return 0;
  if (std::memcmp(data + 36, "acsp", 4) != 0) return 0;
  size_t declared = BigEndian32(data);
  // Only the declared length is kept, so bytes past it are dropped; a declared size larger than
  // the data rejects the profile.
  if (declared < kIccHeaderSize + 4 || declared > size) return 0;
  return declared;
}

bool ItemValue32(const qor_Image& image, uint8_t tag, uint32_t* value) {
  if (image.FindInfo(tag) < 0) return false;
  uint32_t size = 0;
  const void* data = image.GetInfo(tag, &size);
  // An item shorter than four bytes gives false; the first four bytes are copied in host byte
  // order.
  if (size < 4) return false;
  std::memcpy(value, data, 4);
  return true;
}

}  // namespace

void AttachExif(qor_Image* image, const uint8_t* data, size_t size) {
  std::vector<uint8_t> block = NormalizedExif(data, size);
  if (block.empty() || block.size() > UINT32_MAX) return;
  image->SetInfo(plugin::kInfoExif, block.data(), static_cast<uint32_t>(block.size()));
  uint32_t orientation = ExifOrientation(block.data(), block.size());
  if (orientation != 0) AttachOrientation(image, orientation);
}

void AttachOrientation(qor_Image* image, uint32_t orientation) {
  image->SetInfo(qor_InfoOrientation, &orientation, sizeof orientation);
}

void AttachIccProfile(qor_Image* image, const uint8_t* data, size_t size) {
  size_t profileSize = IccProfileSize(data, size);
  if (profileSize == 0 || profileSize > UINT32_MAX) return;
  image->SetInfo(plugin::kInfoIccProfile, data, static_cast<uint32_t>(profileSize));
}

uint32_t OrientationForSaving(const qor_Image& image) {
  uint32_t orientation = 0;
  if (ItemValue32(image, qor_InfoOrientation, &orientation)) {
    // A missing item, or a value outside 1..9, falls through to the orientation stored in the EXIF
    // block, which may be 0.
    if (orientation == 1 || orientation == 9) return 1;
    if (orientation >= 2 && orientation <= 8) return orientation;
  }
  uint32_t size = 0;
  const auto* exif = static_cast<const uint8_t*>(image.GetInfo(plugin::kInfoExif, &size));
  return ExifOrientation(exif, size);
}

bool StripsMetadata(const qor_Image& image) {
  uint32_t strip = 0;
  return ItemValue32(image, plugin::kInfoStripMetadata, &strip) && strip != 0;
}

std::vector<uint8_t> ExifForSaving(const qor_Image& image) {
  if (StripsMetadata(image)) return {};
  uint32_t size = 0;
  const auto* data = static_cast<const uint8_t*>(image.GetInfo(plugin::kInfoExif, &size));
  std::vector<uint8_t> block = NormalizedExif(data, size);
  if (block.empty()) return block;
  uint32_t orientation = OrientationForSaving(image);
  if (orientation != 0) SetExifOrientation(&block, orientation);
  return block;
}

std::vector<uint8_t> IccProfileForSaving(const qor_Image& image, IccColourSpace colourSpace) {
  if (StripsMetadata(image)) return {};
  uint32_t size = 0;
  const auto* data = static_cast<const uint8_t*>(image.GetInfo(plugin::kInfoIccProfile, &size));
  size_t profileSize = IccProfileSize(data, size);
  if (profileSize == 0) return {};
  const char* wanted = colourSpace == IccColourSpace::kRgb ? "RGB " : "GRAY";
  // The colour-space field at offset 16 is compared exactly, so "RGB " must include its trailing
  // space.
  if (std::memcmp(data + 16, wanted, 4) != 0) return {};
  return std::vector<uint8_t>(data, data + profileSize);
}

}  // namespace pxb::codecs
