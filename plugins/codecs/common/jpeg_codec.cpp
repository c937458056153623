#include "plugins/codecs/common/jpeg_codec.h"

#include <strings.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/exif.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"

namespace pxb::codecs {
namespace {

using ns_qorlib::qor_Image;

// Even an arithmetic-coded JPEG of one flat colour spends a fraction of a bit on every 8x8 block,
// some 10000 pixels per byte at most; a header that claims far more than its file could describe
// is damaged or hostile, and decoding it would only produce grey.
constexpr uint64_t kMaxPixelsPerByte = 65536;
// One APP1 segment holds at most this much EXIF data.
constexpr size_t kMaxExifSegment = 65533;

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the
// function that set `jump`, with the result code to report.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  int32_t result;
  bool scanLimitReached;
};

int32_t ResultOf(const jpeg_error_mgr& err, bool decoding) {
  switch (err.msg_code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_TFILE_CREATE:
      return kOutOfMemory;
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
      return kTooLarge;
    default:
      return decoding ? kCannotDecode : kCannotWrite;
  }
}

[[noreturn]] void ExitWithResult(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  errors->result = errors->scanLimitReached ? kCannotDecode
                                            : ResultOf(errors->base, cinfo->is_decompressor != 0);
  std::longjmp(errors->jump, 1);
}

// Plugins show no messages: warnings are counted by libjpeg and otherwise dropped.
void DiscardMessage(j_common_ptr) {}

void InstallErrorManager(ErrorManager* errors) {
  jpeg_std_error(&errors->base);
  errors->base.error_exit = &ExitWithResult;
  errors->base.output_message = &DiscardMessage;
  errors->result = kCannotDecode;
  errors->scanLimitReached = false;
}

void LimitScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor == 0) return;
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->input_scan_number > kMaxJpegScans) {
    reinterpret_cast<ErrorManager*>(cinfo->err)->scanLimitReached = true;
    cinfo->err->msg_code = JERR_NOTIMPL;
    cinfo->err->error_exit(cinfo);
  }
}

J_DCT_METHOD DctOf(DctMethod method) {
  switch (method) {
    case DctMethod::kFast:
      return JDCT_IFAST;
    case DctMethod::kFloat:
      return JDCT_FLOAT;
    case DctMethod::kInt:
      break;
  }
  return JDCT_ISLOW;
}

// ---- decoding

// Owns the decompressor and what libjpeg allocated for us with malloc.
struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  jpeg_progress_mgr progress{};
  bool created = false;
  // Saved markers live only until jpeg_finish_decompress, so metadata is copied out with malloc,
  // which a longjmp cannot leak: the destructor frees it.
  JOCTET* icc = nullptr;
  unsigned int iccSize = 0;
  JOCTET* exif = nullptr;
  unsigned int exifSize = 0;

  Decompressor() = default;
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&cinfo);
    std::free(icc);
    std::free(exif);
  }
};

void ConvertCmykRow(const JSAMPLE* cmyk, uint32_t width, bool inverted, uint64_t* row) {
  for (uint32_t x = 0; x < width; ++x, cmyk += 4) {
    // Adobe writes the inks inverted: a stored value of 255 means no ink.
    uint32_t c = inverted ? cmyk[0] : 255u - cmyk[0];
    uint32_t m = inverted ? cmyk[1] : 255u - cmyk[1];
    uint32_t y = inverted ? cmyk[2] : 255u - cmyk[2];
    uint32_t k = inverted ? cmyk[3] : 255u - cmyk[3];
    row[x] = ns_qorlib::qor_MakePixel8(static_cast<uint8_t>((c * k + 127) / 255),
                                       static_cast<uint8_t>((m * k + 127) / 255),
                                       static_cast<uint8_t>((y * k + 127) / 255));
  }
}

// Everything that libjpeg may leave by longjmp happens here; the function holds no object with a
// destructor, so the jump skips nothing.
int32_t DecodeWithLibjpeg(Decompressor* d, const uint8_t* data, size_t size, qor_Image* image,
                          const JpegDecodeOptions& options) {
  j_decompress_ptr cinfo = &d->cinfo;
  InstallErrorManager(&d->errors);
  cinfo->err = &d->errors.base;
  if (setjmp(d->errors.jump) != 0) return d->errors.result;

  jpeg_create_decompress(cinfo);
  d->created = true;
  d->progress.progress_monitor = &LimitScans;
  cinfo->progress = &d->progress;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return kCannotDecode;

  if (!FitsPixelLimit(cinfo->image_width, cinfo->image_height)) return kTooLarge;
  if (uint64_t{cinfo->image_width} * cinfo->image_height > uint64_t{size} * kMaxPixelsPerByte) {
    return kTooLarge;
  }

  for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker != nullptr;
       marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length > kExifPrefixSize &&
        std::memcmp(marker->data, kExifPrefix, kExifPrefixSize) == 0 && d->exif == nullptr) {
      d->exif = static_cast<JOCTET*>(std::malloc(marker->data_length));
      if (d->exif == nullptr) return kOutOfMemory;
      std::memcpy(d->exif, marker->data, marker->data_length);
      d->exifSize = marker->data_length;
    }
  }
  jpeg_read_icc_profile(cinfo, &d->icc, &d->iccSize);

  bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  cinfo->dct_method = DctOf(options.dct);
  jpeg_start_decompress(cinfo);

  uint32_t width = cinfo->output_width;
  uint32_t height = cinfo->output_height;
  if (!image->SetSize(height, width)) return kOutOfMemory;
  JSAMPARRAY buffer =
      (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                  width * static_cast<JDIMENSION>(cinfo->output_components), 1);
  bool inverted = cinfo->saw_Adobe_marker != 0;
  while (cinfo->output_scanline < height) {
    uint32_t y = cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, buffer, 1) != 1) return kCannotDecode;
    if (cmyk) {
      ConvertCmykRow(buffer[0], width, inverted, image->Row(y));
    } else {
      StoreRow8(buffer[0], SampleLayout::kRgb, width, image->Row(y));
    }
  }
  jpeg_finish_decompress(cinfo);
  return kOk;
}

