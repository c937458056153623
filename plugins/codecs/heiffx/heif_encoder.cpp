/*
 * Turns a qor_Image into a complete AVIF or HEIC file in memory. EncodeHeif checks depth and size,
 * initialises libheif once, asks it for an encoder and configures it, copies the picture's rows
 * into a libheif picture, then encodes it and writes the file through Collect. The ICC profile and
 * colour profile must be on the picture before encoding, while the EXIF block needs the handle
 * that encoding returns. Each libheif object is held by a unique_ptr with its deleter, so every
 * early return frees whatever was made so far.
 */
#include "plugins/codecs/heiffx/heif_encoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <new>

#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/exif.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"

namespace heiffx {
namespace {

using ns_qorlib::qor_Image;
using namespace pxb::codecs;

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct EncoderDeleter {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct OptionsDeleter {
  void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};
struct NclxDeleter {
  void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// x265's presets from the fastest; speed 9 is the first.
constexpr const char* kX265Presets[10] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                          "medium",    "slow",      "slower",   "veryslow", "placebo"};

// Encoders and the library need one initialisation, made before any worker encodes.
void InitialiseOnce() {
  // A function-local static is initialised once even when several threads arrive together, so
  // heif_init runs a single time and is never undone.
  static const bool initialised = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)initialised;
}

// kOk, or a failure whose reason is libheif's message after `step`.
int32_t Check(const heif_error& error, const char* step, std::string* reason) {
  // The reason reads as "<step>: <message>", for example "quality: …", and falls back to "failed"
  // when libheif gives no text.
  if (error.code == heif_error_Ok) return kOk;
  *reason = std::string(step) + ": " +
            (error.message != nullptr && *error.message != '\0' ? error.message : "failed");
  // Only an allocation failure becomes kOutOfMemory; every other libheif error becomes
  // kCannotWrite.
  return error.code == heif_error_Memory_allocation_error ? kOutOfMemory : kCannotWrite;
}

// The picture as interleaved RGB samples of `bits` bits.
int32_t FillPicture(const qor_Image& image, int bits, heif_image** out, std::string* reason) {
  const int width = static_cast<int>(image.Width());
  const int height = static_cast<int>(image.Height());
  heif_image* created = nullptr;
  int32_t result = Check(heif_image_create(width, height, heif_colorspace_RGB,
                                           bits == 8 ? heif_chroma_interleaved_RGB
                                                     : heif_chroma_interleaved_RRGGBB_LE,
                                           &created),
                         "picture", reason);
  if (result != kOk) return result;
  std::unique_ptr<heif_image, ImageDeleter> picture(created);
  result = Check(heif_image_add_plane(picture.get(), heif_channel_interleaved, width, height, bits),
                 "picture", reason);
  if (result != kOk) return result;
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(picture.get(), heif_channel_interleaved, &stride);
  // A missing plane or a non-positive stride leaves nothing to write into, and is reported as out
  // of memory.
  if (plane == nullptr || stride <= 0) {
    *reason = "out of memory";
    return kOutOfMemory;
  }
  // One row of 16-bit samples, three per pixel; it stays empty for 8 bits, where rows are loaded
  // straight into the plane.
  std::vector<uint16_t> deep(bits == 8 ? 0 : size_t{image.Width()} * 3);
  // For 10 bits the shift is 6, so 0xFFFF becomes 0x3FF; for 12 bits it is 4, giving 0xFFF.
  const int shift = 16 - bits;
  for (uint32_t y = 0; y < image.Height(); ++y) {
    // Rows start a whole stride apart, which may be more than width times the sample size.
    uint8_t* row = plane + size_t{y} * static_cast<size_t>(stride);
    if (bits == 8) {
      LoadRowRgb8(image.Row(y), image.Width(), row);
      continue;
    }
    LoadRowRgb16(image.Row(y), image.Width(), deep.data());
    // Little-endian samples of `bits` bits: the top bits of each 16-bit channel.
    for (size_t i = 0; i < deep.size(); ++i) {
      uint16_t v = static_cast<uint16_t>(deep[i] >> shift);
      row[2 * i] = static_cast<uint8_t>(v);
      row[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  *out = picture.release();
  return kOk;
}

int32_t Configure(heif_encoder* encoder, const HeifEncodeOptions& options, std::string* reason) {
  int32_t result = Check(heif_encoder_set_lossless(encoder, options.lossless ? 1 : 0), "lossless",
                         reason);
  // Quality matters only for lossy coding; a value of 150 is clamped to 100.
  if (result == kOk && !options.lossless) {
    result = Check(heif_encoder_set_lossy_quality(encoder, std::clamp(options.quality, 0, 100)),
                   "quality", reason);
  }
  // Lossless always uses 4:4:4, because 4:2:0 subsampling would discard chroma detail.
  const bool fullChroma = options.fullChroma || options.lossless;
  if (result == kOk) {
    result = Check(heif_encoder_set_parameter_string(encoder, "chroma", fullChroma ? "444" : "420"),
                   "chroma", reason);
  }
  // AV1 takes the clamped speed as it is; HEVC maps it to preset 9 - speed, so speed 6 picks
  // "faster", 9 "ultrafast" and 0 "placebo". Each step runs only after the previous one succeeded,
  // so `reason` holds the first failure.
  const int speed = std::clamp(options.speed, 0, 9);
  if (result == kOk && options.codec == HeifCodec::kAv1) {
    result = Check(heif_encoder_set_parameter_integer(encoder, "speed", speed), "speed", reason);
  } else if (result == kOk) {
    result = Check(heif_encoder_set_parameter_string(encoder, "preset", kX265Presets[9 - speed]),
                   "speed", reason);
  }
  return result;
}

// The metadata of the picture: the ICC profile on the picture before encoding.
int32_t AttachProfile(const qor_Image& image, heif_image* picture, std::string* reason) {
  std::vector<uint8_t> icc = IccProfileForSaving(image, IccColourSpace::kRgb);
  // No profile to save is not an error.
  if (icc.empty()) return kOk;
  return Check(heif_image_set_raw_color_profile(picture, "prof", icc.data(), icc.size()),
               "ICC profile", reason);
}

// libheif stores the TIFF structure behind the offset it writes itself.
int32_t AttachExif(const qor_Image& image, heif_context* context, const heif_image_handle* handle,
                   std::string* reason) {
  std::vector<uint8_t> exif = ExifForSaving(image);
  // A block no longer than its "Exif\0\0" prefix has no TIFF data to store.
  if (exif.size() <= kExifPrefixSize) return kOk;
  // The saver's orientation goes into the file's own transform, so the EXIF block must say
  // upright.
  SetExifOrientation(&exif, 1);
  // The prefix is dropped because libheif writes its own offset ahead of the TIFF structure.
  return Check(heif_context_add_exif_metadata(context, handle, exif.data() + kExifPrefixSize,
                                              static_cast<int>(exif.size() - kExifPrefixSize)),
               "EXIF block", reason);
}

// Appends each chunk libheif writes to the vector passed as the writer's user data. An allocation
// failure is turned into libheif's memory error, so no exception leaves the callback and Check
// reports kOutOfMemory.
heif_error Collect(heif_context*, const void* data, size_t size, void* file) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(file);
  try {
    const auto* at = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), at, at + size);
  } catch (const std::bad_alloc&) {
    return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
  }
  return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

}  // namespace

int32_t EncodeHeif(const qor_Image& image, const HeifEncodeOptions& options,
                   std::vector<uint8_t>* file, std::string* reason) {
  // Only the depths whose encoding was seen to work; any other might abort inside the encoder.
  const int allowedDeep = options.codec == HeifCodec::kAv1 ? 12 : 10;
  // Only 8 bits, or 12 for AV1 and 10 for HEVC, are accepted; HEVC at 12 bits fails here with
  // kCannotWrite.
  if (options.bitDepth != 8 && options.bitDepth != allowedDeep) {
    *reason = "bit depth " + std::to_string(options.bitDepth) + " is not offered by this encoder";
    return kCannotWrite;
  }
  // Both codecs take at most 65535 pixels a side here.
  constexpr uint32_t kMaxSide = 65535;
  // Oversized pictures are refused before libheif allocates anything.
  if (image.Width() > kMaxSide || image.Height() > kMaxSide) {
    *reason = "the picture is larger than " + std::to_string(kMaxSide) + " pixels a side";
    return kTooLarge;
  }
  InitialiseOnce();
  std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) {
    *reason = "out of memory";
    return kOutOfMemory;
  }
  heif_encoder* found = nullptr;
  const heif_compression_format format =
      options.codec == HeifCodec::kAv1 ? heif_compression_AV1 : heif_compression_HEVC;
  int32_t result = Check(heif_context_get_encoder_for_format(context.get(), format, &found),
                         options.codec == HeifCodec::kAv1 ? "AV1 encoder" : "HEVC encoder", reason);
  if (result != kOk) return result;
  std::unique_ptr<heif_encoder, EncoderDeleter> encoder(found);
  result = Configure(encoder.get(), options, reason);
  if (result != kOk) return result;

