/*
 * Decodes TIFF files held in memory into qor_Image pictures and encodes pictures back into TIFF
 * files. Both directions run libtiff over an in-memory stream whose callbacks read from a fixed
 * buffer or write into a growing vector. Decoding first walks the directory chain to list the
 * pages, skipping reduced-resolution directories after the first. It reads each later page into a
 * frame and the first page last into the picture itself. Pages of 16-bit unsigned RGB or grey are
 * converted at full precision, and all others go through libtiff's RGBA renderer. Unreadable
 * strips or tiles become white and are reported as damage, with libtiff's error text caught in a
 * Messages object. Encoding writes each page as 8- or 16-bit RGB, then appends the EXIF and GPS
 * directories after libtiff has finished and patches their pointers.
 */
#include "plugins/codecs/tifffx/tiff_codec.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pluginhost/plugininterface.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/exif.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"
#include "plugins/codecs/common/tiff_structure.h"

namespace tifffx {
namespace {

using ns_qorlib::qor_Image;
using ns_qorlib::qor_MakePixel;
using ns_qorlib::qor_MakePixel8;
using namespace pxb::codecs;

// libtiff's single allocations (strip buffers, tables) stay below what a picture at the pixel
// limit needs.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{2} << 30;

// ---- memory streams for libtiff

struct MemoryStream {
  // Non-null only for a stream opened for writing. ReadStream reads from it when it is set, and
  // WriteStream refuses to write without it.
  std::vector<uint8_t>* bytes;  // grows on write
  // Non-null only for a stream opened for reading; MapStream hands this buffer to libtiff as the
  // mapped file.
  const uint8_t* readOnly;      // the data when reading
  uint64_t size;
  // Seeks may move this past size. Reads there return 0, and a write there grows the vector,
  // zero-filling the gap.
  uint64_t position;
};

// Copies at most the bytes left after position. For example, asking for 100 bytes at position 90
// of a 95-byte stream copies 5. A negative length or a position at or past the end returns 0.
tmsize_t ReadStream(thandle_t handle, void* buffer, tmsize_t length) {
  auto* s = static_cast<MemoryStream*>(handle);
  if (length < 0 || s->position >= s->size) return 0;
  uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(length), s->size - s->position);
  const uint8_t* base = s->bytes != nullptr ? s->bytes->data() : s->readOnly;
  std::memcpy(buffer, base + s->position, static_cast<size_t>(n));
  s->position += n;
  return static_cast<tmsize_t>(n);
}

// Returns -1 when the stream has no vector, meaning it was opened for reading. An allocation
// failure while growing is caught and also becomes -1, so no exception passes through libtiff.
tmsize_t WriteStream(thandle_t handle, void* buffer, tmsize_t length) {
  auto* s = static_cast<MemoryStream*>(handle);
  if (s->bytes == nullptr || length < 0) return -1;
  uint64_t end = s->position + static_cast<uint64_t>(length);
  if (end > UINT32_MAX) return -1;  // classic TIFF addresses 4 GiB
  try {
    if (end > s->bytes->size()) s->bytes->resize(static_cast<size_t>(end));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::memcpy(s->bytes->data() + s->position, buffer, static_cast<size_t>(length));
  s->position = end;
  s->size = std::max<uint64_t>(s->size, end);
  return length;
}

// Any whence other than SEEK_CUR or SEEK_END counts from the start. A sum that wraps past 2^64
// returns -1 and leaves the position unchanged; a target beyond size is accepted.
toff_t SeekStream(thandle_t handle, toff_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(handle);
  uint64_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->size : 0;
  uint64_t target = base + offset;
  if (target < base) return static_cast<toff_t>(-1);
  s->position = target;
  return target;
}

// Closing releases nothing: the stream and its buffer belong to the caller, which keeps them alive
// until the handle is gone.
int CloseStream(thandle_t) { return 0; }
toff_t StreamSize(thandle_t handle) { return static_cast<MemoryStream*>(handle)->size; }

// Mapping is offered only over the read-only buffer, so a stream being written is never mapped.
// The buffer is handed out in place, with no copy.
int MapStream(thandle_t handle, void** base, toff_t* size) {
  auto* s = static_cast<MemoryStream*>(handle);
  if (s->readOnly == nullptr) return 0;
  *base = const_cast<uint8_t*>(s->readOnly);
  *size = s->size;
  return 1;
}

// Nothing to release, since MapStream allocated nothing.
void UnmapStream(thandle_t, void*, toff_t) {}

// libtiff's last error of the current step; the reason of a failure or of a damaged mark.
struct Messages {
  // Empty when the current step raised no error. RecordError overwrites it, so only the most
  // recent error survives.
  std::string error;
  // Takes the text, leaving room for the next step's.
  std::string Take(const char* fallback) {
    // For example, with nothing recorded, Take("unreadable data") returns that fallback.
    std::string text = error.empty() ? std::string(fallback) : error;
    error.clear();
    return text;
  }
};

// Plugins show no messages; returning 1 keeps libtiff's global handlers quiet too.
int SilenceMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Formats libtiff's message into 512 bytes, cutting longer text, and prefixes the module name when
// there is one, as "module: text". A null user pointer drops the message.
int RecordError(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
  auto* messages = static_cast<Messages*>(user);
  if (messages == nullptr) return 1;
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  messages->error =
      module != nullptr && *module != '\0' ? std::string(module) + ": " + text : std::string(text);
  return 1;
}

// Closes through unique_ptr, so every early return closes the handle. When writing, closing is
// also where libtiff finishes its output into the stream.
struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Opens libtiff over the stream with a cap on single allocations, errors routed to messages and
// warnings dropped. Returns null if either allocating the options or opening fails. The options
// object is freed when this function returns.
TiffHandle OpenStream(MemoryStream* stream, const char* mode, Messages* messages) {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &RecordError, messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &SilenceMessage, nullptr);
  return TiffHandle(TIFFClientOpenExt("memory", mode, stream, &ReadStream, &WriteStream,
                                      &SeekStream, &CloseStream, &StreamSize, &MapStream,
                                      &UnmapStream, options.get()));
}

// ---- decoding

// How a page's 16-bit samples are laid out, for the pages read at full precision.
struct WideLayout {
  // Distance between pixels in 16-bit units, counting extra samples as well as colours.
  uint16_t samplesPerPixel;
  bool grey;
  bool whiteIsZero;
  int alphaIndex;  // -1 without alpha
  // True for associated alpha, meaning the colours are already scaled by alpha.
  bool premultiplied;
};

// Accepts only 16-bit unsigned, contiguous RGB or grey pages that carry a photometric tag;
// anything else returns false and goes to the renderer. Only the first extra sample counts, and
// only if it is alpha, at the index right after the colours. For example, RGBA gives alphaIndex 3
// and grey plus alpha gives 1.
bool WideLayoutOf(TIFF* tif, WideLayout* layout) {
  uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, format = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  // Photometric is read without a default, so a page that lacks it goes to the renderer.
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 0) return false;
  if (bits != 16 || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT) return false;
  layout->grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  if (!layout->grey && photometric != PHOTOMETRIC_RGB) return false;
  layout->whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
  uint16_t colours = layout->grey ? 1 : 3;
  // Too few samples for the colour model, for example an RGB page with 2 samples per pixel, is
  // refused.
  if (samples < colours) return false;
  layout->samplesPerPixel = samples;
  layout->alphaIndex = -1;
  layout->premultiplied = false;
  uint16_t extraCount = 0;
  uint16_t* extraKinds = nullptr;
  if (samples > colours && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) != 0 &&
      extraCount > 0 && extraKinds != nullptr &&
      (extraKinds[0] == EXTRASAMPLE_ASSOCALPHA || extraKinds[0] == EXTRASAMPLE_UNASSALPHA)) {
    layout->alphaIndex = colours;
    layout->premultiplied = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return true;
}

