#include "plugins/codecs/pngfx/png_codec.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pluginhost/plugininterface.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/exif.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"

namespace pngfx {
namespace {

using ns_qorlib::qor_Image;
using namespace pxb::codecs;

// Deflate expands a byte into at most 1032 bytes, so a file smaller than its rows divided by that
// cannot hold them.
constexpr uint64_t kMaxDeflateRatio = 1032;

// What libpng said before it gave up, and for a write, the system's error of the failed write.
struct Messages {
  char error[256] = "damaged PNG data";
  int systemError = 0;
  bool endOfData = false;  // the read ran past the end of the file
};

[[noreturn]] void FailWithJump(png_structp png, png_const_charp message) {
  auto* messages = static_cast<Messages*>(png_get_error_ptr(png));
  if (messages != nullptr) {
    std::snprintf(messages->error, sizeof messages->error, "%s",
                  message != nullptr ? message : "libpng error");
  }
  png_longjmp(png, 1);
}
// Plugins show no messages; libpng's warnings concern ancillary data only.
void IgnoreWarning(png_structp, png_const_charp) {}

constexpr char kEndOfData[] = "unexpected end of file";
constexpr size_t kImageDataReadSize = 256;

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep target, png_size_t length) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (length > input->size - input->position) {
    if (auto* messages = static_cast<Messages*>(png_get_error_ptr(png))) messages->endOfData = true;
    png_error(png, kEndOfData);
  }
  std::memcpy(target, input->data + input->position, length);
  input->position += length;
}

// The stdio writer of libpng reports a short write as "Write Error"; this one keeps errno.
void WriteToFile(png_structp png, png_bytep data, png_size_t length) {
  auto* file = static_cast<FILE*>(png_get_io_ptr(png));
  errno = 0;
  if (std::fwrite(data, 1, length, file) != length) {
    if (auto* messages = static_cast<Messages*>(png_get_error_ptr(png))) {
      messages->systemError = errno != 0 ? errno : EIO;
    }
    png_error(png, "write error");
  }
}

void FlushFile(png_structp png) {
  auto* file = static_cast<FILE*>(png_get_io_ptr(png));
  errno = 0;
  if (std::fflush(file) != 0) {
    if (auto* messages = static_cast<Messages*>(png_get_error_ptr(png))) {
      messages->systemError = errno != 0 ? errno : EIO;
    }
    png_error(png, "write error");
  }
}

// Where the last IDAT chunk of a file ends (after its CRC), by a walk over the chunk headers;
// 0 when the walk finds none. An error that libpng reports after it has read beyond this point
// concerns the chunks after the image data.
size_t EndOfImageData(const uint8_t* data, size_t size) {
  size_t at = 8, end = 0;
  while (size - at >= 12) {
    uint32_t length = (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) |
                      (uint32_t{data[at + 2]} << 8) | data[at + 3];
    if (length > size - at - 12) break;
    if (std::memcmp(data + at + 4, "IDAT", 4) == 0) end = at + 12 + length;
    at += 12 + length;
  }
  return end;
}

