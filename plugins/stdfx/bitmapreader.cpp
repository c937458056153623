#include "plugins/stdfx/bitmapreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/unique_fd.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {

using ns_qorlib::qor_Image;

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

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kLargestHeaderSize = 124;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;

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
  uint8_t Read(uint32_t value) const {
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

struct Header {
  uint32_t pixelOffset;
  uint32_t headerSize;
  uint32_t width;
  int32_t height;
  uint32_t bitCount;
  uint32_t compression;
  uint8_t info[kLargestHeaderSize];
};

void Blacken(qor_Image* image) {
  if (image->Pixels() != nullptr) {
    std::memset(image->Pixels(), 0, size_t{image->Height()} * image->Width() * sizeof(uint64_t));
  }
}

// Reads the file's rows from the pixel data offset, bottom-up for a positive height. Each row goes
// to decode(rowBytes, pixelsPresent, imagePixels); pixels the file lacks are set black.
template <class Decode>
void ReadRows(const ByteSource& source, const Header& header, uint64_t rowSize,
              uint64_t bitsPerPixel, qor_Image* image, Decode decode) {
  uint32_t rows = image->Height();
  uint32_t width = image->Width();
  // Four spare bytes: a pixel is read as the 32-bit value starting at its first byte.
  std::vector<uint8_t> row(static_cast<size_t>(rowSize) + 4);
  for (uint32_t i = 0; i < rows; ++i) {
    uint32_t imageRow = header.height >= 0 ? rows - 1 - i : i;
    size_t got = source.ReadAt(header.pixelOffset + uint64_t{i} * rowSize, row.data(),
                               static_cast<size_t>(rowSize));
    std::memset(row.data() + got, 0, row.size() - got);
    uint64_t present = uint64_t{got} * 8 / bitsPerPixel;  // pixels with all their bits in the file
    uint32_t decoded = present < width ? static_cast<uint32_t>(present) : width;
    uint64_t* pixels = image->Row(imageRow);
    decode(row.data(), decoded, pixels);
    for (uint32_t x = decoded; x < width; ++x) pixels[x] = 0;
  }
}

int32_t ReadDirectColour(const ByteSource& source, const Header& header, qor_Image* image) {
  uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
  if (header.headerSize >= kInfoHeaderSize) {
    bool bitFields = false;
    if (header.compression == kCompressionBitFields && header.bitCount != 24) {
      bitFields = true;
    } else if (header.compression != kCompressionNone) {
      return kBitmapUnsupported;
    } else if (header.bitCount == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    }
    if (bitFields) {
      // Right after a 40-byte header, or the header's own mask fields: the same file offset.
      uint8_t fields[12];
      if (header.headerSize > kInfoHeaderSize) {
        std::memcpy(fields, header.info + kInfoHeaderSize, sizeof fields);
      } else if (source.ReadAt(kFileHeaderSize + kInfoHeaderSize, fields, sizeof fields) <
                 sizeof fields) {
        return kBitmapTruncatedHeader;
      }
      for (int c = 0; c < 3; ++c) masks[c] = U32(fields + 4 * c);
    }
  }
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
  const uint32_t bytesPerPixel = header.bitCount / 8;
  const uint64_t rowSize = (uint64_t{header.width} * bytesPerPixel + 3) / 4 * 4;
  ReadRows(source, header, rowSize, header.bitCount, image,
           [&](const uint8_t* row, uint32_t count, uint64_t* pixels) {
             for (uint32_t x = 0; x < count; ++x) {
               uint32_t value = U32(row + size_t{x} * bytesPerPixel);
               pixels[x] =
                   ns_qorlib::qor_MakePixel8(red.Read(value), green.Read(value), blue.Read(value));
             }
           });
  return kBitmapRead;
}

int32_t ReadIndexedColour(const ByteSource& source, const Header& header, qor_Image* image) {
  if (header.headerSize >= kInfoHeaderSize && header.compression != kCompressionNone) {
    return kBitmapUnsupported;  // run-length encoding
  }
  // Always 2^bits entries, whatever the header says is used; entries the file lacks are black.
  const uint32_t bits = header.bitCount;
  const uint32_t entries = 1u << bits;
  const uint32_t entrySize = header.headerSize == kCoreHeaderSize ? 3 : 4;
  uint8_t table[256 * 4] = {};
  source.ReadAt(kFileHeaderSize + header.headerSize, table, size_t{entries} * entrySize);
  uint64_t colours[256];
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* entry = table + size_t{i} * entrySize;  // blue, green, red
    colours[i] = ns_qorlib::qor_MakePixel8(entry[2], entry[1], entry[0]);
  }
  const uint64_t rowSize = (uint64_t{header.width} * bits + 31) / 32 * 4;
  ReadRows(source, header, rowSize, bits, image,
           [&](const uint8_t* row, uint32_t count, uint64_t* pixels) {
             for (uint32_t x = 0; x < count; ++x) {
               uint32_t bit = x * bits;
               uint32_t shift = 8 - bits - bit % 8;
               pixels[x] = colours[(row[bit / 8] >> shift) & (entries - 1)];
             }
           });
  return kBitmapRead;
}

