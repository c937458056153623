#include "plugins/codecs/pngfx/png_codec.h"

#include <png.h>

#include <cstring>
#include <vector>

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

[[noreturn]] void FailWithJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep target, png_size_t length) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (length > input->size - input->position) png_error(png, "truncated");
  std::memcpy(target, input->data + input->position, length);
  input->position += length;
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
  size_t rowBytes;
  uint64_t storedBytes;  // the rows as filtered and deflated, before compression
};

// The functions that libpng may leave by longjmp hold no object with a destructor.
int32_t ReadHeader(ReadHandle* h, MemoryInput* input, Header* header) {
  if (setjmp(png_jmpbuf(h->png)) != 0) return kCannotDecode;
  png_set_read_fn(h->png, input, &ReadFromMemory);
  png_read_info(h->png, h->info);
  png_get_IHDR(h->png, h->info, &header->width, &header->height, &header->bitDepth,
               &header->colourType, nullptr, nullptr, nullptr);
  uint64_t bitsPerPixel = uint64_t{png_get_channels(h->png, h->info)} * header->bitDepth;
  header->storedBytes = uint64_t{header->height} * ((header->width * bitsPerPixel + 7) / 8 + 1);

  png_set_expand(h->png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (header->bitDepth == 16) png_set_swap(h->png);
#endif
  png_set_interlace_handling(h->png);
  png_read_update_info(h->png, h->info);
  header->channels = png_get_channels(h->png, h->info);
  header->bitDepth = png_get_bit_depth(h->png, h->info);
  header->rowBytes = png_get_rowbytes(h->png, h->info);
  return kOk;
}

int32_t ReadRows(ReadHandle* h, png_bytepp rows) {
  if (setjmp(png_jmpbuf(h->png)) != 0) return kCannotDecode;
  png_read_image(h->png, rows);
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
void ConvertRowsInPlace(qor_Image* image, SampleLayout layout, int bitDepth) {
  uint32_t width = image->Width();
  size_t bytesPerSample = bitDepth == 16 ? 2 : 1;
  size_t stride = SampleCount(layout) * bytesPerSample;
  for (uint32_t y = 0; y < image->Height(); ++y) {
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
  png_init_io(h->png, output);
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
  if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return kCannotDecode;
  ReadHandle h;
  h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &FailWithJump, &IgnoreWarning);
  if (h.png == nullptr) return kOutOfMemory;
  h.info = png_create_info_struct(h.png);
  if (h.info == nullptr) return kOutOfMemory;

  MemoryInput input{data, size, 0};
  Header header{};
  int32_t result = ReadHeader(&h, &input, &header);
  if (result != kOk) return result;
  if (!FitsPixelLimit(header.width, header.height)) return kTooLarge;
  if (header.storedBytes > uint64_t{size} * kMaxDeflateRatio) return kTooLarge;
  bool supported = (header.bitDepth == 8 || header.bitDepth == 16) && header.channels >= 1 &&
                   header.channels <= 4 && header.rowBytes <= size_t{header.width} * 8;
  if (!supported) return kCannotDecode;

  if (!image->SetSize(header.height, header.width)) return kOutOfMemory;
  std::vector<png_bytep> rows(header.height);
  for (uint32_t y = 0; y < header.height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(image->Row(y));
  }
  result = ReadRows(&h, rows.data());
  if (result != kOk) return result;
  ConvertRowsInPlace(image, LayoutOf(header.channels), header.bitDepth);
  AttachMetadata(h, image);
  return kOk;
}

int32_t EncodePng(const qor_Image& image, const PngEncodeOptions& options, FILE* output) {
  if (image.Width() == 0 || image.Height() == 0 || image.Pixels() == nullptr) return kEmptyImage;
  size_t rowBytes = 0;
  if (!MultiplySize(image.Width(), options.sixteenBit ? 6 : 3, &rowBytes)) return kTooLarge;
  std::vector<uint8_t> rowBuffer(rowBytes);
  std::vector<uint8_t> exif = ExifForSaving(image);
  std::vector<uint8_t> icc = IccProfileForSaving(image, IccColourSpace::kRgb);

  WriteHandle h;
  h.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &FailWithJump, &IgnoreWarning);
  if (h.png == nullptr) return kOutOfMemory;
  h.info = png_create_info_struct(h.png);
  if (h.info == nullptr) return kOutOfMemory;
  return WritePng(&h, image, options, output, exif, icc, rowBuffer.data());
}

}  // namespace pngfx