struct ReadHandle {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReadHandle() = default;
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  ~ReadHandle() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

struct Header {
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int colourType;
  int channels;  // after the transformations
  int passes;    // 7 for an interlaced file
  size_t rowBytes;
  uint64_t storedBytes;  // the rows as filtered and deflated, before compression
};

// The functions that libpng may leave by longjmp hold no object with a destructor.
int32_t ReadHeader(ReadHandle* h, MemoryInput* input, Header* header) {
  if (setjmp(png_jmpbuf(h->png)) != 0) return kCannotDecode;
  png_set_read_fn(h->png, input, &ReadFromMemory);
  // Image data is read in small pieces, so that a file that ends early yields the rows before
  // its end rather than failing on one large read.
  png_set_compression_buffer_size(h->png, kImageDataReadSize);
  png_read_info(h->png, h->info);
  png_get_IHDR(h->png, h->info, &header->width, &header->height, &header->bitDepth,
               &header->colourType, nullptr, nullptr, nullptr);
  uint64_t bitsPerPixel = uint64_t{png_get_channels(h->png, h->info)} * header->bitDepth;
  header->storedBytes = uint64_t{header->height} * ((header->width * bitsPerPixel + 7) / 8 + 1);

  png_set_expand(h->png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (header->bitDepth == 16) png_set_swap(h->png);
#endif
  header->passes = png_set_interlace_handling(h->png);
  png_read_update_info(h->png, h->info);
  header->channels = png_get_channels(h->png, h->info);
  header->bitDepth = png_get_bit_depth(h->png, h->info);
  header->rowBytes = png_get_rowbytes(h->png, h->info);
  return kOk;
}

// How far the reading of the rows got.
struct RowProgress {
  uint32_t pass = 0;
  uint32_t row = 0;  // rows complete in `pass`
  bool rowsComplete = false;
};

int32_t ReadRows(ReadHandle* h, const Header& header, png_bytepp rows, RowProgress* progress) {
  if (setjmp(png_jmpbuf(h->png)) != 0) return kCannotDecode;
  for (progress->pass = 0; progress->pass < static_cast<uint32_t>(header.passes);
       ++progress->pass) {
    for (progress->row = 0; progress->row < header.height; ++progress->row) {
      png_read_row(h->png, rows[progress->row], nullptr);
    }
  }
  progress->rowsComplete = true;
  png_read_end(h->png, h->info);  // eXIf may follow the image data
  return kOk;
}

SampleLayout LayoutOf(int channels) {
  switch (channels) {
    case 1:
      return SampleLayout::kGray;
    case 2:
      return SampleLayout::kGrayAlpha;
    case 3:
      return SampleLayout::kRgb;
    default:
      return SampleLayout::kRgba;
  }
}

// The rows were read into the pixel block itself (a pixel holds at least as many bytes as its
// samples); walking each row from its end turns samples into pixels without overwriting samples
// still to be read.
void ConvertRowsInPlace(qor_Image* image, uint32_t rowCount, SampleLayout layout, int bitDepth) {
  uint32_t width = image->Width();
  size_t bytesPerSample = bitDepth == 16 ? 2 : 1;
  size_t stride = SampleCount(layout) * bytesPerSample;
  for (uint32_t y = 0; y < rowCount; ++y) {
    uint64_t* row = image->Row(y);
    const auto* samples = reinterpret_cast<const uint8_t*>(row);
    for (uint32_t x = width; x-- > 0;) {
      alignas(8) uint8_t pixelSamples[8];
      std::memcpy(pixelSamples, samples + size_t{x} * stride, stride);
      if (bitDepth == 16) {
        uint16_t wide[4];
        std::memcpy(wide, pixelSamples, stride);
        StoreRow16(wide, layout, 1, row + x);
      } else {
        StoreRow8(pixelSamples, layout, 1, row + x);
      }
    }
  }
  // Rows the file did not hold show white, as a transparent area would.
  const uint64_t white = bitDepth == 16 ? ns_qorlib::qor_MakePixel(65535, 65535, 65535)
                                        : ns_qorlib::qor_MakePixel8(255, 255, 255);
  for (uint32_t y = rowCount; y < image->Height(); ++y) {
    uint64_t* row = image->Row(y);
    for (uint32_t x = 0; x < width; ++x) row[x] = white;
  }
}

void AttachMetadata(const ReadHandle& h, qor_Image* image) {
  png_uint_32 exifSize = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(h.png, h.info, &exifSize, &exif) != 0 && exif != nullptr) {
    AttachExif(image, exif, exifSize);
  }
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileSize = 0;
  if (png_get_iCCP(h.png, h.info, &name, &compression, &profile, &profileSize) != 0 &&
      profile != nullptr) {
    AttachIccProfile(image, profile, profileSize);
  }
}

// ---- encoding

struct WriteHandle {
  png_structp png = nullptr;
  png_infop info = nullptr;
  WriteHandle() = default;
  WriteHandle(const WriteHandle&) = delete;
  WriteHandle& operator=(const WriteHandle&) = delete;
  ~WriteHandle() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }
};

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

int32_t WritePng(WriteHandle* h, const qor_Image& image, const PngEncodeOptions& options,
                 FILE* output, const std::vector<uint8_t>& exif, const std::vector<uint8_t>& icc,
                 uint8_t* rowBuffer) {
  if (setjmp(png_jmpbuf(h->png)) != 0) return kCannotWrite;
  png_set_write_fn(h->png, output, &WriteToFile, &FlushFile);
  // A profile that libpng finds fault with is left out instead of failing the save.
  png_set_benign_errors(h->png, 1);
  png_set_compression_level(h->png, Clamp(options.compressionLevel, 0, 9));
  int bitDepth = options.sixteenBit ? 16 : 8;
  png_set_IHDR(h->png, h->info, image.Width(), image.Height(), bitDepth, PNG_COLOR_TYPE_RGB,
               options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!icc.empty()) {
    png_set_iCCP(h->png, h->info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, icc.data(),
                 static_cast<png_uint_32>(icc.size()));
  }
  if (exif.size() > kExifPrefixSize) {
    // eXIf holds the TIFF structure without the "Exif\0\0" of the JPEG segment.
    png_set_eXIf_1(h->png, h->info, static_cast<png_uint_32>(exif.size() - kExifPrefixSize),
                   const_cast<png_bytep>(exif.data() + kExifPrefixSize));
  }
  png_write_info(h->png, h->info);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (bitDepth == 16) png_set_swap(h->png);
#endif
  int passes = png_set_interlace_handling(h->png);
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < image.Height(); ++y) {
      if (bitDepth == 16) {
        LoadRowRgb16(image.Row(y), image.Width(), reinterpret_cast<uint16_t*>(rowBuffer));
      } else {
        LoadRowRgb8(image.Row(y), image.Width(), rowBuffer);
      }
      png_write_row(h->png, rowBuffer);
    }
  }
  png_write_end(h->png, h->info);
  return kOk;
}

}  // namespace

