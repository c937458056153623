#include "plugins/codecs/common/jpeg_codec.h"

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "pluginhost/plugininterface.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/exif.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"

namespace pxb::codecs {
namespace {

using ns_qorlib::qor_Image;

// Colour rows go to and from libjpeg as XBGR where libjpeg-turbo offers it: four bytes a pixel in
// the order of a pixel's high bytes in memory, which widen to pixels and narrow back with a few
// vector instructions where RGB needs every byte moved on its own.
#if defined(JCS_EXTENSIONS)
constexpr J_COLOR_SPACE kDecodedColours =
    std::endian::native == std::endian::little ? JCS_EXT_XBGR : JCS_RGB;
#else
constexpr J_COLOR_SPACE kDecodedColours = JCS_RGB;
#endif

// Even an arithmetic-coded JPEG of one flat colour spends a fraction of a bit on every 8x8 block,
// some 10000 pixels per byte at most; a header that claims far more than its file could describe
// is damaged or hostile, and decoding it would only produce grey.
constexpr uint64_t kMaxPixelsPerByte = 65536;
// One APP1 segment holds at most this much EXIF data.
constexpr size_t kMaxExifSegment = 65533;

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the
// function that set `jump`, with the result code and libjpeg's text for it.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  int32_t result;
  bool scanLimitReached;
  int systemError;  // errno of a failed write, whose text says more than libjpeg's
  char message[JMSG_LENGTH_MAX];
  // Warnings while decoding: libjpeg steps over damaged or missing data with a warning and goes
  // on, so these decide whether the picture is whole.
  bool endOfFile;    // the data ended before the end marker (JWRN_JPEG_EOF)
  bool dataDamaged;  // any warning about the picture's data
  bool dataMissing;  // entropy data ran out inside a scan
  int missingScan;   // where it first ran out: scan number and iMCU row
  JDIMENSION missingRow;
  char warning[JMSG_LENGTH_MAX];   // the first warning's text
  unsigned int componentsInScans;  // bit per component seen in a scan of a multi-scan file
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
  errors->systemError = cinfo->err->msg_code == JERR_FILE_WRITE ? errno : 0;
  errors->result = errors->scanLimitReached ? kCannotDecode
                                            : ResultOf(errors->base, cinfo->is_decompressor != 0);
  if (errors->scanLimitReached) {
    std::snprintf(errors->message, sizeof errors->message, "more than %d progressive scans",
                  kMaxJpegScans);
  } else {
    (*cinfo->err->format_message)(cinfo, errors->message);
  }
  std::longjmp(errors->jump, 1);
}

// Warnings about metadata only: the pixels are not affected.
bool HarmlessWarning(int code) { return code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC; }

// Plugins show no messages. Warnings (level -1) are recorded: they are libjpeg's only report of
// damaged or missing data.
void RecordMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  cinfo->err->num_warnings++;
  int code = cinfo->err->msg_code;
  if (cinfo->is_decompressor == 0 || HarmlessWarning(code)) return;
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (errors->warning[0] == '\0') (*cinfo->err->format_message)(cinfo, errors->warning);
  bool missing = false;
  if (code == JWRN_JPEG_EOF) {
    // The end marker alone may be missing, which costs nothing. Huffman decoding reads ahead, so
    // for it only JWRN_HIT_MARKER tells that data was needed; arithmetic decoding reads no
    // further than it needs, so data ending before its last row of blocks is missing data.
    errors->endOfFile = true;
    missing =
        decompress->arith_code != 0 && decompress->input_iMCU_row + 1 < decompress->total_iMCU_rows;
  } else {
    errors->dataDamaged = true;
    missing = code == JWRN_HIT_MARKER;
  }
  if (missing && !errors->dataMissing) {
    errors->dataMissing = true;
    errors->missingScan = decompress->input_scan_number;
    errors->missingRow = decompress->input_iMCU_row;
  }
}

void InstallErrorManager(ErrorManager* errors) {
  jpeg_std_error(&errors->base);
  errors->base.error_exit = &ExitWithResult;
  errors->base.emit_message = &RecordMessage;
  errors->result = kCannotDecode;
  errors->scanLimitReached = false;
  errors->systemError = 0;
  errors->message[0] = '\0';
  errors->endOfFile = false;
  errors->dataDamaged = false;
  errors->dataMissing = false;
  errors->missingScan = 0;
  errors->missingRow = 0;
  errors->warning[0] = '\0';
  errors->componentsInScans = 0;
}