// For premultiplied colour, flattening over white adds the uncovered part, 65535 − alpha, capped
// at 65535. For example, value 10000 at alpha 40000 gives 35535. Straight colour goes to
// FlattenOnWhite16.
uint16_t OverWhite16(uint32_t value, uint32_t alpha, bool premultiplied) {
  if (!premultiplied) return FlattenOnWhite16(value, alpha);
  return static_cast<uint16_t>(std::min<uint32_t>(65535u, value + 65535u - alpha));
}

// Grey pages repeat sample 0 into all three channels. White-is-zero values are inverted first, so
// 0 becomes 65535. When there is alpha, each channel is flattened onto white, so the row carries
// no transparency.
void ConvertWideRow(const uint16_t* s, const WideLayout& layout, uint32_t width, uint64_t* row) {
  for (uint32_t x = 0; x < width; ++x, s += layout.samplesPerPixel) {
    uint32_t c[3];
    for (int i = 0; i < 3; ++i) {
      uint32_t v = s[layout.grey ? 0 : i];
      c[i] = layout.whiteIsZero ? 65535u - v : v;
    }
    if (layout.alphaIndex >= 0) {
      uint32_t alpha = s[layout.alphaIndex];
      for (uint32_t& v : c) v = OverWhite16(v, alpha, layout.premultiplied);
    }
    row[x] = qor_MakePixel(static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]),
                           static_cast<uint16_t>(c[2]));
  }
}

