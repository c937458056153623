#include <algorithm>
#include <new>
#include <string>

#include "plugins/options/overimpose_options.h"
#include "plugins/stdfx/bitmapreader.h"
#include "plugins/stdfx/fx_common.h"
#include "plugins/stdfx/fx_textwatermark.h"
#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

using ns_qorlib::qor_Image;
using ns_qorlib::qor_Image64bitRGB;

using pxb::options::OverimposeOptions;

// Neither a watermark file nor a text, or the named file is missing.
constexpr int32_t kResultNoWatermark = 1;
// The named watermark file cannot be read, or holds a damaged bitmap. Either way nothing is
// saved: a picture without its watermark must not pass as watermarked.
constexpr int32_t kResultUnreadableWatermark = 2;
// Tiles overlapping so much (a negative spacing of nearly the overlay's size) that each pixel
// would be blended more than kMaxBlendsPerPixel times; the result is an unchanged copy.
constexpr int32_t kResultTilingTooDense = 4;
constexpr double kMaxBlendsPerPixel = 256;

struct Watermark {
  double transparency;
  uint32_t transparentColor;  // 0x00BBGGRR
  int64_t top;
  int64_t left;
  int64_t bottom;  // exclusive, at most the source height
  int64_t right;   // exclusive, at most the source width
  int64_t hSpacing;
  int64_t vSpacing;
  std::string file;
  std::string text;
  bool multiple;
  WatermarkFont font;
};

WatermarkFont FontOf(const OverimposeOptions& o) {
  WatermarkFont font;
  font.name = o.fontName;
  font.pixelsPerInch = o.fontPixelsPerInch > 0 ? o.fontPixelsPerInch : font.pixelsPerInch;
  font.charset = o.fontCharset;
  font.color = static_cast<uint32_t>(o.fontColor);
  font.height = o.fontHeight;
  font.pitch = o.fontPitch;
  font.orientation = o.fontOrientation;
  // Setting the size it already has would round the height through points; only a new size
  // changes it.
  if (o.fontSize && *o.fontSize != font.Size()) font.SetSize(*o.fontSize);
  font.bold = o.fontBold;
  font.italic = o.fontItalic;
  font.underline = o.fontUnderline;
  font.strikeout = o.fontStrikeout;
  return font;
}

// Area Bottom and Right are limited as unsigned numbers, so a negative one means the whole side.
int64_t LimitedEnd(int32_t value, uint32_t side) {
  return std::min(static_cast<uint32_t>(value), side);
}

// The reason when a key is refused, else "".
std::string ReadWatermark(const char* optionFile, const qor_Image& source, Watermark& w) {
  OverimposeOptions o;
  std::string refused = o.Read(ReadOptionFile(optionFile));
  w.transparency = o.transparency;
  w.transparentColor = static_cast<uint32_t>(o.transparentColor);
  w.top = o.areaTop;
  w.left = o.areaLeft;
  w.bottom = o.areaBottom ? LimitedEnd(*o.areaBottom, source.Height()) : source.Height();
  w.right = o.areaRight ? LimitedEnd(*o.areaRight, source.Width()) : source.Width();
  w.hSpacing = o.hSpacing;
  w.vSpacing = o.vSpacing;
  w.file = o.watermarkFile;
  w.text = o.watermarkText;
  w.multiple = o.multiple;
  w.font = FontOf(o);
  return refused;
}

// Every overlay pixel carries the watermark's opacity in its fourth channel.
void SetOpacity(qor_Image& overlay, uint16_t opacity) {
  for (uint32_t r = 0; r < overlay.Height(); ++r) {
    uint64_t* row = overlay.Row(r);
    for (uint32_t c = 0; c < overlay.Width(); ++c) row[c] = (row[c] & kColorMask) | opacity;
  }
}

// Builds the overlay from the watermark file or text; 0 or the function's result code with the
// reason on the destination. A named file wins over a text and must load cleanly.
int32_t BuildOverlay(const Watermark& options, qor_Image64bitRGB& overlay, qor_Image& destination) {
  uint64_t key = 0;
  if (!options.file.empty()) {
    const std::string name = "watermark " + options.file + ": ";
    if (int32_t read = ReadBitmapFile(options.file.c_str(), &overlay); read != kBitmapRead) {
      const char* why = overlay.GetInfoText(pxb::plugin::kInfoFailureReason);
      return Failed(&destination,
                    read == kBitmapCannotOpen ? kResultNoWatermark : kResultUnreadableWatermark,
                    name + (why != nullptr && why[0] != '\0' ? why : "cannot be read"));
    }
    if (overlay.FindInfo(pxb::plugin::kInfoDamaged) >= 0) {
      return Failed(&destination, kResultUnreadableWatermark,
                    name + "damaged: " + overlay.GetInfoText(pxb::plugin::kInfoDamaged));
    }
    key = PixelOfWindowsColor(options.transparentColor);
  } else if (options.text.empty()) {
    return Failed(&destination, kResultNoWatermark, "no Watermark File and no Watermark Text");
  } else {
    std::string problem;
    int32_t result = RenderTextWatermark(options.font, options.text, overlay, &key, &problem);
    if (result == kTextUnavailable) return Failed(&destination, result, problem);
    if (result == kTextTooLarge) {
      return Failed(&destination, result,
                    "the watermark text at this font size is larger than a picture can be");
    }
    if (result != kTextRendered) {
      return Failed(&destination, result, "out of memory drawing the watermark text");
    }
  }
  SetOpacity(overlay, ClampedOpacity(options.transparency));
  overlay.SetKeyPixelValue(key);
  return 0;
}

