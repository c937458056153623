#include "plugins/codecs/webpfx/webp_codec.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pluginhost/plugininterface.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"

namespace webpfx {
namespace {

using ns_qorlib::qor_Image;
using namespace pxb::codecs;

// Even a lossless picture of one colour needs some bits per run of at most 4096 pixels; a header
// that claims far more pixels than its file could describe is damaged or hostile.
constexpr uint64_t kMaxPixelsPerByte = 65536;

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct AnimationDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// A chunk iterator released on every path.
class Chunk {
 public:
  Chunk(const WebPDemuxer* demux, const char* fourcc)
      : found_(WebPDemuxGetChunk(demux, fourcc, 1, &iterator_) != 0) {}
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;
  ~Chunk() { WebPDemuxReleaseChunkIterator(&iterator_); }
  bool found() const { return found_ && iterator_.chunk.bytes != nullptr; }
  const uint8_t* bytes() const { return iterator_.chunk.bytes; }
  size_t size() const { return iterator_.chunk.size; }

 private:
  WebPChunkIterator iterator_{};
  bool found_;
};

void AttachMetadata(const WebPDemuxer* demux, qor_Image* image) {
  Chunk exif(demux, "EXIF");
  if (exif.found()) AttachExif(image, exif.bytes(), exif.size());
  Chunk icc(demux, "ICCP");
  if (icc.found()) AttachIccProfile(image, icc.bytes(), icc.size());
}

// RGBA rows straight from libwebp into the image.
void StoreRgba(const uint8_t* rgba, qor_Image* target) {
  size_t rowBytes = size_t{target->Width()} * 4;
  for (uint32_t y = 0; y < target->Height(); ++y) {
    StoreRow8(rgba + y * rowBytes, SampleLayout::kRgba, target->Width(), target->Row(y));
  }
}

struct IncrementalDeleter {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// The meaning of libwebp's status codes.
const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK:
      return "no error";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "suspended";
    case VP8_STATUS_USER_ABORT:
      return "user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "not enough data";
  }
  return "unknown error";
}

int32_t ResultOf(VP8StatusCode status) {
  return status == VP8_STATUS_OUT_OF_MEMORY ? kOutOfMemory : kCannotDecode;
}

// width x height is the size decoded: the file's own, or a smaller one libwebp scales to.
int32_t DecodeStill(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                    qor_Image* image, bool scaled = false) {
  using pxb::plugin::Fail;
  if (!image->SetSize(height, width)) return Fail(image, kOutOfMemory, "out of memory");
  // libwebp decodes 4-byte RGBA into the upper half of the 8-byte pixel block; widening from the
  // front writes pixel i only after reading RGBA entry i and never reaches entry i + 1.
  size_t pixels = size_t{width} * height;
  uint8_t* rgba = image->Pixels() + pixels * 4;
  // Incremental decoding: a file that ends early still gives the rows before its end.
  WebPDecBuffer output;
  if (WebPInitDecBuffer(&output) == 0) return Fail(image, kCannotDecode, "libwebp mismatch");
  output.colorspace = MODE_RGBA;
  output.is_external_memory = 1;
  output.u.RGBA.rgba = rgba;
  output.u.RGBA.stride = static_cast<int>(width) * 4;
  output.u.RGBA.size = pixels * 4;
  WebPDecoderConfig config;
  if (scaled) {
    if (WebPInitDecoderConfig(&config) == 0) return Fail(image, kCannotDecode, "libwebp mismatch");
    config.output = output;
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(width);
    config.options.scaled_height = static_cast<int>(height);
  }
  // With a config, libwebp decodes into config.output, which holds the same external buffer.
  std::unique_ptr<WebPIDecoder, IncrementalDeleter> decoder(
      scaled ? WebPIDecode(nullptr, 0, &config) : WebPINewDecoder(&output));
  if (!decoder) return Fail(image, kOutOfMemory, "out of memory");
  VP8StatusCode status = WebPIUpdate(decoder.get(), data, size);
  uint32_t rows = height;
  if (status == VP8_STATUS_SUSPENDED) {
    int lastRow = 0;
    if (WebPIDecGetRGB(decoder.get(), &lastRow, nullptr, nullptr, nullptr) == nullptr) lastRow = 0;
    rows = static_cast<uint32_t>(std::clamp(lastRow, 0, static_cast<int>(height)));
    std::string reason = "truncated: " + std::to_string(rows) + " of " + std::to_string(height) +
                         " rows read";
    if (rows == 0) return Fail(image, kCannotDecode, reason.c_str());
    pxb::plugin::MarkDamaged(image, reason.c_str());
  } else if (status != VP8_STATUS_OK) {
    return Fail(image, ResultOf(status), StatusText(status));
  }
  auto* out = reinterpret_cast<uint64_t*>(image->Pixels());
  size_t decoded = size_t{width} * rows;
  for (size_t i = 0; i < decoded; ++i) {
    const uint8_t* p = rgba + i * 4;
    out[i] = ns_qorlib::qor_MakePixel8(FlattenOnWhite8(p[0], p[3]), FlattenOnWhite8(p[1], p[3]),
                                       FlattenOnWhite8(p[2], p[3]));
  }
  // Rows the file did not hold show white, as a transparent area would.
  std::fill(out + decoded, out + pixels, ns_qorlib::qor_MakePixel8(255, 255, 255));
  return kOk;
}

int32_t DecodeAnimation(const WebPData& webp, qor_Image* image) {
  WebPAnimDecoderOptions options;
  using pxb::plugin::Fail;
  if (WebPAnimDecoderOptionsInit(&options) == 0) return Fail(image, kCannotDecode, "libwebp mismatch");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimationDeleter> decoder(WebPAnimDecoderNew(&webp, &options));
  if (!decoder) return Fail(image, kCannotDecode, "damaged animation");
  WebPAnimInfo info;
  if (WebPAnimDecoderGetInfo(decoder.get(), &info) == 0) {
    return Fail(image, kCannotDecode, "damaged animation");
  }
  if (info.frame_count == 0) return Fail(image, kCannotDecode, "animation without frames");
  if (info.frame_count > kMaxFrames + 1) {
    return Fail(image, kTooLarge, "more frames than a picture may have");
  }
  PixelBudget budget;
  for (uint32_t i = 0; i < info.frame_count; ++i) {
    if (!budget.Take(info.canvas_width, info.canvas_height)) return FailOverPixelLimit(image);
  }

  // Further frames are added while the picture is still empty, so each starts as a copy of an
  // empty image; the first frame waits in its RGBA form until the end.
  image->SetSize(0, 0);
  std::vector<uint8_t> first;
  for (uint32_t i = 0; i < info.frame_count; ++i) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0) {
      std::string reason = "frame " + std::to_string(i + 1) + " of " +
                           std::to_string(info.frame_count) + " cannot be decoded";
      return Fail(image, kCannotDecode, reason.c_str());
    }
    size_t bytes = size_t{info.canvas_width} * info.canvas_height * 4;
    if (i == 0) {
      first.assign(canvas, canvas + bytes);
      continue;
    }
    image->AddFrame();
    if (image->FrameCount() != i) return Fail(image, kOutOfMemory, "out of memory");
    qor_Image* frame = image->Frame(static_cast<int32_t>(i - 1));
    if (!frame->SetSize(info.canvas_height, info.canvas_width)) {
      return Fail(image, kOutOfMemory, "out of memory");
    }
    StoreRgba(canvas, frame);
  }
  if (!image->SetSize(info.canvas_height, info.canvas_width)) {
    return Fail(image, kOutOfMemory, "out of memory");
  }
  StoreRgba(first.data(), image);
  return kOk;
}

}  // namespace