// How much of a page could be read, counted in strips or tiles (or bands of them).
struct PageReport {
  uint32_t read = 0;
  uint32_t failed = 0;
  // Only the first failure's reason is kept; later failures only add to the count.
  std::string firstError;
  // The word used in the damage text; the tile and rendered readers replace it.
  const char* unit = "strips";

  // Takes the error text only on the first failure. Take then clears it, so that failure's text
  // does not carry over into another step.
  void Failed(Messages* messages) {
    if (failed++ == 0) firstError = messages->Take("unreadable data");
  }
};

// Matches the width of the pixels around the gap: 16-bit for the wide readers, 8-bit for the
// renderer.
uint64_t WhiteOf(bool wide) {
  return wide ? qor_MakePixel(65535, 65535, 65535) : qor_MakePixel8(255, 255, 255);
}

// A part that could not be read shows white, as a transparent area would.
void FillWhite(qor_Image* image, uint32_t top, uint32_t left, uint32_t rows, uint32_t columns,
               bool wide) {
  // Callers pass rows and columns already clipped at the image's bottom and right edges.
  for (uint32_t y = top; y < top + rows; ++y)
    std::fill_n(image->Row(y) + left, columns, WhiteOf(wide));
}

// Reads strip by strip into one buffer sized for a full strip, then converts each row. A
// rowsPerStrip of 0 or more than the height is clamped into 1..height. For example, 64 rows per
// strip on a 100-row page gives strips of 64 and 36 rows.
int32_t ReadWideStrips(TIFF* tif, const WideLayout& layout, qor_Image* image, Messages* messages,
                       PageReport* report) {
  uint32_t width = image->Width(), height = image->Height();
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
  size_t rowBytes = 0;
  if (!MultiplySize(width, size_t{layout.samplesPerPixel} * 2, &rowBytes)) return kTooLarge;
  tmsize_t scanline = TIFFScanlineSize(tif);
  // libtiff's scanline must hold at least width × samples × 2 bytes, or the conversion would read
  // past each row.
  if (scanline <= 0 || static_cast<size_t>(scanline) < rowBytes) return kCannotDecode;
  size_t stripBytes = 0;
  if (!MultiplySize(static_cast<size_t>(scanline), rowsPerStrip, &stripBytes)) return kTooLarge;
  std::vector<uint8_t> strip(stripBytes);
  for (uint32_t top = 0; top < height; top += rowsPerStrip) {
    uint32_t rows = std::min(rowsPerStrip, height - top);
    // The last strip asks only for its remaining rows, and it fits the buffer since rows ≤
    // rowsPerStrip. A shorter result than asked counts as a failed strip.
    tmsize_t wanted = static_cast<tmsize_t>(static_cast<size_t>(scanline) * rows);
    if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, top, 0), strip.data(), wanted) < wanted) {
      report->Failed(messages);
      FillWhite(image, top, 0, rows, width, true);
      continue;
    }
    ++report->read;
    for (uint32_t r = 0; r < rows; ++r) {
      // Rows are taken scanline bytes apart, as libtiff laid them out, rather than rowBytes apart.
      const auto* samples = reinterpret_cast<const uint16_t*>(
          strip.data() + size_t{r} * static_cast<size_t>(scanline));
      ConvertWideRow(samples, layout, width, image->Row(top + r));
    }
  }
  return kOk;
}

