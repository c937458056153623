// What the raw decoding program hands back to the plugin: a developed bitmap or an embedded
// thumbnail, and the bytes that carry it over a socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rawfx {

struct RawPicture {
  int32_t result = 0;   // a codec result code; the rest but `reason` is meaningful only for 0
  bool jpeg = false;    // `bytes` is a JPEG stream rather than a bitmap
  uint32_t width = 0;   // bitmap only
  uint32_t height = 0;  // bitmap only
  uint16_t colors = 0;  // bitmap: 1 grey or 3 RGB
  uint16_t bits = 0;    // bitmap: 8 or 16 bits a sample, native byte order
  int32_t flip = 0;     // LibRaw's flip code of the picture
  uint32_t fullWidth = 0;   // a picture developed at half size for a load target: the full
  uint32_t fullHeight = 0;  // size it stands for; else 0
  std::vector<uint8_t> bytes;
  std::string reason;   // why it failed, in LibRaw's words where LibRaw said
};

// The fixed-size header that goes before the bytes: the picture's, or for a failure the text of
// its reason.
struct RawPictureHeader {
  uint32_t magic;
  int32_t result;
  uint32_t jpeg;
  uint32_t width;
  uint32_t height;
  uint16_t colors;
  uint16_t bits;
  int32_t flip;
  uint32_t fullWidth;
  uint32_t fullHeight;
  uint32_t reserved;
  uint64_t byteCount;
};
inline constexpr uint32_t kRawPictureMagic = 0x57525850;  // "PXRW"

// A failure's reason is cut to this length on its way to the plugin.
inline constexpr size_t kMaxReasonBytes = 400;

// A picture that carries only a failure code and its reason.
RawPicture FailedPicture(int32_t result, const std::string& reason = std::string());

// The bytes that go after the header: the picture's, or the reason of a failure.
const std::vector<uint8_t>& PayloadOf(RawPicture* picture);

RawPictureHeader HeaderOf(const RawPicture& picture);
// The picture a header describes, its bytes still to be filled in.
RawPicture PictureOf(const RawPictureHeader& header);

// Whether a header read from the decoding program describes a picture the plugin may accept:
// a bitmap whose byte count matches its size within the pixel limit, a JPEG no larger than
// the raw file it came from, or a failure with a short reason.
bool PlausibleHeader(const RawPictureHeader& header, size_t rawFileSize);

}  // namespace rawfx
