/*
 * Turns a raw picture into the fixed header sent ahead of its bytes and back, and judges a
 * received header before any of its bytes are read. HeaderOf copies byteCount from the bytes as
 * they stand, so for a failure PayloadOf must run first to put the reason text there. The receiver
 * checks with PlausibleHeader, then PictureOf gives a picture whose bytes it reads afterwards.
 */
#include "plugins/codecs/rawfx/raw_picture.h"

#include "plugins/codecs/common/image_limits.h"

namespace rawfx {

RawPicture FailedPicture(int32_t result, const std::string& reason) {
  RawPicture picture;
  picture.result = result;
  picture.reason = reason.substr(0, kMaxReasonBytes);
  return picture;
}

// For a failure the bytes are overwritten in place, so any bitmap or JPEG the picture held is gone
// afterwards.
const std::vector<uint8_t>& PayloadOf(RawPicture* picture) {
  if (picture->result != 0) {
    picture->bytes.assign(picture->reason.begin(), picture->reason.end());
    if (picture->bytes.size() > kMaxReasonBytes) picture->bytes.resize(kMaxReasonBytes);
  }
  return picture->bytes;
}

// The reason is not set here; for a failure the caller rebuilds it from the received bytes.
RawPicture PictureOf(const RawPictureHeader& header) {
  RawPicture picture;
  picture.result = header.result;
  picture.jpeg = header.jpeg != 0;
  picture.width = header.width;
  picture.height = header.height;
  picture.colors = header.colors;
  picture.bits = header.bits;
  picture.flip = header.flip;
  picture.fullWidth = header.fullWidth;
  picture.fullHeight = header.fullHeight;
  return picture;
}

RawPictureHeader HeaderOf(const RawPicture& picture) {
  RawPictureHeader header{};
  header.magic = kRawPictureMagic;
  header.result = picture.result;
  header.jpeg = picture.jpeg ? 1 : 0;
  header.width = picture.width;
  header.height = picture.height;
  header.colors = picture.colors;
  header.bits = picture.bits;
  header.flip = picture.flip;
  header.fullWidth = picture.fullWidth;
  header.fullHeight = picture.fullHeight;
  header.byteCount = picture.bytes.size();
  return header;
}

bool PlausibleHeader(const RawPictureHeader& header, size_t rawFileSize) {
  if (header.magic != kRawPictureMagic) return false;
  if (header.result != 0) return header.byteCount <= kMaxReasonBytes;
  if (header.jpeg != 0) return header.byteCount > 0 && header.byteCount <= rawFileSize;
  if ((header.colors != 1 && header.colors != 3) || (header.bits != 8 && header.bits != 16)) {
    return false;
  }
  if (header.width == 0 || header.height == 0) return false;
  if (!pxb::codecs::FitsPixelLimit(header.width, header.height)) return false;
  // Both factors are below 2^32 and the product below the pixel limit: no overflow.
  const uint64_t expected =
      uint64_t{header.width} * header.height * header.colors * (header.bits / 8u);
  // For example 4000 × 3000, three colours at 16 bits: 4000 · 3000 · 3 · 2 = 72,000,000 bytes,
  // exactly.
  return header.byteCount == expected;
}

}  // namespace rawfx
