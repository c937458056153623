#include "plugins/codecs/rawfx/raw_develop.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <memory>

#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/rawfx/raw_screen.h"

namespace rawfx {
namespace {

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

// A failure in LibRaw's words.
RawPicture LibRawFailure(int librawError) {
  return FailedPicture(ResultOf(librawError), libraw_strerror(librawError));
}

// The library object is large; it lives on the heap, and prints nothing.
std::unique_ptr<LibRaw> OpenRaw(const uint8_t* data, size_t size, RawPicture* failure) {
  // Files known to crash the library are refused before it sees them, which saves the decoding
  // program's crash for the faults nobody has met yet.
  if (HasMismatchedCfaPattern(data, size)) {
    *failure = FailedPicture(kCannotDecode, "damaged colour filter pattern");
    return nullptr;
  }
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK |
                                      LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
  // LibRaw only reads the buffer; its interface predates const.
  int error = raw->open_buffer(const_cast<uint8_t*>(data), size);
  if (error != LIBRAW_SUCCESS) *failure = LibRawFailure(error);
  return raw;
}

// A LibRaw bitmap (8 or 16 bits, grey or RGB), or its JPEG stream, as a picture.
RawPicture PictureOf(const libraw_processed_image_t& made, int flip) {
  RawPicture picture;
  picture.flip = flip;
  if (made.type == LIBRAW_IMAGE_JPEG) {
    picture.jpeg = true;
    picture.bytes.assign(made.data, made.data + made.data_size);
    return picture;
  }
  if (made.type != LIBRAW_IMAGE_BITMAP || (made.colors != 1 && made.colors != 3) ||
      (made.bits != 8 && made.bits != 16) || made.width == 0 || made.height == 0) {
    return FailedPicture(kCannotDecode, "LibRaw gave an unsupported bitmap");
  }
  if (!FitsPixelLimit(made.width, made.height)) return FailedPicture(kTooLarge, PixelLimitReason());
  const uint64_t bytes = uint64_t{made.width} * made.height * made.colors * (made.bits / 8u);
  if (bytes > made.data_size) return FailedPicture(kCannotDecode, "LibRaw gave a short bitmap");
  picture.width = made.width;
  picture.height = made.height;
  picture.colors = made.colors;
  picture.bits = made.bits;
  picture.bytes.assign(made.data, made.data + bytes);
  return picture;
}

// Whether a picture developed at half size still reaches the load target, with the size the full
// development would have (turned upright, non-square pixels stretched) in *width and *height.
// LibRaw works that size out only on an opened file it can then no longer develop, so the file
// is opened a second time for it; opening reads only the headers.
bool HalfSizeReaches(const uint8_t* data, size_t size, const pxb::plugin::LoadTarget& target,
                     uint32_t* width, uint32_t* height) {
  if (target.width == 0 && target.height == 0) return false;
  RawPicture failure;
  std::unique_ptr<LibRaw> probe = OpenRaw(data, size, &failure);
  if (failure.result != kOk || probe->adjust_sizes_info_only() != LIBRAW_SUCCESS) return false;
  *width = probe->imgdata.sizes.iwidth;
  *height = probe->imgdata.sizes.iheight;
  if (*width == 0 || *height == 0) return false;
  // Upright already: no orientation is left to lay the target on.
  return pxb::plugin::ShrinkEighths(target, *width, *height, 0) <= 4;
}

}  // namespace

RawPicture DevelopRaw(const uint8_t* data, size_t size, const RawDecodeOptions& options) {
  if (data == nullptr || size == 0) return FailedPicture(kCannotDecode, "the file is empty");
  RawPicture failure;
  std::unique_ptr<LibRaw> raw = OpenRaw(data, size, &failure);
  if (failure.result != kOk) return failure;
  const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
  if (!FitsPixelLimit(sizes.raw_width, sizes.raw_height) ||
      !FitsPixelLimit(sizes.width, sizes.height)) {
    return FailedPicture(kTooLarge, PixelLimitReason());
  }
  uint32_t fullWidth = 0, fullHeight = 0;
  const bool halfForTarget =
      !options.halfSize && HalfSizeReaches(data, size, options.target, &fullWidth, &fullHeight);
  libraw_output_params_t& params = raw->imgdata.params;
  params.use_camera_wb = options.cameraWhiteBalance ? 1 : 0;
  params.no_auto_bright = options.autoBrightness ? 0 : 1;
  params.half_size = options.halfSize || halfForTarget ? 1 : 0;
  params.user_qual = std::clamp(options.interpolation, 0, 12);
  params.highlight = std::clamp(options.highlightMode, 0, 9);
  params.output_color = 1;  // sRGB primaries
  params.output_bps = 16;
  params.gamm[0] = 1 / 2.4;  // the sRGB tone curve
  params.gamm[1] = 12.92;
  int error = raw->unpack();
  if (error == LIBRAW_SUCCESS) error = raw->dcraw_process();
  if (error != LIBRAW_SUCCESS) return LibRawFailure(error);
  ProcessedImage bitmap(raw->dcraw_make_mem_image(&error));
  if (!bitmap) {
    return error == LIBRAW_SUCCESS ? FailedPicture(kCannotDecode, "LibRaw made no picture")
                                   : LibRawFailure(error);
  }
  if (bitmap->type != LIBRAW_IMAGE_BITMAP) {
    return FailedPicture(kCannotDecode, "LibRaw gave an unsupported bitmap");
  }
  // The developed bitmap is already turned upright.
  RawPicture picture = PictureOf(*bitmap, 0);
  if (halfForTarget && picture.result == kOk) {
    picture.fullWidth = std::max(fullWidth, picture.width);
    picture.fullHeight = std::max(fullHeight, picture.height);
  }
  return picture;
}

RawPicture ThumbnailOfRaw(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return FailedPicture(kCannotDecode, "the file is empty");
  RawPicture failure;
  std::unique_ptr<LibRaw> raw = OpenRaw(data, size, &failure);
  if (failure.result != kOk) return failure;
  const libraw_thumbnail_t& thumbnail = raw->imgdata.thumbnail;
  int error = raw->unpack_thumb();
  if (error != LIBRAW_SUCCESS) return LibRawFailure(error);
  if (thumbnail.tformat == LIBRAW_THUMBNAIL_BITMAP &&
      !FitsPixelLimit(thumbnail.twidth, thumbnail.theight)) {
    return FailedPicture(kTooLarge, PixelLimitReason());
  }
  ProcessedImage made(raw->dcraw_make_mem_thumb(&error));
  if (!made) {
    return error == LIBRAW_SUCCESS ? FailedPicture(kNoThumbnail, DefaultReason(kNoThumbnail))
                                   : LibRawFailure(error);
  }
  // Embedded thumbnails are stored the way the sensor saw the scene, like the raw data.
  return PictureOf(*made, raw->imgdata.sizes.flip);
}

}  // namespace rawfx