// Reads each tile whole and converts its rows into a tile-wide scratch row, copying only the
// columns inside the image. For example, a 100-wide image in 64-wide tiles copies 64 and then 36
// columns from each row.
int32_t ReadWideTiles(TIFF* tif, const WideLayout& layout, qor_Image* image, Messages* messages,
                      PageReport* report) {
  report->unit = "tiles";
  uint32_t width = image->Width(), height = image->Height();
  uint32_t tileWidth = 0, tileLength = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
  // Tile dimensions are read without defaults, so a page missing either one fails.
  if (tileWidth == 0 || tileLength == 0) return kCannotDecode;
  tmsize_t tileRow = TIFFTileRowSize(tif);
  tmsize_t tileSize = TIFFTileSize(tif);
  size_t tileRowNeeded = 0;
  // Requires one tile row to hold tileWidth 16-bit pixels and the tile to hold tileLength such
  // rows, so every row read stays inside the tile buffer.
  if (!MultiplySize(tileWidth, size_t{layout.samplesPerPixel} * 2, &tileRowNeeded) ||
      tileRow <= 0 || static_cast<size_t>(tileRow) < tileRowNeeded ||
      tileSize < tileRow * static_cast<tmsize_t>(tileLength)) {
    return kCannotDecode;
  }
  std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
  std::vector<uint64_t> part(tileWidth);
  for (uint32_t top = 0; top < height; top += tileLength) {
    for (uint32_t left = 0; left < width; left += tileWidth) {
      uint32_t columns = std::min(tileWidth, width - left);
      uint32_t rows = std::min(tileLength, height - top);
      // Only a negative result counts as a failed tile.
      if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, 0), tile.data(), tileSize) <
          0) {
        report->Failed(messages);
        FillWhite(image, top, left, rows, columns, true);
        continue;
      }
      ++report->read;
      for (uint32_t r = 0; r < rows; ++r) {
        const auto* samples = reinterpret_cast<const uint16_t*>(
            tile.data() + size_t{r} * static_cast<size_t>(tileRow));
        ConvertWideRow(samples, layout, columns, part.data());
        std::copy_n(part.data(), columns, image->Row(top + r) + left);
      }
    }
  }
  return kOk;
}

// Ends libtiff's renderer state on destruction, but only once Begin has succeeded, which covers
// every return in ReadRendered. Copying is deleted so that End runs once.
struct RgbaImage {
  TIFFRGBAImage state{};
  bool begun = false;
  RgbaImage() = default;
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;
  ~RgbaImage() {
    if (begun) TIFFRGBAImageEnd(&state);
  }
};

// Every other page goes through libtiff's renderer, which gives 8-bit premultiplied RGBA. It
// renders one band of strips (or of tiles) at a time, so that a part it cannot read costs that
// band only.
int32_t ReadRendered(TIFF* tif, qor_Image* image, Messages* messages, PageReport* report) {
  // libtiff writes its reason into this buffer, whose size of 1024 is what its RGBA interface
  // expects.
  char message[1024] = {};
  if (TIFFRGBAImageOK(tif, message) == 0) {
    messages->error = message;
    return kCannotDecode;
  }
  RgbaImage rgba;
  // With stop-on-error set, a fault stops the current Get, which here costs only the band being
  // rendered.
  if (TIFFRGBAImageBegin(&rgba.state, tif, 1, message) == 0) {
    messages->error = message;
    return kCannotDecode;
  }
  rgba.begun = true;
  // Ask for the stored order: the orientation travels as item 25 and the rotate function applies
  // it.
  rgba.state.req_orientation = rgba.state.orientation;
  uint32_t width = image->Width(), height = image->Height();
  // The raster is written into the image's own pixel memory, so a size other than the one passed
  // to SetSize would overrun it.
  if (rgba.state.width != width || rgba.state.height != height) {
    messages->error = "the page's size changed while it was read";
    return kCannotDecode;
  }
  // Bands follow the stored layout: one row of tiles or one strip's rows. A missing or zero value
  // is clamped to at least one row.
  uint32_t band = 0;
  if (TIFFIsTiled(tif) != 0) {
    report->unit = "rows of tiles";
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
  }
  band = std::clamp<uint32_t>(band, 1, height);
  for (uint32_t top = 0; top < height; top += band) {
    uint32_t rows = std::min(band, height - top);
    // The band's 4-byte raster is rendered into the upper half of the band's own 8-byte pixels
    // and widened from the front: pixel i is written only after raster entry i is read, and never
    // reaches entry i+1.
    size_t pixels = size_t{width} * rows;
    // For example, width 100 and a band of 16 rows span 100 × 16 × 8 = 12800 bytes, and the raster
    // occupies the upper 6400 of them.
    uint8_t* base = image->Pixels() + size_t{top} * width * 8;
    auto* raster = reinterpret_cast<uint32_t*>(base + pixels * 4);
    // row_offset selects which rows of the page TIFFRGBAImageGet renders into this band's raster.
    rgba.state.row_offset = static_cast<int>(top);
    rgba.state.col_offset = 0;
    if (TIFFRGBAImageGet(&rgba.state, raster, width, rows) == 0) {
      report->Failed(messages);
      // White fills the whole band, overwriting whatever part of the raster was written.
      FillWhite(image, top, 0, rows, width, false);
      continue;
    }
    ++report->read;
    auto* out = reinterpret_cast<uint64_t*>(base);
    for (size_t i = 0; i < pixels; ++i) {
      uint32_t p = raster[i];
      uint32_t a = TIFFGetA(p);
      // Premultiplied over white: colour + (1 - alpha).
      auto over = [a](uint32_t c) {
        // For example, colour 100 at alpha 200 gives 155, and at alpha 255 the colour is
        // unchanged.
        return static_cast<uint8_t>(std::min<uint32_t>(255, c + 255 - a));
      };
      out[i] = qor_MakePixel8(over(TIFFGetR(p)), over(TIFFGetG(p)), over(TIFFGetB(p)));
    }
  }
  return kOk;
}