// Composites the overlay with its top-left corner at (top, left) into the rows before endRow
// and the columns before endColumn, and inside the destination; key-coloured pixels are skipped.
void PlaceOverlay(qor_Image& destination, const qor_Image64bitRGB& overlay, int64_t top,
                  int64_t left, int64_t endRow, int64_t endColumn) {
  const int64_t h = overlay.Height(), w = overlay.Width();
  const int64_t firstRow = std::max<int64_t>(top, 0), firstColumn = std::max<int64_t>(left, 0);
  const int64_t lastRow = std::min({top + h, endRow, int64_t{destination.Height()}});
  const int64_t lastColumn = std::min({left + w, endColumn, int64_t{destination.Width()}});
  if (firstRow >= lastRow || firstColumn >= lastColumn) return;
  const uint64_t key = overlay.KeyPixelValue() & kColorMask;
  for (int64_t r = firstRow; r < lastRow; ++r) {
    uint64_t* out = destination.Row(static_cast<uint32_t>(r)) + firstColumn;
    const uint64_t* in = overlay.Row(static_cast<uint32_t>(r - top)) + (firstColumn - left);
    for (int64_t i = 0, n = lastColumn - firstColumn; i < n; ++i) {
      if ((in[i] & kColorMask) != key) out[i] = Composite(out[i], in[i]);
    }
  }
}

// How many times the tiling would blend each pixel of the area on average, at most.
double TilingOverlap(const qor_Image64bitRGB& overlay, const Watermark& o) {
  auto along = [](int64_t size, int64_t spacing) {
    int64_t step = size + spacing;
    return step <= 0 ? 1.0 : std::max(1.0, static_cast<double>(size) / static_cast<double>(step));
  };
  return along(overlay.Width(), o.hSpacing) * along(overlay.Height(), o.vSpacing);
}

// Columns form the outer loop. A step that is not positive (an empty overlay with no spacing,
// or a negative spacing) places a single overlay along that axis, so the loops always end.
void TileOverlay(qor_Image& destination, const qor_Image64bitRGB& overlay, const Watermark& o) {
  const int64_t columnStep = int64_t{overlay.Width()} + o.hSpacing;
  const int64_t rowStep = int64_t{overlay.Height()} + o.vSpacing;
  for (int64_t c = o.left; c < o.right; c += columnStep) {
    for (int64_t r = o.top; r < o.bottom; r += rowStep) {
      PlaceOverlay(destination, overlay, r, c, o.bottom, o.right);
      if (rowStep <= 0) break;
    }
    if (columnStep <= 0) break;
  }
}

int32_t Overimpose(const qor_Image& source, qor_Image& destination, const char* optionFile) {
  Watermark options;
  std::string refused = ReadWatermark(optionFile, source, options);
  if (!refused.empty()) return Failed(&destination, kResultBadOption, refused);
  if (!AdoptDetailsOf(destination, source) || !CopyPixels(destination, source)) {
    return kResultOutOfMemory;
  }
  qor_Image64bitRGB overlay;
  int32_t result = BuildOverlay(options, overlay, destination);
  if (result != 0) return result;
  if (overlay.Height() == 0 || overlay.Width() == 0) return 0;
  if (options.multiple) {
    double overlap = TilingOverlap(overlay, options);
    if (overlap > kMaxBlendsPerPixel) {
      return Failed(&destination, kResultTilingTooDense,
                    "H Spacing " + std::to_string(options.hSpacing) + " and V Spacing " +
                        std::to_string(options.vSpacing) + " overlap the watermarks " +
                        std::to_string(static_cast<int64_t>(overlap)) + " times on each pixel");
    }
    TileOverlay(destination, overlay, options);
  } else {
    PlaceOverlay(destination, overlay, options.top, options.left, destination.Height(),
                 destination.Width());
  }
  return 0;
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  ProcessCall call = ProcessArguments(values);
  if (!UsableImages(call.destination, call.source)) {
    return WithReason(call.destination, kResultUnusableImages);
  }
  try {
    return WithReason(call.destination,
                      Overimpose(*call.source, *call.destination, call.optionFile));
  } catch (const std::bad_alloc&) {
    return WithReason(call.destination, kResultOutOfMemory);
  }
}

// Documents an overlay entry that the ordinary call does not take: the overlay comes from the
// option file.
constexpr pxb::plugin::ParameterDeclaration kParameters[] = {
    pxb::plugin::kReturnValueParameter,
    kSourceImageParameter,
    kDestinationImageParameter,
    {"Overlay Image", "Pointer to the image to overlay", kTypeImage, kInput},
    {"Options file", "Configuration file", kTypeString, kInput}};

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_OverimposeDeclaration = {
    "Process - Overimpose",
    "Overlay Image",
    "Overimposes an image onto another",
    pxb::plugin::kProcessCall,
    4,
    false,
    kParameters,
    5,
    nullptr};

int32_t PXB_STDCALL Fnc_Overimpose(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_OverimposeDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