// Called by libjpeg while it reads the scans of a multi-scan file: stops endless scans and notes
// which components the scans covered.
void WatchScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor == 0) return;
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (decompress->input_scan_number > kMaxJpegScans) {
    errors->scanLimitReached = true;
    cinfo->err->msg_code = JERR_NOTIMPL;
    cinfo->err->error_exit(cinfo);
  }
  for (int i = 0; i < decompress->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
    const jpeg_component_info* component = decompress->cur_comp_info[i];
    if (component != nullptr && component->component_index >= 0 &&
        component->component_index < 32) {
      errors->componentsInScans |= 1u << component->component_index;
    }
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
  bool overPixelLimit = false;
  bool scansIncomplete = false;
  uint32_t fullWidth = 0;  // the size stored in the file, before any DCT scaling
  uint32_t fullHeight = 0;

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

// Whether a file that ended early lacks whole scans. A progressive file cut between scans ends
// without any warning about its data: libjpeg then only reports the missing end marker, and its
// coefficient bits tell which refinements never came (0: every bit of that coefficient arrived).
// A sequential file of one scan per component lacks the components no scan carried.
bool ScansIncomplete(j_decompress_ptr cinfo, const ErrorManager& errors) {
  if (!errors.endOfFile) return false;
  if (cinfo->progressive_mode != 0) {
    if (cinfo->coef_bits == nullptr) return true;
    for (int c = 0; c < cinfo->num_components; ++c) {
      for (int k = 0; k < DCTSIZE2; ++k) {
        if (cinfo->coef_bits[c][k] != 0) return true;
      }
    }
    return false;
  }
  if (!jpeg_has_multiple_scans(cinfo)) return false;
  for (int c = 0; c < cinfo->num_components && c < 32; ++c) {
    if ((errors.componentsInScans & (1u << c)) == 0) return true;
  }
  return false;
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
  d->progress.progress_monitor = &WatchScans;
  cinfo->progress = &d->progress;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
    std::snprintf(d->errors.message, sizeof d->errors.message, "no picture in the file");
    return kCannotDecode;
  }

  if (!FitsPixelLimit(cinfo->image_width, cinfo->image_height)) {
    d->overPixelLimit = true;
    return kTooLarge;
  }
  if (uint64_t{cinfo->image_width} * cinfo->image_height > uint64_t{size} * kMaxPixelsPerByte) {
    std::snprintf(d->errors.message, sizeof d->errors.message,
                  "the header claims %u x %u pixels, more than a file of %zu bytes can hold",
                  cinfo->image_width, cinfo->image_height, size);
    return kTooLarge;
  }

  for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker != nullptr;
       marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length > kExifPrefixSize &&
        std::memcmp(marker->data, kExifPrefix, kExifPrefixSize) == 0 && d->exif == nullptr) {
      d->exif = static_cast<JOCTET*>(std::malloc(marker->data_length));
      if (d->exif == nullptr) {
        std::snprintf(d->errors.message, sizeof d->errors.message, "not enough memory");
        return kOutOfMemory;
      }
      std::memcpy(d->exif, marker->data, marker->data_length);
      d->exifSize = marker->data_length;
    }
  }
  jpeg_read_icc_profile(cinfo, &d->icc, &d->iccSize);

  bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : kDecodedColours;
  cinfo->dct_method = DctOf(options.dct);
  if (options.hasTarget) {
    uint32_t orientation = d->exif == nullptr ? 0 : ExifOrientation(d->exif, d->exifSize);
    cinfo->scale_num =
        plugin::ShrinkEighths(options.target, cinfo->image_width, cinfo->image_height, orientation);
    cinfo->scale_denom = 8;
  }
  d->fullWidth = cinfo->image_width;
  d->fullHeight = cinfo->image_height;
  jpeg_start_decompress(cinfo);

  uint32_t width = cinfo->output_width;
  uint32_t height = cinfo->output_height;
  if (!image->SetSize(height, width)) {
    std::snprintf(d->errors.message, sizeof d->errors.message, "not enough memory");
    return kOutOfMemory;
  }
  JSAMPARRAY buffer =
      (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                  width * static_cast<JDIMENSION>(cinfo->output_components), 1);
  bool inverted = cinfo->saw_Adobe_marker != 0;
  while (cinfo->output_scanline < height) {
    uint32_t y = cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, buffer, 1) != 1) {
      std::snprintf(d->errors.message, sizeof d->errors.message, "decoding stopped at row %u", y);
      return kCannotDecode;
    }
    if (cmyk) {
      ConvertCmykRow(buffer[0], width, inverted, image->Row(y));
    } else if constexpr (kDecodedColours == JCS_RGB) {
      StoreRow8(buffer[0], SampleLayout::kRgb, width, image->Row(y));
    } else {
      StoreRowXbgr8(buffer[0], width, image->Row(y));
    }
  }
  d->scansIncomplete = ScansIncomplete(cinfo, d->errors);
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
  cinfo->input_components = kDecodedColours == JCS_RGB ? 3 : 4;
  cinfo->in_color_space = kDecodedColours;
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
  JSAMPARRAY buffer = (*cinfo->mem->alloc_sarray)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
      image.Width() * static_cast<JDIMENSION>(cinfo->input_components), 1);
  while (cinfo->next_scanline < cinfo->image_height) {
    if constexpr (kDecodedColours == JCS_RGB) {
      LoadRowRgb8(image.Row(cinfo->next_scanline), image.Width(), buffer[0]);
    } else {
      LoadRowXbgr8(image.Row(cinfo->next_scanline), image.Width(), buffer[0]);
    }
    jpeg_write_scanlines(cinfo, buffer, 1);
  }
  jpeg_finish_compress(cinfo);
  return kOk;
}

}  // namespace