int32_t DecodePng(const uint8_t* data, size_t size, qor_Image* image) {
  using pxb::plugin::Fail;
  if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    return Fail(image, kCannotDecode, "not a PNG file");
  }
  Messages messages;
  ReadHandle h;
  h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, &FailWithJump, &IgnoreWarning);
  if (h.png == nullptr) return Fail(image, kOutOfMemory, DefaultReason(kOutOfMemory));
  h.info = png_create_info_struct(h.png);
  if (h.info == nullptr) return Fail(image, kOutOfMemory, DefaultReason(kOutOfMemory));

  MemoryInput input{data, size, 0};
  Header header{};
  if (ReadHeader(&h, &input, &header) != kOk) return Fail(image, kCannotDecode, messages.error);
  if (!FitsPixelLimit(header.width, header.height)) return FailOverPixelLimit(image);
  if (header.storedBytes > uint64_t{size} * kMaxDeflateRatio) {
    std::string reason = "the header claims " + std::to_string(header.width) + " x " +
                         std::to_string(header.height) + " pixels, more than a file of " +
                         std::to_string(size) + " bytes can hold";
    return Fail(image, kTooLarge, reason.c_str());
  }
  bool supported = (header.bitDepth == 8 || header.bitDepth == 16) && header.channels >= 1 &&
                   header.channels <= 4 && header.rowBytes <= size_t{header.width} * 8 &&
                   (header.passes == 1 || header.passes == 7);
  if (!supported) return Fail(image, kCannotDecode, "unsupported PNG sample layout");

  if (!image->SetSize(header.height, header.width)) {
    return Fail(image, kOutOfMemory, DefaultReason(kOutOfMemory));
  }
  std::vector<png_bytep> rows(header.height);
  for (uint32_t y = 0; y < header.height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(image->Row(y));
  }
  RowProgress progress;
  uint32_t rowsRead = header.height;
  if (ReadRows(&h, header, rows.data(), &progress) != kOk) {
    // An error after the image data (a bad or missing chunk behind it, no IEND) costs nothing;
    // one that libpng met while still finishing the image data (its CRC) does.
    size_t imageDataEnd = EndOfImageData(data, size);
    bool afterImageData = progress.rowsComplete &&
                          (input.position > imageDataEnd ||
                           (messages.endOfData && input.position == imageDataEnd));
    if (!afterImageData) {
      std::string reason;
      if (progress.rowsComplete) {
        reason = std::string("damaged image data: ") + messages.error;
      } else if (header.passes > 1) {
        // The passes of an interlaced file spread over the whole picture: no row is complete
        // before the last pass, so nothing can be kept.
        reason = std::string("interlaced image data ends in pass ") +
                 std::to_string(progress.pass + 1) + " of 7: " + messages.error;
        return Fail(image, kCannotDecode, reason.c_str());
      } else {
        rowsRead = progress.row;
        std::string counted =
            std::to_string(rowsRead) + " of " + std::to_string(header.height) + " rows read";
        reason = messages.endOfData ? "truncated: " + counted
                                    : counted + ", then: " + messages.error;
        if (rowsRead == 0) return Fail(image, kCannotDecode, reason.c_str());
      }
      pxb::plugin::MarkDamaged(image, reason.c_str());
    }
  }
  ConvertRowsInPlace(image, rowsRead, LayoutOf(header.channels), header.bitDepth);
  AttachMetadata(h, image);
  return kOk;
}

int32_t EncodePng(const qor_Image& image, const PngEncodeOptions& options, FILE* output,
                  std::string* reason) {
  auto fail = [reason](int32_t code, const char* text) {
    if (reason != nullptr) *reason = text;
    return code;
  };
  if (image.Width() == 0 || image.Height() == 0 || image.Pixels() == nullptr) {
    return fail(kEmptyImage, DefaultReason(kEmptyImage));
  }
  size_t rowBytes = 0;
  if (!MultiplySize(image.Width(), options.sixteenBit ? 6 : 3, &rowBytes)) {
    return fail(kTooLarge, DefaultReason(kTooLarge));
  }
  std::vector<uint8_t> rowBuffer(rowBytes);
  std::vector<uint8_t> exif = ExifForSaving(image);
  std::vector<uint8_t> icc = IccProfileForSaving(image, IccColourSpace::kRgb);

  Messages messages;
  WriteHandle h;
  h.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, &FailWithJump, &IgnoreWarning);
  if (h.png == nullptr) return fail(kOutOfMemory, DefaultReason(kOutOfMemory));
  h.info = png_create_info_struct(h.png);
  if (h.info == nullptr) return fail(kOutOfMemory, DefaultReason(kOutOfMemory));
  int32_t result = WritePng(&h, image, options, output, exif, icc, rowBuffer.data());
  if (result == kOk) return kOk;
  if (messages.systemError != 0) return fail(result, std::strerror(messages.systemError));
  return fail(result, messages.error);
}

}  // namespace pngfx