// Reads one page into `target`. A page of which some parts cannot be read keeps the others, white
// where they were, and says so in `damage`; one of which nothing can be read fails, with the
// reason in `messages`.
int32_t ReadPage(TIFF* tif, PixelBudget* budget, qor_Image* target, Messages* messages,
                 std::string* damage) {
  uint32_t width = 0, height = 0;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 0 ||
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 0) {
    messages->error = "the page has no size";
    return kCannotDecode;
  }
  // The same PixelBudget is passed for every page of a file.
  if (!budget->Take(width, height)) {
    messages->error = PixelLimitReason();
    return kTooLarge;
  }
  // SetSize takes the height first.
  if (!target->SetSize(height, width)) {
    messages->error = DefaultReason(kOutOfMemory);
    return kOutOfMemory;
  }
  // Cleared so that a failure's reason comes from this page's reads only.
  messages->error.clear();
  PageReport report;
  WideLayout layout{};
  int32_t result = kOk;
  if (WideLayoutOf(tif, &layout)) {
    result = TIFFIsTiled(tif) != 0 ? ReadWideTiles(tif, layout, target, messages, &report)
                                   : ReadWideStrips(tif, layout, target, messages, &report);
  } else {
    result = ReadRendered(tif, target, messages, &report);
  }
  // A failure of the reader as a whole, such as a bad layout or size, fails the page whatever was
  // read.
  if (result != kOk) return result;
  if (report.failed == 0) return kOk;
  // If nothing at all was read, the page fails with the first failure's reason.
  if (report.read == 0) {
    messages->error = report.firstError;
    return kCannotDecode;
  }
  *damage = std::to_string(report.failed) + " of " + std::to_string(report.read + report.failed) +
            " " + report.unit + " unreadable: " + report.firstError;
  return kOk;
}

// Only used to leave reduced-resolution directories, such as previews, out of the page list.
bool IsReducedImage(TIFF* tif) {
  uint32_t subfileType = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &subfileType);
  return (subfileType & FILETYPE_REDUCEDIMAGE) != 0;
}

// EXIF comes from the file's bytes, not from libtiff. Orientation is attached only for the values
// 1 to 8, and the ICC profile only when libtiff returns one.
void AttachPageMetadata(TIFF* tif, const uint8_t* data, size_t size, qor_Image* image) {
  std::vector<uint8_t> exif = ExifFromTiffFile(data, size);
  if (!exif.empty()) AttachExif(image, exif.data(), exif.size());
  uint16_t orientation = 0;
  if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) != 0 && orientation >= 1 &&
      orientation <= 8) {
    AttachOrientation(image, orientation);
  }
  uint32_t profileSize = 0;
  void* profile = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profile) != 0 && profile != nullptr) {
    AttachIccProfile(image, static_cast<const uint8_t*>(profile), profileSize);
  }
}

// ---- encoding

uint16_t SchemeOf(TiffCompression compression) {
  // LZW is the result both for kLzw and for any value outside the enum, since both reach the final
  // return.
  switch (compression) {
    case TiffCompression::kNone:
      return COMPRESSION_NONE;
    case TiffCompression::kDeflate:
      return COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::kLzw:
      break;
  }
  return COMPRESSION_LZW;
}

// Ends at the first NUL within valueSize bytes, so a stored terminator does not become part of the
// string.
std::string AsciiValue(const TiffReader& reader, const TiffEntry& entry) {
  const char* text = reinterpret_cast<const char*>(reader.data() + entry.valueAt);
  return std::string(text, strnlen(text, entry.valueSize));
}

// The EXIF block split for a TIFF page: descriptive text tags for the page's own directory, and
// the EXIF and GPS directories to be appended after libtiff has written the file.
struct ExifForPage {
  std::vector<std::pair<uint16_t, std::string>> texts;
  std::vector<IfdData> exifTree;
  std::vector<IfdData> gpsTree;
};

