/*
 * Encodes one picture as a WebP file in memory. Its channels become interleaved 8-bit RGB, which
 * is imported into a WebPPicture and encoded by libwebp into a memory writer. The bitstream is
 * then either copied out as it is or wrapped by libwebpmux with EXIF and ICCP chunks. Each libwebp
 * object is held by a unique_ptr with its deleter, so every early return frees it.
 */
#include "plugins/codecs/webpfx/webp_encoder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/exif.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"

namespace webpfx {
namespace {

using ns_qorlib::qor_Image;
using namespace pxb::codecs;

struct PictureDeleter {
  void operator()(WebPPicture* picture) const {
    WebPPictureFree(picture);
    delete picture;
  }
};
struct MemoryWriterDeleter {
  void operator()(WebPMemoryWriter* writer) const {
    WebPMemoryWriterClear(writer);
    delete writer;
  }
};
struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
struct DataDeleter {
  void operator()(WebPData* data) const {
    WebPDataClear(data);
    delete data;
  }
};

const char* EncodingErrorText(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "picture size not supported by WebP";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "the picture holds too much detail for one WebP partition";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "the file would exceed 4 GiB";
    default:
      return "libwebp could not encode the picture";
  }
}

// Unlisted errors, such as a user abort or a writer failure, become kCannotWrite.
int32_t ResultOf(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return kOutOfMemory;
    case VP8_ENC_ERROR_BAD_DIMENSION:
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return kTooLarge;
    default:
      return kCannotWrite;
  }
}

// Interleaved 8-bit RGB of the whole picture; false when it cannot be held.
bool RgbSamples(const qor_Image& image, std::vector<uint8_t>* samples) {
  size_t rowBytes = 0, total = 0;
  // Both products are checked, so a width x 3 x height that overflows size_t fails instead of
  // wrapping to a small buffer; for example, 1000 x 3 gives 3000 bytes per row, and 500 rows give
  // 1,500,000.
  if (!MultiplySize(image.Width(), 3, &rowBytes) || !MultiplySize(rowBytes, image.Height(), &total)) {
    return false;
  }
  // A bad_alloc from resize is caught here, so a picture too large to copy is reported as out of
  // memory and no exception leaves the encoder.
  try {
    samples->resize(total);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t y = 0; y < image.Height(); ++y) {
    LoadRowRgb8(image.Row(y), image.Width(), samples->data() + y * rowBytes);
  }
  return true;
}

// The bare bitstream wrapped with EXIF and ICCP chunks; WebP stores the TIFF structure of EXIF
// without the "Exif\0\0" prefix of JPEG.
int32_t AddMetadata(const qor_Image& image, const WebPData& bitstream, std::vector<uint8_t>* file,
                    std::string* reason) {
  std::vector<uint8_t> exif = ExifForSaving(image);
  std::vector<uint8_t> icc = IccProfileForSaving(image, IccColourSpace::kRgb);
  // An EXIF block no longer than its prefix holds no TIFF data, so with no profile either, the
  // bitstream becomes the file without libwebpmux.
  if (exif.size() <= kExifPrefixSize && icc.empty()) {
    file->assign(bitstream.bytes, bitstream.bytes + bitstream.size);
    return kOk;
  }
  std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
  // With copy_data 0, libwebpmux references the bitstream without copying it; this works because
  // the writer that owns those bytes lives until EncodeWebp returns.
  if (!mux || WebPMuxSetImage(mux.get(), &bitstream, 0) != WEBP_MUX_OK) {
    *reason = "libwebpmux could not take the picture";
    return kOutOfMemory;
  }
  if (exif.size() > kExifPrefixSize) {
    WebPData chunk{exif.data() + kExifPrefixSize, exif.size() - kExifPrefixSize};
    if (WebPMuxSetChunk(mux.get(), "EXIF", &chunk, 1) != WEBP_MUX_OK) {
      *reason = "libwebpmux could not add the EXIF block";
      return kOutOfMemory;
    }
  }
  if (!icc.empty()) {
    WebPData chunk{icc.data(), icc.size()};
    if (WebPMuxSetChunk(mux.get(), "ICCP", &chunk, 1) != WEBP_MUX_OK) {
      *reason = "libwebpmux could not add the ICC profile";
      return kOutOfMemory;
    }
  }
  std::unique_ptr<WebPData, DataDeleter> assembled(new WebPData);
  // WebPDataInit zeroes the struct, so DataDeleter's clear has nothing to free if assembly fails
  // before filling it.
  WebPDataInit(assembled.get());
  if (WebPMuxAssemble(mux.get(), assembled.get()) != WEBP_MUX_OK) {
    *reason = "libwebpmux could not assemble the file";
    return kOutOfMemory;
  }
  file->assign(assembled->bytes, assembled->bytes + assembled->size);
  return kOk;
}

}  // namespace

