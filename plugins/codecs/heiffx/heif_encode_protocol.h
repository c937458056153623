// What the HEIF plugin and pxb-heifencode exchange: a request header, the picture as interleaved
// 16-bit RGB in the machine's byte order, the EXIF block and the ICC profile; then an answer
// header and the file (or the reason of a failure). Both sides are built from this one tree.
#pragma once

#include <cstdint>

namespace heiffx {

inline constexpr uint32_t kRequestMagic = 0x50584845;  // "PXHE"

struct HeifEncodeRequest {
  uint32_t magic = kRequestMagic;
  uint8_t codec = 0;  // HeifCodec
  uint8_t lossless = 0;
  uint8_t fullChroma = 0;
  uint8_t bitDepth = 8;
  int32_t quality = 0;
  int32_t speed = 0;
  uint32_t orientation = 0;  // as the saver records it; 0 unknown
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t exifSize = 0;  // with the "Exif\0\0" prefix
  uint32_t iccSize = 0;
};

struct HeifEncodeAnswer {
  int32_t result = 0;  // kOk: `size` bytes of file follow; otherwise the reason's bytes
  uint32_t reserved = 0;
  uint64_t size = 0;
};

}  // namespace heiffx
