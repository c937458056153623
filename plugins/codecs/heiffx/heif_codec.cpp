#include "plugins/codecs/heiffx/heif_codec.h"

#include <libheif/heif.h>

#include <memory>
#include <string>
#include <vector>

#include "pluginhost/plugininterface.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"
#include "plugins/codecs/heiffx/heif_canvas.h"

namespace heiffx {
namespace {

using ns_qorlib::qor_Image;
using namespace pxb::codecs;

// HEVC and AV1 spend a bit or two on every coding block even of a flat picture, some 20000 pixels
// per byte at most; a file far too small for the pixels it claims is damaged or hostile.
constexpr uint64_t kMaxPixelsPerByte = 65536;
// libheif refuses images wider or higher than this before it decodes anything.
constexpr int kMaxSide = 65535;

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(const heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

int32_t ResultOf(const heif_error& error) {
  switch (error.code) {
    case heif_error_Ok:
      return kOk;
    case heif_error_Memory_allocation_error:
      return kOutOfMemory;
    default:
      return error.subcode == heif_suberror_Security_limit_exceeded ? kTooLarge : kCannotDecode;
  }
}

// The result of a libheif call; a failure leaves libheif's message on the image.
int32_t Check(const heif_error& error, qor_Image* image) {
  int32_t result = ResultOf(error);
  if (result == kOk) return kOk;
  const char* message = error.message != nullptr && *error.message != '\0' ? error.message
                                                                          : DefaultReason(result);
  return pxb::plugin::Fail(image, result, message);
}

// The reason of a size refused before decoding: the pixel limit, or too many pixels for the file.
int32_t FailSize(qor_Image* image, int64_t width, int64_t height, size_t fileSize) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      !FitsPixelLimit(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
    if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide) {
      return FailOverPixelLimit(image);
    }
    std::string reason = "unsupported picture size " + std::to_string(width) + " x " +
                         std::to_string(height);
    return pxb::plugin::Fail(image, kTooLarge, reason.c_str());
  }
  std::string reason = "the header claims " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels, more than a file of " +
                       std::to_string(fileSize) + " bytes can hold";
  return pxb::plugin::Fail(image, kTooLarge, reason.c_str());
}

void AttachMetadata(const heif_image_handle* handle, qor_Image* image) {
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
    std::vector<uint8_t> block(heif_image_handle_get_metadata_size(handle, id));
    if (block.size() > 4 &&
        heif_image_handle_get_metadata(handle, id, block.data()).code == heif_error_Ok) {
      // The item starts with the offset from its fifth byte to the TIFF header.
      uint32_t offset = (uint32_t{block[0]} << 24) | (uint32_t{block[1]} << 16) |
                        (uint32_t{block[2]} << 8) | block[3];
      if (offset < block.size() - 4) {
        AttachExif(image, block.data() + 4 + offset, block.size() - 4 - offset);
      }
    }
  }
  heif_color_profile_type profileType = heif_image_handle_get_color_profile_type(handle);
  if (profileType == heif_color_profile_type_prof || profileType == heif_color_profile_type_rICC) {
    std::vector<uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
    if (!profile.empty() &&
        heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok) {
      AttachIccProfile(image, profile.data(), profile.size());
    }
  }
  // The decoded pixels are upright already, whatever an EXIF orientation says.
  AttachOrientation(image, 1);
}

// A sample of 9 to 16 significant bits spread over the 16-bit range by repeating its top bits
// below it, so that the largest value becomes 0xFFFF.
uint16_t Widen(uint16_t value, int bits) {
  if (bits >= 16) return value;
  return static_cast<uint16_t>((value << (16 - bits)) | (value >> (2 * bits - 16)));
}

// A picture size within the pixel limit and plausible for a file of `fileSize` bytes.
bool AcceptableSize(int64_t width, int64_t height, size_t fileSize) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  return FitsPixelLimit(w, h) && w * h <= uint64_t{fileSize} * kMaxPixelsPerByte;
}