int32_t DecodeWebp(const uint8_t* data, size_t size, qor_Image* image) {
  return DecodeWebp(data, size, image, nullptr);
}

int32_t DecodeWebp(const uint8_t* data, size_t size, qor_Image* image,
                   const pxb::plugin::LoadTarget* target) {
  using pxb::plugin::Fail;
  if (data == nullptr || size == 0) return Fail(image, kCannotDecode, "the file is empty");
  WebPBitstreamFeatures features;
  VP8StatusCode status = WebPGetFeatures(data, size, &features);
  if (status != VP8_STATUS_OK) {
    // Too short even for the header, or no WebP signature.
    const char* reason = status == VP8_STATUS_NOT_ENOUGH_DATA ? "truncated: not enough data"
                         : status == VP8_STATUS_BITSTREAM_ERROR ? "not a WebP file"
                                                                : StatusText(status);
    return Fail(image, ResultOf(status), reason);
  }
  auto width = static_cast<uint32_t>(features.width);
  auto height = static_cast<uint32_t>(features.height);
  if (features.width <= 0 || features.height <= 0 || !FitsPixelLimit(width, height)) {
    return FailOverPixelLimit(image);
  }
  if (uint64_t{width} * height > uint64_t{size} * kMaxPixelsPerByte) {
    std::string reason = "the header claims " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels, more than a file of " +
                         std::to_string(size) + " bytes can hold";
    return Fail(image, kTooLarge, reason.c_str());
  }

  WebPData webp{data, size};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&webp));
  uint32_t eighths = 8;
  if (target != nullptr && features.has_animation == 0) {
    // The orientation decides how a box meant for the picture as seen is laid on the stored one.
    ns_qorlib::qor_Image64bitRGB metadata;
    if (demux) AttachMetadata(demux.get(), &metadata);
    uint32_t itemSize = 0;
    const void* item = metadata.GetInfo(ns_qorlib::qor_InfoOrientation, &itemSize);
    uint32_t orientation = 0;
    if (item != nullptr && itemSize >= sizeof orientation) std::memcpy(&orientation, item, 4);
    eighths = pxb::plugin::ShrinkEighths(*target, width, height, orientation);
  }
  auto decodedWidth = static_cast<uint32_t>(pxb::plugin::ScaledSide(width, eighths));
  auto decodedHeight = static_cast<uint32_t>(pxb::plugin::ScaledSide(height, eighths));
  int32_t result = features.has_animation != 0
                       ? DecodeAnimation(webp, image)
                       : DecodeStill(data, size, decodedWidth, decodedHeight, image, eighths < 8);
  if (result != kOk) return result;
  if (demux) AttachMetadata(demux.get(), image);
  if (eighths < 8) pxb::plugin::MarkShrunkFrom(image, width, height);
  return kOk;
}

}  // namespace webpfx