// Parses the block after its prefix as a TIFF structure and reads only its first directory. It
// keeps seven text tags when they are stored as ASCII, and follows the EXIF and GPS pointers into
// whole directory trees. Every other tag is dropped. A block no longer than the prefix, or one
// that does not parse, gives an empty result.
ExifForPage SplitExif(const std::vector<uint8_t>& block, bool bigEndian) {
  ExifForPage page;
  if (block.size() <= kExifPrefixSize) return page;
  TiffReader reader(block.data() + kExifPrefixSize, block.size() - kExifPrefixSize);
  std::vector<TiffEntry> entries;
  if (!reader.valid() || !reader.ReadIfd(reader.firstIfd(), &entries)) return page;
  for (const TiffEntry& entry : entries) {
    uint32_t offset = 0;
    switch (entry.tag) {
      case kTagImageDescription:
      case kTagMake:
      case kTagModel:
      case kTagSoftware:
      case kTagDateTime:
      case kTagArtist:
      case kTagCopyright:
        if (entry.type == kTiffAscii) page.texts.emplace_back(entry.tag, AsciiValue(reader, entry));
        break;
      case kTagExifIfd:
        if (reader.UnsignedValue(entry, &offset)) {
          ReadIfdTree(reader, offset, bigEndian, nullptr, &page.exifTree);
        }
        break;
      case kTagGpsIfd:
        if (reader.UnsignedValue(entry, &offset)) {
          ReadIfdTree(reader, offset, bigEndian, nullptr, &page.gpsTree);
        }
        break;
      default:
        break;
    }
  }
  return page;
}

// libtiff gets placeholders for the EXIF and GPS pointers; once the file is complete the two
// directories are appended and the pointers aimed at them.
constexpr uint64_t kPointerPlaceholder = 8;

// Rereads the finished file's first directory to find the placeholder EXIF and GPS entries. Each
// nonempty tree is serialised at the current end of the file, and the entry's 4-byte value is set
// to aim at it. It fails if an entry is missing or is not a single 4-byte value, or if the file
// passes 4 GiB. Only the first directory is searched, since only page 0 receives the placeholders.
bool AppendSubDirectories(std::vector<uint8_t>* file, const ExifForPage& exif) {
  TiffReader written(file->data(), file->size());
  std::vector<TiffEntry> entries;
  if (!written.valid() || !written.ReadIfd(written.firstIfd(), &entries)) return false;
  bool bigEndian = written.bigEndian();
  for (const auto& [tag, tree] :
       {std::pair{kTagExifIfd, &exif.exifTree}, std::pair{kTagGpsIfd, &exif.gpsTree}}) {
    if (tree->empty()) continue;
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [tag = tag](const TiffEntry& e) { return e.tag == tag; });
    if (entry == entries.end() || entry->count != 1 || entry->valueSize != 4) return false;
    // Pads to an even length so the appended directory starts on a word boundary, as TIFF asks of
    // offsets.
    if (file->size() % 2 != 0) file->push_back(0);
    if (file->size() > UINT32_MAX) return false;
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> bytes =
        SerializeIfdTree(*tree, bigEndian, static_cast<uint32_t>(file->size()), &offsets);
    if (bytes.empty()) return false;
    // The pointer gets offsets[0], which SerializeIfdTree computed from the file size passed to it
    // as the base.
    PutU32(file->data() + entry->valueAt, offsets[0], bigEndian);
    file->insert(file->end(), bytes.begin(), bytes.end());
  }
  return true;
}