// libheif registers its decoders on first use; doing that once, before any worker thread decodes,
// keeps two first uses from racing. The library stays initialised until the process ends.
void InitialiseOnce() {
  static const bool initialised = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)initialised;
}

}  // namespace

int32_t DecodeHeif(const uint8_t* data, size_t size, qor_Image* image) {
  using pxb::plugin::Fail;
  if (data == nullptr || size == 0) return Fail(image, kCannotDecode, "the file is empty");
  InitialiseOnce();
  std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) return Fail(image, kOutOfMemory, DefaultReason(kOutOfMemory));
  heif_context_set_maximum_image_size_limit(context.get(), kMaxSide);
  int32_t result =
      Check(heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr), image);
  if (result != kOk) return result;

  heif_image_handle* rawHandle = nullptr;
  result = Check(heif_context_get_primary_image_handle(context.get(), &rawHandle), image);
  std::unique_ptr<const heif_image_handle, HandleDeleter> handle(rawHandle);
  if (result != kOk) return result;
  int declaredWidth = heif_image_handle_get_width(handle.get());
  int declaredHeight = heif_image_handle_get_height(handle.get());
  if (!AcceptableSize(declaredWidth, declaredHeight, size)) {
    return FailSize(image, declaredWidth, declaredHeight, size);
  }
  // A grid or overlay declares its canvas once more; libheif allocates by that one.
  Canvas canvas;
  if (DerivedCanvasSize(data, size, &canvas) &&
      !AcceptableSize(static_cast<int64_t>(canvas.width), static_cast<int64_t>(canvas.height),
                      size)) {
    return FailSize(image, static_cast<int64_t>(canvas.width), static_cast<int64_t>(canvas.height),
                    size);
  }

  bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
  bool wide = bits > 8;
  heif_chroma chroma =
      wide ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
           : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
  if (!options) return Fail(image, kOutOfMemory, DefaultReason(kOutOfMemory));
  heif_image* rawImage = nullptr;
  result = Check(
      heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get()),
      image);
  std::unique_ptr<const heif_image, ImageDeleter> decoded(rawImage);
  if (result != kOk) return result;

  int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
  int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
  int samples = alpha ? 4 : 3;
  size_t rowBytes =
      static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(samples) * (wide ? 2 : 1);
  if (plane == nullptr || width <= 0 || height <= 0 || stride < 0 ||
      static_cast<size_t>(stride) < rowBytes ||
      !FitsPixelLimit(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
    return Fail(image, kCannotDecode, "the decoded picture does not match its header");
  }
  int sampleBits =
      wide ? heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved) : 8;
  if (wide && (sampleBits <= 8 || sampleBits > 16)) {
    std::string reason = "unsupported sample depth of " + std::to_string(sampleBits) + " bits";
    return Fail(image, kCannotDecode, reason.c_str());
  }
  if (!image->SetSize(static_cast<uint32_t>(height), static_cast<uint32_t>(width))) {
    return Fail(image, kOutOfMemory, DefaultReason(kOutOfMemory));
  }
  SampleLayout layout = alpha ? SampleLayout::kRgba : SampleLayout::kRgb;
  std::vector<uint16_t> widened(wide ? static_cast<size_t>(width) * samples : 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
    uint64_t* target = image->Row(static_cast<uint32_t>(y));
    if (!wide) {
      StoreRow8(row, layout, static_cast<uint32_t>(width), target);
      continue;
    }
    for (size_t i = 0; i < widened.size(); ++i) {
      auto value = static_cast<uint16_t>(row[2 * i] | (row[2 * i + 1] << 8));  // little-endian
      widened[i] = Widen(value, sampleBits);
    }
    StoreRow16(widened.data(), layout, static_cast<uint32_t>(width), target);
  }
  AttachMetadata(handle.get(), image);
  return kOk;
}

}  // namespace heiffx