// ---- encoding

struct Compressor {
  jpeg_compress_struct cinfo{};
  ErrorManager errors{};
  bool created = false;

  Compressor() = default;
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

int32_t EncodeWithLibjpeg(Compressor* c, const qor_Image& image, const JpegEncodeOptions& options,
                          FILE* output, const std::vector<uint8_t>& exif,
                          const std::vector<uint8_t>& icc) {
  j_compress_ptr cinfo = &c->cinfo;
  InstallErrorManager(&c->errors);
  cinfo->err = &c->errors.base;
  if (setjmp(c->errors.jump) != 0) return c->errors.result;

  jpeg_create_compress(cinfo);
  c->created = true;
  jpeg_stdio_dest(cinfo, output);
  cinfo->image_width = image.Width();
  cinfo->image_height = image.Height();
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, Clamp(options.quality, 0, 100), TRUE);
  if (options.grayscale) jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
  cinfo->optimize_coding = options.optimized ? TRUE : FALSE;
  cinfo->dct_method = DctOf(options.dct);
  cinfo->restart_in_rows = Clamp(options.restartRows, 0, 65535);
  cinfo->smoothing_factor = Clamp(options.smoothFactor, 0, 100);
  if (options.progressive) jpeg_simple_progression(cinfo);
  if (options.memoryMegabytes > 0) {
    cinfo->mem->max_memory_to_use = static_cast<long>(options.memoryMegabytes) * 1000000L;
  }
  // EXIF wants its APP1 segment first in the file, where JFIF would put APP0.
  if (!exif.empty()) cinfo->write_JFIF_header = FALSE;

  jpeg_start_compress(cinfo, TRUE);
  if (!exif.empty()) {
    jpeg_write_marker(cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
  }
  if (!icc.empty()) {
    jpeg_write_icc_profile(cinfo, icc.data(), static_cast<unsigned int>(icc.size()));
  }
  JSAMPARRAY buffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                  JPOOL_IMAGE, image.Width() * 3, 1);
  while (cinfo->next_scanline < cinfo->image_height) {
    LoadRowRgb8(image.Row(cinfo->next_scanline), image.Width(), buffer[0]);
    jpeg_write_scanlines(cinfo, buffer, 1);
  }
  jpeg_finish_compress(cinfo);
  return kOk;
}

}  // namespace

DctMethod ParseDctMethod(std::string_view text) {
  auto is = [&](const char* name) {
    return text.size() == std::strlen(name) && strncasecmp(text.data(), name, text.size()) == 0;
  };
  if (is("fast")) return DctMethod::kFast;
  if (is("float")) return DctMethod::kFloat;
  return DctMethod::kInt;
}

int32_t DecodeJpeg(const uint8_t* data, size_t size, qor_Image* image,
                   const JpegDecodeOptions& options) {
  if (data == nullptr || size == 0) return kCannotDecode;
  Decompressor decompressor;
  int32_t result = DecodeWithLibjpeg(&decompressor, data, size, image, options);
  if (result != kOk) return result;
  if (decompressor.exif != nullptr) AttachExif(image, decompressor.exif, decompressor.exifSize);
  if (decompressor.icc != nullptr) AttachIccProfile(image, decompressor.icc, decompressor.iccSize);
  return kOk;
}

int32_t EncodeJpeg(const qor_Image& image, const JpegEncodeOptions& options, FILE* output) {
  if (image.Width() == 0 || image.Height() == 0 || image.Pixels() == nullptr) return kEmptyImage;
  std::vector<uint8_t> exif = ExifForSaving(image);
  if (exif.size() > kMaxExifSegment) exif.clear();  // cannot be split over several segments
  std::vector<uint8_t> icc =
      IccProfileForSaving(image, options.grayscale ? IccColourSpace::kGray : IccColourSpace::kRgb);
  Compressor compressor;
  return EncodeWithLibjpeg(&compressor, image, options, output, exif, icc);
}

}  // namespace pxb::codecs
