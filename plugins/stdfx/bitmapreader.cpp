#include "plugins/stdfx/bitmapreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "pluginhost/plugininterface.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {

using ns_qorlib::qor_Image;
using ns_qorlib::qor_MakePixel8;

namespace {

// Random access to the bytes of a bitmap; reads past the end simply come back short.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to n bytes from offset into buffer and returns how many there were.
  virtual size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t n) const = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t n) const override {
    if (offset >= size_) return 0;
    size_t available = static_cast<size_t>(size_ - offset);
    if (n > available) n = available;
    if (n > 0) std::memcpy(buffer, data_ + offset, n);
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

class FileSource : public ByteSource {
 public:
  FileSource(pxb::UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t n) const override {
    if (offset >= size_) return 0;
    size_t done = 0;
    while (done < n) {
      ssize_t got = pread(fd_.get(), buffer + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }

 private:
  pxb::UniqueFd fd_;
  uint64_t size_;
};

// The bytes from an offset to the end of the file, one at a time, for the run-length decoders,
// whose commands have no size known in advance.
class ByteStream {
 public:
  ByteStream(const ByteSource& source, uint64_t offset)
      : source_(source), offset_(offset), buffer_(size_t{1} << 16) {}
  bool Next(uint8_t* byte) {
    if (position_ == end_) {
      end_ = source_.ReadAt(offset_, buffer_.data(), buffer_.size());
      position_ = 0;
      offset_ += end_;
      if (end_ == 0) return false;
    }
    *byte = buffer_[position_++];
    return true;
  }

 private:
  const ByteSource& source_;
  uint64_t offset_;
  std::vector<uint8_t> buffer_;
  size_t position_ = 0;
  size_t end_ = 0;
};

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kLargestHeaderSize = 124;
constexpr uint32_t kLargestOs2HeaderSize = 64;

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;  // Huffman 1D in an OS/2 header
constexpr uint32_t kCompressionJpeg = 4;       // RLE24 in an OS/2 header
constexpr uint32_t kCompressionPng = 5;
constexpr uint32_t kCompressionAlphaBitFields = 6;

// No scanner or printer comes near 25400 dots per inch; a density above this many pixels per
// metre is a corrupt field.
constexpr int32_t kLargestDensity = 1000000;

// A 124-byte header names an embedded colour profile with this colour space type ("MBED").
constexpr uint32_t kProfileEmbedded = 0x4D424544;
constexpr uint32_t kIccHeaderSize = 128;
constexpr uint32_t kLargestProfile = 64u << 20;

constexpr uint64_t kBlack = qor_MakePixel8(0, 0, 0);
constexpr uint64_t kWhite = qor_MakePixel8(255, 255, 255);

// One colour channel of a direct-colour pixel: masked, shifted down and scaled to 8 bits, so that
// 5- and 6-bit channels span the full range instead of reading dark.
class Channel {
 public:
  explicit Channel(uint32_t mask) : mask_(mask) {
    if (mask == 0) return;  // reads as 0; the shift search below would never end
    while (((mask >> shift_) & 1u) == 0) ++shift_;
    uint32_t bits = 0;
    for (uint32_t rest = mask >> shift_; rest != 0; rest >>= 1) ++bits;
    maximum_ = (uint64_t{1} << bits) - 1;
    if (maximum_ < 255) {
      for (uint64_t v = 0; v <= maximum_; ++v) widened_[v] = Scale(v);
    }
  }
  bool Present() const { return mask_ != 0; }
  uint8_t Read(uint32_t value) const {
    if (mask_ == 0) return 0;
    uint64_t v = (value & mask_) >> shift_;
    if (maximum_ < 255) return widened_[v];
    if (maximum_ == 255) return static_cast<uint8_t>(v);
    return Scale(v);
  }

 private:
  // Rounded v * 255 / maximum.
  uint8_t Scale(uint64_t v) const {
    return static_cast<uint8_t>((v * 255 + maximum_ / 2) / maximum_);
  }

  uint32_t mask_;
  uint32_t shift_ = 0;
  uint64_t maximum_ = 0;
  uint8_t widened_[256] = {};  // for channels narrower than 8 bits
};

// Colour c seen through alpha a over white, rounded: no processing step carries transparency.
uint8_t OverWhite(uint8_t c, uint8_t a) {
  return static_cast<uint8_t>((uint32_t{c} * a + 255u * (255u - a) + 127u) / 255u);
}

// Why a set of bit-field masks (red, green, blue, alpha) cannot be read, or "" when it can.
std::string MaskProblem(const uint32_t masks[4], uint32_t bitCount) {
  static const char* const kNames[] = {"red", "green", "blue", "alpha"};
  const uint64_t usable = (uint64_t{1} << bitCount) - 1;
  uint32_t taken = 0;
  for (int c = 0; c < 4; ++c) {
    uint32_t mask = masks[c];
    if (mask == 0) {
      if (c < 3) return std::string("unsupported: no bits for ") + kNames[c];
      continue;  // no alpha channel
    }
    if ((mask & ~usable) != 0) {
      return std::string("unsupported: ") + kNames[c] + " mask beyond " + std::to_string(bitCount) +
             " bits";
    }
    uint32_t lowest = mask & (~mask + 1);
    if (((mask + lowest) & mask) != 0) {  // adding the lowest bit must carry through every bit
      return std::string("unsupported: ") + kNames[c] + " mask not contiguous";
    }
    if ((mask & taken) != 0) return "unsupported: bit-field masks overlap";
    taken |= mask;
  }
  return "";
}

enum class HeaderFamily {
  kCore,     // OS/2 1.x and Windows 2: 16-bit sides, 3-byte colour table entries
  kOs2,      // OS/2 2.x, 16 to 64 bytes: compression 3 is Huffman, 4 is RLE24
  kWindows,  // 40, 52, 56, 108 and 124 bytes
};

enum class Layout { kIndexed, kDirect, kRle8, kRle4, kRle24 };

struct Header {
  uint64_t fileSize = 0;
  uint32_t declaredFileSize = 0;
  uint32_t pixelOffset = 0;
  uint32_t headerSize = 0;
  HeaderFamily family = HeaderFamily::kWindows;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t planes = 0;
  uint32_t bitCount = 0;
  uint32_t compression = kCompressionNone;
  uint32_t imageSize = 0;
  int32_t xDensity = 0;
  int32_t yDensity = 0;
  uint32_t coloursUsed = 0;
  uint32_t masks[4] = {};   // red, green, blue, alpha
  uint64_t headersEnd = 0;  // file header, info header and the masks that follow it
  uint8_t info[kLargestHeaderSize] = {};
};

// One load: the header, the decoder of the layout it names, and what went wrong on the way.
class BitmapDecoder {
 public:
  BitmapDecoder(const ByteSource& source, qor_Image* image) : source_(source), image_(image) {}

  int32_t Run() {
    int32_t result = ReadHeaders();
    if (result == kBitmapRead) result = SizeImage();
    if (result == kBitmapRead) result = Decode();
    if (result == kBitmapRead) {
      AttachColourProfile();
      CheckUnusedFields();
    }
    return result;
  }
  const std::string& Reason() const { return reason_; }
  const std::string& Damage() const { return damage_; }

 private:
  int32_t Failed(int32_t code, std::string reason) {
    reason_ = std::move(reason);
    return code;
  }
  // Keeps the first damage found: later ones are usually its consequences.
  void Damaged(std::string reason) {
    if (damage_.empty()) damage_ = std::move(reason);
  }

  int32_t ReadHeaders();
  int32_t ReadMasks();
  int32_t SizeImage();
  int32_t Decode();
  int32_t ReadColourTable();
  uint64_t Colour(uint32_t index);
  int32_t DecodeRows();
  int32_t DecodeRunLengths();
  void AttachColourProfile();
  void CheckUnusedFields();

  const ByteSource& source_;
  qor_Image* image_;
  Header h_;
  Layout layout_ = Layout::kIndexed;
  uint32_t rows_ = 0;
  uint32_t columns_ = 0;
  uint64_t colours_[256] = {};
  uint32_t coloursPresent_ = 0;  // table entries the file holds before the pixel data
  bool badIndexSeen_ = false;
  std::string reason_;
  std::string damage_;
};

int32_t BitmapDecoder::ReadHeaders() {
  h_.fileSize = source_.Size();
  uint8_t fileHeader[kFileHeaderSize];
  size_t got = source_.ReadAt(0, fileHeader, sizeof fileHeader);
  if (got < 2 || fileHeader[0] != 'B' || fileHeader[1] != 'M') {
    return Failed(kBitmapNotBitmap, "not a bitmap file");
  }
  if (got < sizeof fileHeader)
    return Failed(kBitmapTruncatedHeader, "file ends inside the headers");
  h_.declaredFileSize = U32(fileHeader + 2);
  h_.pixelOffset = U32(fileHeader + 10);

  if (source_.ReadAt(kFileHeaderSize, h_.info, 4) < 4) {
    return Failed(kBitmapTruncatedHeader, "file ends inside the headers");
  }
  h_.headerSize = U32(h_.info);
  const uint32_t size = h_.headerSize;
  if (size == kCoreHeaderSize) {
    h_.family = HeaderFamily::kCore;
  } else if (size == kInfoHeaderSize || size == 52 || size == 56 || size == 108 ||
             size == kLargestHeaderSize) {
    h_.family = HeaderFamily::kWindows;
  } else if (size >= 16 && size <= kLargestOs2HeaderSize && size % 4 == 0) {
    h_.family = HeaderFamily::kOs2;  // may end after any field; the rest reads as 0
  } else {
    return Failed(kBitmapUnsupported, "unsupported header size " + std::to_string(size));
  }
  if (source_.ReadAt(kFileHeaderSize, h_.info, size) < size) {
    return Failed(kBitmapTruncatedHeader, "file ends inside the headers");
  }
  h_.headersEnd = kFileHeaderSize + size;

  if (h_.family == HeaderFamily::kCore) {
    h_.width = U16(h_.info + 4);
    h_.height = static_cast<int16_t>(U16(h_.info + 6));
    h_.planes = U16(h_.info + 8);
    h_.bitCount = U16(h_.info + 10);
  } else {
    h_.width = static_cast<int32_t>(U32(h_.info + 4));
    h_.height = static_cast<int32_t>(U32(h_.info + 8));
    h_.planes = U16(h_.info + 12);
    h_.bitCount = U16(h_.info + 14);
    h_.compression = U32(h_.info + 16);
    h_.imageSize = U32(h_.info + 20);
    h_.xDensity = static_cast<int32_t>(U32(h_.info + 24));
    h_.yDensity = static_cast<int32_t>(U32(h_.info + 28));
    h_.coloursUsed = U32(h_.info + 32);
  }

  if (h_.planes != 1) {
    return Failed(kBitmapUnsupported, "unsupported: " + std::to_string(h_.planes) + " planes");
  }
  if (h_.width <= 0 || h_.width > 65535) {
    return Failed(kBitmapSideOutOfRange, "width " + std::to_string(h_.width) + " out of range");
  }
  if (h_.height == 0 || h_.height < -32768 || h_.height > 32767) {
    return Failed(kBitmapSideOutOfRange, "height " + std::to_string(h_.height) + " out of range");
  }

  // Which decoder: the compression first, since embedded JPEG and PNG leave the bit count 0.
  const bool os2 = h_.family == HeaderFamily::kOs2;
  const uint32_t bits = h_.bitCount;
  const uint32_t compression = h_.compression;
  const std::string bitsText = std::to_string(bits) + " bits per pixel";
  if (compression == kCompressionJpeg && !os2) {
    return Failed(kBitmapUnsupported, "unsupported: embedded JPEG");
  }
  if (compression == kCompressionPng && !os2) {
    return Failed(kBitmapUnsupported, "unsupported: embedded PNG");
  }
  if (compression == kCompressionBitFields && os2) {
    return Failed(kBitmapUnsupported, "unsupported: Huffman compression");
  }
  if (bits == 64) return Failed(kBitmapUnsupported, "unsupported: 64 bits per pixel");
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return Failed(kBitmapUnsupported, "unsupported bit count " + std::to_string(bits));
  }
  const bool indexed = bits <= 8;
  if (compression == kCompressionNone) {
    layout_ = indexed ? Layout::kIndexed : Layout::kDirect;
  } else if (compression == kCompressionRle8 && bits == 8) {
    layout_ = Layout::kRle8;
  } else if (compression == kCompressionRle4 && bits == 4) {
    layout_ = Layout::kRle4;
  } else if (compression == kCompressionJpeg && os2 && bits == 24) {
    layout_ = Layout::kRle24;
  } else if ((compression == kCompressionBitFields || compression == kCompressionAlphaBitFields) &&
             (bits == 16 || bits == 32)) {
    layout_ = Layout::kDirect;
  } else {
    return Failed(kBitmapUnsupported,
                  "unsupported: compression " + std::to_string(compression) + " with " + bitsText);
  }
  if (layout_ != Layout::kIndexed && layout_ != Layout::kDirect && h_.height < 0) {
    return Failed(kBitmapUnsupported, "unsupported: run-length encoded rows stored top-down");
  }
  if (layout_ == Layout::kDirect) {
    int32_t result = ReadMasks();
    if (result != kBitmapRead) return result;
  }

  if (h_.pixelOffset > h_.fileSize) {
    return Failed(kBitmapPixelDataMissing, "pixel data offset " + std::to_string(h_.pixelOffset) +
                                               " lies past the end of the file");
  }
  if (h_.pixelOffset < h_.headersEnd) {
    return Failed(kBitmapPixelDataMissing, "pixel data offset " + std::to_string(h_.pixelOffset) +
                                               " lies inside the headers");
  }
  return kBitmapRead;
}

// The colour masks of a direct-colour file: the defaults without bit fields, otherwise from the
// header or the 12 or 16 bytes that follow a 40-byte one. Only a header with an alpha mask field
// (56 bytes and up) or the alpha bit-fields compression gives an alpha channel; the fourth byte of
// a plain 32-bit pixel is no alpha to Windows.
int32_t BitmapDecoder::ReadMasks() {
  uint32_t* masks = h_.masks;
  if (h_.compression == kCompressionNone) {
    if (h_.bitCount == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    return kBitmapRead;
  }
  const bool alphaFields = h_.compression == kCompressionAlphaBitFields;
  if (h_.headerSize == kInfoHeaderSize) {
    uint8_t fields[16];
    const size_t count = alphaFields ? 4 : 3;
    if (source_.ReadAt(h_.headersEnd, fields, 4 * count) < 4 * count) {
      return Failed(kBitmapTruncatedHeader, "file ends inside the bit-field masks");
    }
    for (size_t c = 0; c < count; ++c) masks[c] = U32(fields + 4 * c);
    h_.headersEnd += 4 * count;
  } else {
    for (uint32_t c = 0; c < 4; ++c) {
      if (kInfoHeaderSize + 4 * c + 4 <= h_.headerSize) {
        masks[c] = U32(h_.info + kInfoHeaderSize + 4 * c);
      }
    }
  }
  std::string problem = MaskProblem(masks, h_.bitCount);
  if (!problem.empty()) return Failed(kBitmapUnsupported, problem);
  return kBitmapRead;
}

int32_t BitmapDecoder::SizeImage() {
  rows_ = static_cast<uint32_t>(h_.height < 0 ? -int64_t{h_.height} : h_.height);
  columns_ = static_cast<uint32_t>(h_.width);
  // Both sides are below 2^16, so the product fits.
  if (uint64_t{rows_} * columns_ > qor_Image::PixelLimit()) {
    return Failed(kBitmapTooLarge,
                  "more pixels than the limit of " + std::to_string(qor_Image::PixelLimit()));
  }
  if (!image_->SetSize(rows_, columns_)) {
    return Failed(kBitmapTooLarge, "not enough memory for " + std::to_string(columns_) + " x " +
                                       std::to_string(rows_) + " pixels");
  }
  return kBitmapRead;
}

int32_t BitmapDecoder::Decode() {
  if (layout_ != Layout::kDirect && layout_ != Layout::kRle24) {
    int32_t result = ReadColourTable();
    if (result != kBitmapRead) return result;
  }
  if (layout_ == Layout::kIndexed || layout_ == Layout::kDirect) return DecodeRows();
  return DecodeRunLengths();
}

// The table is what lies between the headers and the pixel data, up to 2^bits entries, whatever
// the colour count field says: writers disagree on that field, never on where the pixels start.
int32_t BitmapDecoder::ReadColourTable() {
  const uint32_t entrySize = h_.family == HeaderFamily::kCore ? 3 : 4;
  const uint32_t entries = 1u << h_.bitCount;
  const uint64_t room = (h_.pixelOffset - h_.headersEnd) / entrySize;  // offset checked above
  uint32_t wanted = room < entries ? static_cast<uint32_t>(room) : entries;
  uint8_t table[256 * 4];
  size_t got = source_.ReadAt(h_.headersEnd, table, size_t{wanted} * entrySize);
  coloursPresent_ = static_cast<uint32_t>(got / entrySize);
  for (uint32_t i = 0; i < coloursPresent_; ++i) {
    const uint8_t* entry = table + size_t{i} * entrySize;  // blue, green, red
    colours_[i] = qor_MakePixel8(entry[2], entry[1], entry[0]);
  }
  return kBitmapRead;
}

// An index without a table entry paints black and marks the picture: its colour is unknown.
uint64_t BitmapDecoder::Colour(uint32_t index) {
  if (index < coloursPresent_) return colours_[index];
  if (!badIndexSeen_) {
    badIndexSeen_ = true;
    Damaged("colour index " + std::to_string(index) + " beyond the colour table of " +
            std::to_string(coloursPresent_) + " entries");
  }
  return kBlack;
}

// Uncompressed rows from the pixel data offset, bottom-up for a positive height, each padded to a
// multiple of four bytes. A row counts as read once its pixel bytes are there, so a file that
// leaves out the padding of its last row is complete.
int32_t BitmapDecoder::DecodeRows() {
  const uint32_t bits = h_.bitCount;
  const uint64_t pixelBytes = (uint64_t{columns_} * bits + 7) / 8;  // below 2^21
  const uint64_t rowSize = (uint64_t{columns_} * bits + 31) / 32 * 4;
  // Four spare bytes: a direct-colour pixel is read as the 32-bit value at its first byte.
  std::vector<uint8_t> row(static_cast<size_t>(rowSize) + 4);

  const Channel red(h_.masks[0]), green(h_.masks[1]), blue(h_.masks[2]), alpha(h_.masks[3]);
  const uint32_t bytesPerPixel = bits / 8;
  const uint32_t indexMask = layout_ == Layout::kIndexed ? (1u << bits) - 1 : 0;  // bits <= 8
  auto decode = [&](const uint8_t* bytes, uint32_t count, uint64_t* pixels) {
    if (layout_ == Layout::kIndexed) {
      for (uint32_t x = 0; x < count; ++x) {
        uint32_t bit = x * bits;
        uint32_t shift = 8 - bits - bit % 8;
        pixels[x] = Colour((bytes[bit / 8] >> shift) & indexMask);
      }
      return;
    }
    for (uint32_t x = 0; x < count; ++x) {
      uint32_t value = U32(bytes + size_t{x} * bytesPerPixel);
      uint8_t r = red.Read(value), g = green.Read(value), b = blue.Read(value);
      if (alpha.Present()) {
        uint8_t a = alpha.Read(value);
        r = OverWhite(r, a), g = OverWhite(g, a), b = OverWhite(b, a);
      }
      pixels[x] = qor_MakePixel8(r, g, b);
    }
  };

  uint32_t complete = 0;
  for (; complete < rows_; ++complete) {
    const uint32_t imageRow = h_.height > 0 ? rows_ - 1 - complete : complete;
    const uint64_t offset = h_.pixelOffset + uint64_t{complete} * rowSize;  // below 2^48
    const size_t got = source_.ReadAt(offset, row.data(), static_cast<size_t>(rowSize));
    uint64_t* pixels = image_->Row(imageRow);
    if (got >= pixelBytes) {
      decode(row.data(), columns_, pixels);
      continue;
    }
    // The file ends inside this row: what it holds shows, the rest stays black.
    std::memset(row.data() + got, 0, row.size() - got);
    const uint32_t present = static_cast<uint32_t>(uint64_t{got} * 8 / bits);
    decode(row.data(), present, pixels);
    std::fill(pixels + present, pixels + columns_, kBlack);
    for (uint32_t i = complete + 1; i < rows_; ++i) {
      uint64_t* rest = image_->Row(h_.height > 0 ? rows_ - 1 - i : i);
      std::fill(rest, rest + columns_, kBlack);
    }
    break;
  }
  if (complete == 0) {
    return Failed(kBitmapPixelDataMissing, "file ends before the first complete row");
  }
  if (complete < rows_) {
    // Replaces a bad-index mark from the cut row: the cut is what the user must hear about.
    damage_.clear();
    Damaged("truncated: " + std::to_string(complete) + " of " + std::to_string(rows_) +
            " rows read");
  }
  return kBitmapRead;
}

// RLE8, RLE4 and OS/2 RLE24, always bottom-up. Commands: a count and a value (a run), or 0 and an
// escape: 0 end of line, 1 end of bitmap, 2 a move right and up by the next two bytes, 3 and up
// that many literal pixels, padded to an even number of bytes. Pixels the stream never sets show
// white, as they would show the background under a Windows viewer; an end of bitmap before the
// last row is a valid way to leave the rest unset.
int32_t BitmapDecoder::DecodeRunLengths() {
  for (uint32_t r = 0; r < rows_; ++r) std::fill(image_->Row(r), image_->Row(r) + columns_, kWhite);

  ByteStream stream(source_, h_.pixelOffset);
  // 64-bit positions: moves and runs past the edge add up without limit in a hostile file.
  uint64_t x = 0, y = 0, written = 0;
  bool ended = false, outside = false;
  auto put = [&](uint64_t pixel) {
    if (x < columns_ && y < rows_) {
      image_->Row(static_cast<uint32_t>(rows_ - 1 - y))[x] = pixel;
      ++written;
    } else {
      outside = true;
    }
    ++x;
  };
  auto rgb = [&](uint8_t* blueGreenRed) {
    return stream.Next(blueGreenRed) && stream.Next(blueGreenRed + 1) &&
           stream.Next(blueGreenRed + 2);
  };

  for (;;) {
    uint8_t count, code;
    if (!stream.Next(&count) || !stream.Next(&code)) break;
    if (count > 0) {
      uint64_t first, second;
      if (layout_ == Layout::kRle24) {
        uint8_t bgr[3] = {code, 0, 0};
        if (!stream.Next(bgr + 1) || !stream.Next(bgr + 2)) break;
        first = second = qor_MakePixel8(bgr[2], bgr[1], bgr[0]);
      } else if (layout_ == Layout::kRle4) {
        first = Colour(code >> 4), second = Colour(code & 0x0F);
      } else {
        first = second = Colour(code);
      }
      for (uint32_t i = 0; i < count; ++i) put(i % 2 == 0 ? first : second);
    } else if (code == 0) {
      x = 0, ++y;
    } else if (code == 1) {
      ended = true;
      break;
    } else if (code == 2) {
      uint8_t right, up;
      if (!stream.Next(&right) || !stream.Next(&up)) break;
      x += right, y += up;
    } else {
      // Literal pixels; the byte count, not the pixel count, is padded.
      uint32_t bytes = 0;
      bool cut = false;
      uint8_t value = 0;
      for (uint32_t i = 0; i < code && !cut; ++i) {
        if (layout_ == Layout::kRle24) {
          uint8_t bgr[3];
          cut = !rgb(bgr);
          if (!cut) put(qor_MakePixel8(bgr[2], bgr[1], bgr[0]));
          bytes += 3;
        } else if (layout_ == Layout::kRle4) {
          if (i % 2 == 0) {
            cut = !stream.Next(&value);
            ++bytes;
          }
          if (!cut) put(Colour(i % 2 == 0 ? value >> 4 : value & 0x0F));
        } else {
          cut = !stream.Next(&value);
          ++bytes;
          if (!cut) put(Colour(value));
        }
      }
      if (cut) break;
      if (bytes % 2 == 1 && !stream.Next(&value)) break;
    }
    if (outside && y >= rows_) break;  // nothing further can land in the picture
  }

  if (outside) {
    if (written == 0) return Failed(kBitmapPixelDataMissing, "RLE data runs past the image");
    Damaged("RLE data runs past the image");
  } else if (!ended) {
    // Without its end-of-bitmap code the stream is still whole once it has reached the end.
    if (written == 0)
      return Failed(kBitmapPixelDataMissing, "RLE data ends before the first pixel");
    if (y < rows_ && !(y + 1 == rows_ && x >= columns_)) Damaged("RLE data ends early");
  }
  return kBitmapRead;
}

// The colour profile a 124-byte header may embed goes with the picture, so that the savers write
// it out and the colours keep their meaning; the pixels stay as stored, like every loader's.
void BitmapDecoder::AttachColourProfile() {
  if (h_.headerSize != kLargestHeaderSize || U32(h_.info + 56) != kProfileEmbedded) return;
  const uint64_t offset = kFileHeaderSize + uint64_t{U32(h_.info + 112)};
  const uint32_t size = U32(h_.info + 116);
  if (size == 0) return;
  if (size < kIccHeaderSize || size > kLargestProfile || offset + size > h_.fileSize) {
    Damaged("embedded colour profile lies outside the file");
    return;
  }
  std::vector<uint8_t> profile(size);
  if (source_.ReadAt(offset, profile.data(), size) < size ||
      std::memcmp(profile.data() + 36, "acsp", 4) != 0) {
    Damaged("embedded colour profile unreadable");
    return;
  }
  image_->SetInfo(pxb::plugin::kInfoIccProfile, profile.data(), size);
}

// Fields the decoding never needs, but whose nonsense values show a corrupt header.
void BitmapDecoder::CheckUnusedFields() {
  if (h_.declaredFileSize > h_.fileSize) {
    Damaged("file size field says " + std::to_string(h_.declaredFileSize) +
            " bytes, the file has " + std::to_string(h_.fileSize));
  }
  if (h_.imageSize > h_.fileSize - h_.pixelOffset) {
    Damaged("image size field says " + std::to_string(h_.imageSize) + " bytes, the file has " +
            std::to_string(h_.fileSize - h_.pixelOffset) + " after the pixel data offset");
  }
  if (h_.xDensity < 0 || h_.xDensity > kLargestDensity || h_.yDensity < 0 ||
      h_.yDensity > kLargestDensity) {
    Damaged("resolution field out of range");
  }
  const bool tabled = layout_ != Layout::kDirect && layout_ != Layout::kRle24;
  if (tabled && h_.coloursUsed > (1u << h_.bitCount) &&
      uint64_t{h_.coloursUsed} * 4 > h_.pixelOffset - h_.headersEnd) {
    Damaged("colour count field " + std::to_string(h_.coloursUsed) + " out of range");
  }
}

void RemoveAll(qor_Image* image, uint8_t tag) {
  for (int32_t i = image->FindInfo(tag); i >= 0; i = image->FindInfo(tag)) {
    if (!image->RemoveInfo(i)) break;
  }
}

// Leaves no picture, and no stale pixels for a caller that looks anyway, with the reason.
int32_t Refuse(qor_Image* image, int32_t code, const std::string& reason) {
  image->SetSize(0, 0);
  RemoveAll(image, pxb::plugin::kInfoDamaged);
  RemoveAll(image, pxb::plugin::kInfoIccProfile);
  return pxb::plugin::Fail(image, code, reason.c_str());
}

int32_t ReadBitmap(const ByteSource& source, qor_Image* image) {
  // The marks describe this load, not one before it into the same image.
  RemoveAll(image, pxb::plugin::kInfoDamaged);
  RemoveAll(image, pxb::plugin::kInfoFailureReason);
  RemoveAll(image, pxb::plugin::kInfoIccProfile);
  if (image->BytesPerPixel() != sizeof(uint64_t)) {
    return Refuse(image, kBitmapUnsupported, "the image does not hold 64-bit pixels");
  }
  BitmapDecoder decoder(source, image);
  int32_t result = decoder.Run();
  if (result != kBitmapRead) return Refuse(image, result, decoder.Reason());
  if (!decoder.Damage().empty()) pxb::plugin::MarkDamaged(image, decoder.Damage().c_str());
  return kBitmapRead;
}

}  // namespace

int32_t ReadBitmapMemory(const uint8_t* data, size_t size, qor_Image* image) {
  if (image == nullptr) return kBitmapCannotOpen;
  return ReadBitmap(MemorySource(data, data == nullptr ? 0 : size), image);
}

int32_t ReadBitmapFile(const char* path, qor_Image* image) {
  if (path == nullptr || image == nullptr) return kBitmapCannotOpen;
  auto cannotOpen = [image](const char* why) {
    return Refuse(image, kBitmapCannotOpen, std::string("cannot open: ") + why);
  };
  // Non-blocking, so that a FIFO named like a bitmap cannot hang the worker.
  pxb::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return cannotOpen(std::strerror(errno));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return cannotOpen(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return cannotOpen("not a regular file");
  return ReadBitmap(FileSource(std::move(fd), static_cast<uint64_t>(st.st_size)), image);
}

}  // namespace stdfx