// Sets the tags of one RGB page, writes it row by row and closes its directory. A predictor is set
// for LZW and deflate only. Page number and subfile type are set only when there are several
// pages. Metadata is written only when metadataSource is given, and exif must then be non-null.
bool WritePage(TIFF* tif, const qor_Image& page, const TiffEncodeOptions& options,
               uint16_t pageNumber, uint16_t pageCount, const qor_Image* metadataSource,
               const ExifForPage* exif) {
  uint16_t bits = options.sixteenBit ? 16 : 8;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.Width());
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.Height());
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, SchemeOf(options.compression));
  if (options.compression != TiffCompression::kNone) {
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  }
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (pageCount > 1) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, pageNumber, pageCount);
  }
  if (metadataSource != nullptr) {
    uint32_t orientation = OrientationForSaving(*metadataSource);
    if (orientation != 0)
      TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(orientation));
    std::vector<uint8_t> icc = IccProfileForSaving(*metadataSource, IccColourSpace::kRgb);
    if (!icc.empty()) {
      TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    }
    for (const auto& [tag, text] : exif->texts) TIFFSetField(tif, tag, text.c_str());
    if (!exif->exifTree.empty()) TIFFSetField(tif, TIFFTAG_EXIFIFD, kPointerPlaceholder);
    if (!exif->gpsTree.empty()) TIFFSetField(tif, TIFFTAG_GPSIFD, kPointerPlaceholder);
  }
  size_t rowBytes = 0;
  // 3 bytes per pixel for 8-bit and 6 for 16-bit, with the multiplication checked for overflow.
  if (!MultiplySize(page.Width(), options.sixteenBit ? 6 : 3, &rowBytes)) return false;
  std::vector<uint8_t> row(rowBytes);
  for (uint32_t y = 0; y < page.Height(); ++y) {
    if (options.sixteenBit) {
      LoadRowRgb16(page.Row(y), page.Width(), reinterpret_cast<uint16_t*>(row.data()));
    } else {
      LoadRowRgb8(page.Row(y), page.Width(), row.data());
    }
    // The rows go out in increasing order with no gaps, which TIFFWriteScanline needs.
    if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) return false;
  }
  return TIFFWriteDirectory(tif) != 0;
}

}  // namespace

// Fewer than 8 bytes cannot hold a TIFF header.
int32_t DecodeTiff(const uint8_t* data, size_t size, qor_Image* image) {
  using pxb::plugin::Fail;
  if (data == nullptr || size < 8) return Fail(image, kCannotDecode, "not a TIFF file");
  Messages messages;
  MemoryStream stream{nullptr, data, size, 0};
  // Mapped: libtiff then reads strips straight from the buffer, and refuses strips that a damaged
  // directory leaves without data (unmapped, it would read them from the start of the file).
  TiffHandle tif = OpenStream(&stream, "r", &messages);
  if (!tif) return Fail(image, kCannotDecode, messages.Take("not a TIFF file").c_str());

  // Further pages become frames first, while the picture itself is still empty, so that each
  // frame starts as a copy of an empty image; the first page is read last.
  image->SetSize(0, 0);
  // One budget is kept for every page read from this file.
  PixelBudget budget;
  std::vector<tdir_t> pages;
  uint32_t directories = 0;
  std::string damage;
  // Lists directories: the first always, later ones only when they are not reduced-resolution.
  // Pages are capped at kMaxFrames and visited directories at four times that, so a long chain of
  // skipped previews also ends. For example, page, preview, page lists directories 0 and 2.
  for (;;) {
    if (pages.empty() || !IsReducedImage(tif.get()))
      pages.push_back(TIFFCurrentDirectory(tif.get()));
    if (pages.size() > kMaxFrames || ++directories > 4 * kMaxFrames) {
      return Fail(image, kTooLarge, "more pages than a picture may have");
    }
    // Cleared so that an error seen after TIFFReadDirectory comes from that call.
    messages.error.clear();
    if (TIFFReadDirectory(tif.get()) != 0) continue;
    // The chain of pages ends normally without a word; an error means pages are lost.
    if (!messages.error.empty()) damage = "further pages unreadable: " + messages.Take("");
    break;
  }

  uint32_t frames = 0;
  // Later pages become frames in order. frames counts only pages read successfully, so a failed
  // page leaves no gap among them.
  for (size_t i = 1; i < pages.size(); ++i) {
    std::string pageDamage;
    int32_t result = kCannotDecode;
    // A directory that cannot be re-entered keeps kCannotDecode, and the page is treated as
    // unreadable.
    if (TIFFSetDirectory(tif.get(), pages[i]) != 0) {
      image->AddFrame();
      // AddFrame gives no result, so the frame count shows whether it succeeded.
      if (image->FrameCount() != frames + 1) return Fail(image, kOutOfMemory, "not enough memory");
      result = ReadPage(tif.get(), &budget, image->Frame(static_cast<int32_t>(frames)), &messages,
                        &pageDamage);
      if (result == kOk) {
        ++frames;
      } else {
        // RemoveFrame hands back the half-read frame, which is deleted here.
        delete image->RemoveFrame(static_cast<int32_t>(frames));
      }
    }
    // Too large and out of memory stop the whole decode; any other failure only drops the page.
    if (result == kTooLarge || result == kOutOfMemory) {
      return Fail(image, result, messages.Take(DefaultReason(result)).c_str());
    }
    // A page that cannot be read at all is left out; the picture is then incomplete.
    if (result != kOk) pageDamage = messages.Take("unreadable");
    // Only the first damaged page is named, for example "page 3: 1 of 4 strips unreadable: …".
    if (!pageDamage.empty() && damage.empty()) {
      damage = "page " + std::to_string(i + 1) + ": " + pageDamage;
    }
  }
  // Returning to the first page also leaves it as the current directory for AttachPageMetadata.
  if (TIFFSetDirectory(tif.get(), pages[0]) == 0) {
    return Fail(image, kCannotDecode, messages.Take("the first page cannot be read").c_str());
  }
  std::string firstDamage;
  int32_t result = ReadPage(tif.get(), &budget, image, &messages, &firstDamage);
  if (result != kOk) return Fail(image, result, messages.Take(DefaultReason(result)).c_str());
  // Damage to the first page takes the place of any damage noted for later pages or the chain.
  if (!firstDamage.empty()) damage = firstDamage;
  if (!damage.empty()) pxb::plugin::MarkDamaged(image, damage.c_str());
  AttachPageMetadata(tif.get(), data, size, image);
  return kOk;
}