int32_t ReadBitmap(const ByteSource& source, qor_Image* image) {
  if (image->BytesPerPixel() != sizeof(uint64_t)) return kBitmapUnsupported;
  Header header{};
  uint8_t fileHeader[kFileHeaderSize];
  size_t got = source.ReadAt(0, fileHeader, sizeof fileHeader);
  if (got < 2 || fileHeader[0] != 'B' || fileHeader[1] != 'M') return kBitmapNotBitmap;
  if (got < sizeof fileHeader) return kBitmapTruncatedHeader;
  header.pixelOffset = U32(fileHeader + 10);

  if (source.ReadAt(kFileHeaderSize, header.info, 4) < 4) return kBitmapTruncatedHeader;
  header.headerSize = U32(header.info);
  if (header.headerSize != kCoreHeaderSize && header.headerSize != kInfoHeaderSize &&
      header.headerSize != 108 && header.headerSize != kLargestHeaderSize) {
    return kBitmapUnsupported;
  }
  if (source.ReadAt(kFileHeaderSize, header.info, header.headerSize) < header.headerSize) {
    return kBitmapTruncatedHeader;
  }
  if (header.headerSize == kCoreHeaderSize) {
    header.width = U16(header.info + 4);
    header.height = static_cast<int16_t>(U16(header.info + 6));
    header.bitCount = U16(header.info + 10);
    header.compression = kCompressionNone;
  } else {
    auto width = static_cast<int32_t>(U32(header.info + 4));
    auto height = static_cast<int32_t>(U32(header.info + 8));
    if (width < 0 || width > 65535 || height < -32768 || height > 32767) {
      return kBitmapSideOutOfRange;
    }
    header.width = static_cast<uint32_t>(width);
    header.height = height;
    header.bitCount = U16(header.info + 14);
    header.compression = U32(header.info + 16);
  }
  if (header.bitCount == 0) return kBitmapUnsupported;
  if (header.pixelOffset > source.Size()) return kBitmapPixelDataMissing;

  uint32_t rows =
      static_cast<uint32_t>(header.height < 0 ? -int64_t{header.height} : header.height);
  if (uint64_t{rows} * header.width > qor_Image::PixelLimit()) return kBitmapTooLarge;
  if (!image->SetSize(rows, header.width)) return kBitmapTooLarge;

  int32_t result = kBitmapRead;
  switch (header.bitCount) {
    case 16:
    case 24:
    case 32:
      result = ReadDirectColour(source, header, image);
      break;
    case 1:
    case 4:
    case 8:
      result = ReadIndexedColour(source, header, image);
      break;
    default:  // sized, nothing to decode
      Blacken(image);
      return kBitmapRead;
  }
  // A refused compression leaves the image at its new size, and never with stale memory.
  if (result != kBitmapRead) Blacken(image);
  return result;
}

}  // namespace

int32_t ReadBitmapMemory(const uint8_t* data, size_t size, qor_Image* image) {
  if (image == nullptr) return kBitmapCannotOpen;
  return ReadBitmap(MemorySource(data, data == nullptr ? 0 : size), image);
}

int32_t ReadBitmapFile(const char* path, qor_Image* image) {
  if (path == nullptr || image == nullptr) return kBitmapCannotOpen;
  // Non-blocking, so that a FIFO named like a bitmap cannot hang the worker.
  pxb::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return kBitmapCannotOpen;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kBitmapCannotOpen;
  return ReadBitmap(FileSource(std::move(fd), static_cast<uint64_t>(st.st_size)), image);
}

}  // namespace stdfx
