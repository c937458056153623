/*
 * Finds the DateTimeOriginal of a photo by reading at most kMaxRead bytes from the start of the
 * file. A JPEG is walked segment by segment to its Exif APP1 segment, whose TIFF block is then
 * parsed; any other file is parsed as a TIFF block directly. TiffBlock reads integers in the
 * block's byte order and returns 0 for anything out of range, which the lookups treat as not
 * found.
 */
#include "conversion/exifdate.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

// The EXIF block sits in the first segments of a JPEG; a file that hides it further is rare.
constexpr size_t kMaxRead = 256 * 1024;
// Tags and type from the EXIF standard: the Exif pointer entry of the first directory holds the
// offset of the Exif directory, where DateTimeOriginal is an ASCII entry.
constexpr uint16_t kExifPointerTag = 0x8769;
constexpr uint16_t kDateTimeOriginalTag = 0x9003;
constexpr uint16_t kAsciiType = 2;

class TiffBlock {
 public:
  explicit TiffBlock(std::string_view bytes) : bytes_(bytes) {
    // "II" marks little-endian; "MM" or anything else leaves big-endian, and Valid then rejects
    // what is neither.
    if (bytes.size() >= 8 && bytes.substr(0, 2) == "II") little_ = true;
  }
  bool Valid() const {
    return bytes_.size() >= 8 && (bytes_.substr(0, 2) == "II" || bytes_.substr(0, 2) == "MM") &&
           U16(2) == 42;
  }
  uint32_t U16(size_t at) const {
    // Written as a subtraction so at + 2 cannot overflow.
    if (at > bytes_.size() || bytes_.size() - at < 2) return 0;
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes_[at + i])); };
    return little_ ? b(0) | b(1) << 8 : b(0) << 8 | b(1);
  }
  uint32_t U32(size_t at) const {
    if (at > bytes_.size() || bytes_.size() - at < 4) return 0;
    // Two halves in byte order: little-endian bytes 01 02 03 04 give 0x0201 | 0x0403 << 16 =
    // 0x04030201.
    return little_ ? U16(at) | U16(at + 2) << 16 : U16(at) << 16 | U16(at + 2);
  }
  // The position of the 12-byte entry of `tag` in the directory at `offset`, or 0.
  size_t Find(size_t offset, uint16_t tag) const {
    // Offsets below 8 would point into the header, which also rejects the 0 that a failed read
    // returns.
    if (offset < 8 || offset > bytes_.size() || bytes_.size() - offset < 2) return 0;
    uint32_t count = U16(offset);
    // Checked before it is multiplied: at most 65535 entries of 12 bytes.
    if ((bytes_.size() - offset - 2) / 12 < count) return 0;
    for (uint32_t i = 0; i < count; ++i) {
      // Each entry is tag (2 bytes), type (2), count (4), then a value or offset (4).
      size_t entry = offset + 2 + size_t{i} * 12;
      if (U16(entry) == tag) return entry;
    }
    return 0;
  }
  std::string Ascii(size_t entry) const {
    if (U16(entry + 2) != kAsciiType) return {};
    uint32_t count = U32(entry + 4);
    // Up to 4 bytes of text are stored in the entry's value field itself; longer text lies at the
    // offset held there.
    size_t at = count <= 4 ? entry + 8 : U32(entry + 8);
    if (count == 0 || at > bytes_.size() || bytes_.size() - at < count) return {};
    std::string text(bytes_.substr(at, count));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }

 private:
  std::string_view bytes_;
  bool little_ = false;
};

std::string FromTiff(std::string_view bytes) {
  TiffBlock tiff(bytes);
  if (!tiff.Valid()) return {};
  // U32(4) is the offset of the first directory; the value at +8 of the Exif pointer entry is the
  // offset of the Exif directory.
  size_t pointer = tiff.Find(tiff.U32(4), kExifPointerTag);
  if (pointer == 0) return {};
  size_t entry = tiff.Find(tiff.U32(pointer + 8), kDateTimeOriginalTag);
  std::string date = entry == 0 ? std::string() : tiff.Ascii(entry);
  // "YYYY:MM:DD HH:MM:SS"; cameras without a clock write blanks or zeros.
  if (date.size() < 10 || date[4] != ':' || date[7] != ':' || date.compare(0, 4, "0000") == 0) {
    return {};
  }
  // Only the date part is checked digit by digit; the time after position 10 is returned as
  // stored.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (date[i] < '0' || date[i] > '9') return {};
  }
  return date;
}

std::string FromJpeg(std::string_view bytes) {
  size_t at = 2;
  // Starts past the two start bytes and stops at a byte that does not begin a marker.
  while (at + 4 <= bytes.size() && static_cast<uint8_t>(bytes[at]) == 0xFF) {
    auto marker = static_cast<uint8_t>(bytes[at + 1]);
    if (marker == 0xDA || marker == 0xD9) break;  // the picture data starts: no EXIF before it
    // The big-endian length counts its own two bytes: a length of 16 gives 14 bytes of segment
    // data and the next marker at at + 18.
    size_t length = static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]);
    if (length < 2 || bytes.size() - at - 2 < length) break;
    std::string_view segment = bytes.substr(at + 4, length - 2);
    if (marker == 0xE1 && segment.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
      return FromTiff(segment.substr(6));
    }
    at += 2 + length;
  }
  return {};
}

}  // namespace

std::string ExifDateTimeOriginal(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return {};
  std::string bytes(kMaxRead, '\0');
  // The string shrinks to what was read, so a short file gives a short block.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xD8) {
    return FromJpeg(bytes);
  }
  return FromTiff(bytes);
}