// The words of the Compression key are declared in the order of TiffCompression.
static_assert(pxb::options::TiffSaveOptions::kCompression.Find("none") ==
                  static_cast<int>(TiffCompression::kNone) &&
              pxb::options::TiffSaveOptions::kCompression.Find("lzw") ==
                  static_cast<int>(TiffCompression::kLzw) &&
              pxb::options::TiffSaveOptions::kCompression.Find("deflate") ==
                  static_cast<int>(TiffCompression::kDeflate));

// An unknown word gives LZW.
TiffCompression ParseTiffCompression(std::string_view text) {
  int method = pxb::options::TiffSaveOptions::kCompression.Find(text);
  return method < 0 ? TiffCompression::kLzw : static_cast<TiffCompression>(method);
}

// Builds the whole file in memory and writes to output only after the EXIF directories are
// appended. Any failure before that point therefore leaves output unwritten. The picture is page 0
// and each frame is one more page; empty ones are skipped.
int32_t EncodeTiff(const qor_Image& image, const TiffEncodeOptions& options, FILE* output,
                   std::string* reason) {
  Messages messages;
  // Takes libtiff's last error, or the code's default reason when there is none, into reason.
  auto fail = [reason, &messages](int32_t code) {
    if (reason != nullptr) *reason = messages.Take(DefaultReason(code));
    return code;
  };
  if (image.Width() == 0 || image.Height() == 0 || image.Pixels() == nullptr) {
    return fail(kEmptyImage);
  }
  // For example, a picture with 2 frames gives 3 pages.
  uint32_t pageCount = 1 + image.FrameCount();
  if (pageCount > kMaxFrames) {
    messages.error = "more pages than a TIFF file may have";
    return fail(kTooLarge);
  }

  std::vector<uint8_t> bytes;
  MemoryStream stream{&bytes, nullptr, 0, 0};
  bool bigEndian = false;
  ExifForPage exif;
  {
    TiffHandle tif = OpenStream(&stream, "w", &messages);
    // A failure to open is reported as out of memory.
    if (!tif) return fail(kOutOfMemory);
    bigEndian = TIFFIsBigEndian(tif.get()) != 0;
    // The trees are read using the byte order libtiff chose for the output file, so the appended
    // directories match the file's order.
    exif = SplitExif(ExifForSaving(image), bigEndian);
    for (uint32_t i = 0; i < pageCount; ++i) {
      const qor_Image* page = i == 0 ? &image : image.Frame(static_cast<int32_t>(i - 1));
      if (page->Width() == 0 || page->Height() == 0 || page->Pixels() == nullptr) continue;
      // The page number is i, so the first page is 0. Only page 0 is given the metadata source.
      if (!WritePage(tif.get(), *page, options, static_cast<uint16_t>(i),
                     static_cast<uint16_t>(pageCount), i == 0 ? &image : nullptr, &exif)) {
        return fail(kCannotWrite);
      }
    }
    if (TIFFFlush(tif.get()) == 0) return fail(kCannotWrite);
  }
  // The handle was closed at the end of the block above, so libtiff has finished every write and
  // stream.size is the file's final length.
  bytes.resize(static_cast<size_t>(stream.size));
  if (!AppendSubDirectories(&bytes, exif)) {
    messages.error = "the EXIF data cannot be placed in the file";
    return fail(kCannotWrite);
  }
  // The error text WriteBytes sets becomes the reason through fail.
  if (!WriteBytes(output, bytes, &messages.error)) return fail(kCannotWrite);
  return kOk;
}

}  // namespace tifffx
