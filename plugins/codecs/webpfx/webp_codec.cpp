#include "plugins/codecs/webpfx/webp_codec.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <vector>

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

int32_t DecodeStill(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                    qor_Image* image) {
  if (!image->SetSize(height, width)) return kOutOfMemory;
  // libwebp decodes 4-byte RGBA into the upper half of the 8-byte pixel block; widening from the
  // front writes pixel i only after reading RGBA entry i and never reaches entry i + 1.
  size_t pixels = size_t{width} * height;
  uint8_t* rgba = image->Pixels() + pixels * 4;
  if (WebPDecodeRGBAInto(data, size, rgba, pixels * 4, static_cast<int>(width) * 4) == nullptr) {
    return kCannotDecode;
  }
  auto* out = reinterpret_cast<uint64_t*>(image->Pixels());
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgba + i * 4;
    out[i] = ns_qorlib::qor_MakePixel8(FlattenOnWhite8(p[0], p[3]), FlattenOnWhite8(p[1], p[3]),
                                       FlattenOnWhite8(p[2], p[3]));
  }
  return kOk;
}

int32_t DecodeAnimation(const WebPData& webp, qor_Image* image) {
  WebPAnimDecoderOptions options;
  if (WebPAnimDecoderOptionsInit(&options) == 0) return kCannotDecode;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimationDeleter> decoder(WebPAnimDecoderNew(&webp, &options));
  if (!decoder) return kCannotDecode;
  WebPAnimInfo info;
  if (WebPAnimDecoderGetInfo(decoder.get(), &info) == 0) return kCannotDecode;
  if (info.frame_count == 0 || info.frame_count > kMaxFrames + 1) return kTooLarge;
  PixelBudget budget;
  for (uint32_t i = 0; i < info.frame_count; ++i) {
    if (!budget.Take(info.canvas_width, info.canvas_height)) return kTooLarge;
  }

  // Further frames are added while the picture is still empty, so each starts as a copy of an
  // empty image; the first frame waits in its RGBA form until the end.
  image->SetSize(0, 0);
  std::vector<uint8_t> first;
  for (uint32_t i = 0; i < info.frame_count; ++i) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0) return kCannotDecode;
    size_t bytes = size_t{info.canvas_width} * info.canvas_height * 4;
    if (i == 0) {
      first.assign(canvas, canvas + bytes);
      continue;
    }
    image->AddFrame();
    if (image->FrameCount() != i) return kOutOfMemory;
    qor_Image* frame = image->Frame(static_cast<int32_t>(i - 1));
    if (!frame->SetSize(info.canvas_height, info.canvas_width)) return kOutOfMemory;
    StoreRgba(canvas, frame);
  }
  if (!image->SetSize(info.canvas_height, info.canvas_width)) return kOutOfMemory;
  StoreRgba(first.data(), image);
  return kOk;
}

}  // namespace

int32_t DecodeWebp(const uint8_t* data, size_t size, qor_Image* image) {
  if (data == nullptr || size == 0) return kCannotDecode;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return kCannotDecode;
  auto width = static_cast<uint32_t>(features.width);
  auto height = static_cast<uint32_t>(features.height);
  if (features.width <= 0 || features.height <= 0 || !FitsPixelLimit(width, height)) {
    return kTooLarge;
  }
  if (uint64_t{width} * height > uint64_t{size} * kMaxPixelsPerByte) return kTooLarge;

  WebPData webp{data, size};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&webp));
  int32_t result = features.has_animation != 0 ? DecodeAnimation(webp, image)
                                               : DecodeStill(data, size, width, height, image);
  if (result != kOk) return result;
  if (demux) AttachMetadata(demux.get(), image);
  return kOk;
}

}  // namespace webpfx