  heif_image* filled = nullptr;
  // `filled` is adopted by the unique_ptr only after FillPicture succeeds; on failure nothing was
  // handed out.
  result = FillPicture(image, options.bitDepth, &filled, reason);
  if (result != kOk) return result;
  std::unique_ptr<heif_image, ImageDeleter> picture(filled);
  result = AttachProfile(image, picture.get(), reason);
  if (result != kOk) return result;

  std::unique_ptr<heif_encoding_options, OptionsDeleter> encoding(heif_encoding_options_alloc());
  std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(heif_nclx_color_profile_alloc());
  // Both allocations are checked together, and either failure frees the other through its deleter.
  if (!encoding || !nclx) {
    *reason = "out of memory";
    return kOutOfMemory;
  }
  // Lossless codes R, G and B directly; any YCbCr matrix would round the colours. libheif
  // converts by the picture's own profile, so the picture says so as well as the file.
  if (options.lossless) {
    nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
    nclx->full_range_flag = 1;
    result = Check(heif_image_set_nclx_color_profile(picture.get(), nclx.get()), "colour profile",
                   reason);
    if (result != kOk) return result;
    // The options point at `nclx`, which lives until this function returns and so outlasts the
    // encoding call.
    encoding->output_nclx_profile = nclx.get();
  }
  const uint32_t orientation = OrientationForSaving(image);
  // Orientation 1 (upright), 0 (unknown) or any out-of-range value leaves libheif's default in
  // place.
  if (orientation >= 2 && orientation <= 8) {
    encoding->image_orientation = static_cast<heif_orientation>(orientation);
  }
  heif_image_handle* encoded = nullptr;
  result = Check(heif_context_encode_image(context.get(), picture.get(), encoder.get(),
                                           encoding.get(), &encoded),
                 "encoding", reason);
  if (result != kOk) return result;
  std::unique_ptr<heif_image_handle, HandleDeleter> handle(encoded);
  // EXIF is attached after encoding because it belongs to the encoded handle.
  result = AttachExif(image, context.get(), handle.get(), reason);
  if (result != kOk) return result;

  // The vector is cleared first, so after writing it holds only this file, assembled chunk by
  // chunk through Collect.
  heif_writer writer{1, &Collect};
  file->clear();
  return Check(heif_context_write(context.get(), &writer, file), "writing", reason);
}

}  // namespace heiffx