// The words of the DCT key are declared in the order of DctMethod.
static_assert(options::kJpegDct.Find("int") == static_cast<int>(DctMethod::kInt) &&
              options::kJpegDct.Find("fast") == static_cast<int>(DctMethod::kFast) &&
              options::kJpegDct.Find("float") == static_cast<int>(DctMethod::kFloat));

DctMethod ParseDctMethod(std::string_view text) {
  int method = options::kJpegDct.Find(text);
  return method < 0 ? DctMethod::kInt : static_cast<DctMethod>(method);
}

int32_t DecodeJpeg(const uint8_t* data, size_t size, qor_Image* image,
                   const JpegDecodeOptions& options) {
  if (data == nullptr || size == 0) return plugin::Fail(image, kCannotDecode, "the file is empty");
  // The image may come from an earlier load that shrank.
  for (int32_t at = image->FindInfo(plugin::kInfoShrunkFrom); at >= 0;
       at = image->FindInfo(plugin::kInfoShrunkFrom)) {
    if (!image->RemoveInfo(at)) break;
  }
  Decompressor decompressor;
  int32_t result = DecodeWithLibjpeg(&decompressor, data, size, image, options);
  const ErrorManager& errors = decompressor.errors;
  if (result != kOk) {
    if (decompressor.overPixelLimit) return FailOverPixelLimit(image);
    return plugin::Fail(image, result,
                        errors.message[0] != '\0' ? errors.message : DefaultReason(result));
  }
  const char* warning = errors.warning[0] != '\0' ? errors.warning : "Premature end of JPEG file";
  // Data that ran out within the first row of blocks of the first scan left nothing to show:
  // libjpeg filled the whole picture with grey.
  if (errors.dataMissing && errors.missingScan <= 1 && errors.missingRow == 0) {
    return plugin::Fail(image, kCannotDecode, warning);
  }
  if (errors.dataDamaged || errors.dataMissing || decompressor.scansIncomplete) {
    plugin::MarkDamaged(image, warning);
  }
  if (decompressor.exif != nullptr) AttachExif(image, decompressor.exif, decompressor.exifSize);
  if (decompressor.icc != nullptr) AttachIccProfile(image, decompressor.icc, decompressor.iccSize);
  if (image->Width() != decompressor.fullWidth || image->Height() != decompressor.fullHeight) {
    plugin::MarkShrunkFrom(image, decompressor.fullWidth, decompressor.fullHeight);
  }
  return kOk;
}

int32_t EncodeJpeg(const qor_Image& image, const JpegEncodeOptions& options, FILE* output,
                   std::string* reason) {
  auto fail = [reason](int32_t code, const char* text) {
    if (reason != nullptr) *reason = text;
    return code;
  };
  if (image.Width() == 0 || image.Height() == 0 || image.Pixels() == nullptr) {
    return fail(kEmptyImage, DefaultReason(kEmptyImage));
  }
  std::vector<uint8_t> exif = ExifForSaving(image);
  if (exif.size() > kMaxExifSegment) exif.clear();  // cannot be split over several segments
  std::vector<uint8_t> icc =
      IccProfileForSaving(image, options.grayscale ? IccColourSpace::kGray : IccColourSpace::kRgb);
  Compressor compressor;
  int32_t result = EncodeWithLibjpeg(&compressor, image, options, output, exif, icc);
  if (result == kOk) return kOk;
  const ErrorManager& errors = compressor.errors;
  // A failed write is the file system's doing: its text ("No space left on device") says more
  // than libjpeg's guess.
  if (errors.systemError != 0) return fail(result, std::strerror(errors.systemError));
  return fail(result, errors.message[0] != '\0' ? errors.message : DefaultReason(result));
}

}  // namespace pxb::codecs