int32_t EncodeWebp(const qor_Image& image, const WebpEncodeOptions& options,
                   std::vector<uint8_t>* file, std::string* reason) {
  // Checked before any allocation, since a side past WEBP_MAX_DIMENSION would otherwise fail only
  // inside WebPEncode, after the RGB copy.
  if (image.Width() > WEBP_MAX_DIMENSION || image.Height() > WEBP_MAX_DIMENSION) {
    *reason = "WebP holds at most " + std::to_string(WEBP_MAX_DIMENSION) + " x " +
              std::to_string(WEBP_MAX_DIMENSION) + " pixels, the picture is " +
              std::to_string(image.Width()) + " x " + std::to_string(image.Height());
    return kTooLarge;
  }
  WebPConfig config;
  if (WebPConfigInit(&config) == 0) {
    *reason = "libwebp version mismatch";
    return kCannotWrite;
  }
  config.lossless = options.lossless ? 1 : 0;
  // Out-of-range settings are clamped before validation; for example, an effort of 9 becomes
  // method 6 and a quality of 120 becomes 100.
  config.quality = static_cast<float>(std::clamp(options.quality, 0, 100));
  config.method = std::clamp(options.effort, 0, 6);
  if (WebPValidateConfig(&config) == 0) {
    *reason = "libwebp refused the settings";
    return kCannotWrite;
  }

  std::vector<uint8_t> rgb;
  if (!RgbSamples(image, &rgb)) {
    *reason = "out of memory";
    return kOutOfMemory;
  }
  std::unique_ptr<WebPPicture, PictureDeleter> picture(new WebPPicture);
  if (WebPPictureInit(picture.get()) == 0) {
    *reason = "libwebp version mismatch";
    return kCannotWrite;
  }
  // Lossless works on ARGB, the lossy coder on YUV; each is imported in its own form.
  picture->use_argb = config.lossless;
  picture->width = static_cast<int>(image.Width());
  picture->height = static_cast<int>(image.Height());
  // The stride matches RgbSamples' rows; with the width at most WEBP_MAX_DIMENSION, width x 3 fits
  // in an int.
  if (WebPPictureImportRGB(picture.get(), rgb.data(), static_cast<int>(image.Width()) * 3) == 0) {
    *reason = "out of memory";
    return kOutOfMemory;
  }
  // The picture now holds its own planes, so the RGB copy is released before encoding; clear alone
  // would keep its capacity.
  rgb.clear();
  rgb.shrink_to_fit();

  std::unique_ptr<WebPMemoryWriter, MemoryWriterDeleter> writer(new WebPMemoryWriter);
  WebPMemoryWriterInit(writer.get());
  picture->writer = WebPMemoryWrite;
  picture->custom_ptr = writer.get();
  if (WebPEncode(&config, picture.get()) == 0) {
    *reason = EncodingErrorText(picture->error_code);
    return ResultOf(picture->error_code);
  }
  // The bitstream only borrows the writer's memory, which stays valid until the writer is
  // destroyed when this function returns.
  WebPData bitstream{writer->mem, writer->size};
  return AddMetadata(image, bitstream, file, reason);
}

}  // namespace webpfx
