#include "plugins/codecs/rawfx/raw_codec.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <memory>

#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/common/jpeg_codec.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"
#include "plugins/codecs/rawfx/raw_screen.h"

namespace rawfx {
namespace {

using ns_qorlib::qor_Image;
using namespace pxb::codecs;

struct ProcessedImageDeleter {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter>;

int32_t ResultOf(int librawError) {
  switch (librawError) {
    case LIBRAW_SUCCESS:
      return kOk;
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_MEMPOOL_OVERFLOW:
      return kOutOfMemory;
    case LIBRAW_TOO_BIG:
      return kTooLarge;
    case LIBRAW_NO_THUMBNAIL:
    case LIBRAW_UNSUPPORTED_THUMBNAIL:
      return kNoThumbnail;
    default:
      return kCannotDecode;
  }
}

// The library object is large; it lives on the heap, and prints nothing.
std::unique_ptr<LibRaw> OpenRaw(const uint8_t* data, size_t size, int32_t* result) {
  if (HasMismatchedCfaPattern(data, size)) {
    *result = kCannotDecode;
    return nullptr;
  }
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK |
                                      LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
  // LibRaw only reads the buffer; its interface predates const.
  *result = ResultOf(raw->open_buffer(const_cast<uint8_t*>(data), size));
  return raw;
}

// A bitmap from LibRaw (8 or 16 bits, grey or RGB) into the image.
int32_t StoreBitmap(const libraw_processed_image_t& bitmap, qor_Image* image) {
  if (bitmap.type != LIBRAW_IMAGE_BITMAP || (bitmap.colors != 1 && bitmap.colors != 3) ||
      (bitmap.bits != 8 && bitmap.bits != 16)) {
    return kCannotDecode;
  }
  if (!FitsPixelLimit(bitmap.width, bitmap.height)) return kTooLarge;
  size_t rowBytes = size_t{bitmap.width} * bitmap.colors * (bitmap.bits / 8);
  if (uint64_t{rowBytes} * bitmap.height > bitmap.data_size) return kCannotDecode;
  if (!image->SetSize(bitmap.height, bitmap.width)) return kOutOfMemory;
  SampleLayout layout = bitmap.colors == 1 ? SampleLayout::kGray : SampleLayout::kRgb;
  for (uint32_t y = 0; y < bitmap.height; ++y) {
    const unsigned char* row = bitmap.data + y * rowBytes;
    if (bitmap.bits == 16) {
      StoreRow16(reinterpret_cast<const uint16_t*>(row), layout, bitmap.width, image->Row(y));
    } else {
      StoreRow8(row, layout, bitmap.width, image->Row(y));
    }
  }
  return kOk;
}

// LibRaw's flip code as an EXIF orientation: 3 is half a turn, 5 a quarter turn counter-clockwise
// and 6 a quarter turn clockwise.
uint32_t OrientationOfFlip(int flip) {
  switch (flip) {
    case 3:
      return 3;
    case 5:
      return 8;
    case 6:
      return 6;
    default:
      return 1;
  }
}

}  // namespace

int32_t DecodeRaw(const uint8_t* data, size_t size, qor_Image* image,
                  const RawDecodeOptions& options) {
  if (data == nullptr || size == 0) return kCannotDecode;
  int32_t result = kOk;
  std::unique_ptr<LibRaw> raw = OpenRaw(data, size, &result);
  if (result != kOk) return result;
  const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
  if (!FitsPixelLimit(sizes.raw_width, sizes.raw_height) ||
      !FitsPixelLimit(sizes.width, sizes.height)) {
    return kTooLarge;
  }
  libraw_output_params_t& params = raw->imgdata.params;
  params.use_camera_wb = options.cameraWhiteBalance ? 1 : 0;
  params.no_auto_bright = options.autoBrightness ? 0 : 1;
  params.half_size = options.halfSize ? 1 : 0;
  params.user_qual = std::clamp(options.interpolation, 0, 12);
  params.highlight = std::clamp(options.highlightMode, 0, 9);
  params.output_color = 1;  // sRGB primaries
  params.output_bps = 16;
  params.gamm[0] = 1 / 2.4;  // the sRGB tone curve
  params.gamm[1] = 12.92;
  result = ResultOf(raw->unpack());
  if (result == kOk) result = ResultOf(raw->dcraw_process());
  if (result != kOk) return result;
  int error = LIBRAW_SUCCESS;
  ProcessedImage bitmap(raw->dcraw_make_mem_image(&error));
  if (!bitmap) return error == LIBRAW_SUCCESS ? kCannotDecode : ResultOf(error);
  return StoreBitmap(*bitmap, image);
}

int32_t ExtractRawThumbnail(const uint8_t* data, size_t size, qor_Image* image,
                            std::vector<uint8_t>* jpeg) {
  jpeg->clear();
  if (data == nullptr || size == 0) return kCannotDecode;
  int32_t result = kOk;
  std::unique_ptr<LibRaw> raw = OpenRaw(data, size, &result);
  if (result != kOk) return result;
  const libraw_thumbnail_t& thumbnail = raw->imgdata.thumbnail;
  result = ResultOf(raw->unpack_thumb());
  if (result != kOk) return result;
  if (thumbnail.tformat == LIBRAW_THUMBNAIL_BITMAP &&
      !FitsPixelLimit(thumbnail.twidth, thumbnail.theight)) {
    return kTooLarge;
  }
  int error = LIBRAW_SUCCESS;
  ProcessedImage made(raw->dcraw_make_mem_thumb(&error));
  if (!made) return error == LIBRAW_SUCCESS ? kNoThumbnail : ResultOf(error);
  if (made->type == LIBRAW_IMAGE_JPEG) {
    result = DecodeJpeg(made->data, made->data_size, image, JpegDecodeOptions{});
    if (result != kOk) return result;
    jpeg->assign(made->data, made->data + made->data_size);
  } else {
    result = StoreBitmap(*made, image);
    if (result != kOk) return result;
  }
  // Embedded thumbnails are stored the way the sensor saw the scene, like the raw data.
  if (image->FindInfo(ns_qorlib::qor_InfoOrientation) < 0) {
    AttachOrientation(image, OrientationOfFlip(raw->imgdata.sizes.flip));
  }
  return kOk;
}

}  // namespace rawfx
