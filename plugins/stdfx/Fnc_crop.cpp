#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "plugins/options/crop_options.h"
#include "plugins/stdfx/fx_common.h"
#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

using ns_qorlib::qor_Image;
using pxb::options::CropOptions;

// Nothing of the picture is left: the rectangle lies wholly outside it, or the picture is empty.
constexpr int32_t kResultNothingLeft = 33;

// The kept part of a picture, in its pixels; empty when nothing is kept.
struct Area {
  uint32_t left = 0, top = 0, columns = 0, rows = 0;
  bool Empty() const { return columns == 0 || rows == 0; }
};

// One side of the rectangle clipped to [0, side). 64-bit, so that an offset near the key's limit
// plus a length near it cannot wrap.
void ClipSide(int64_t start, int64_t length, uint32_t side, uint32_t* from, uint32_t* count) {
  int64_t end = length == 0 ? int64_t{side} : start + length;  // 0 reaches the far edge
  int64_t first = std::max<int64_t>(start, 0);
  int64_t last = std::min<int64_t>(end, side);
  *from = static_cast<uint32_t>(std::min<int64_t>(first, side));
  *count = last > first ? static_cast<uint32_t>(last - first) : 0;
}

Area ClippedRectangle(const CropOptions& options, uint32_t columns, uint32_t rows) {
  Area area;
  ClipSide(options.left, options.width, columns, &area.left, &area.columns);
  ClipSide(options.top, options.height, rows, &area.top, &area.rows);
  return area;
}

// The largest rectangle of the ratio that fits, centred; the odd pixel left over goes to the
// right or bottom. A side that rounds to nothing keeps one pixel.
Area CentredAspect(const CropOptions& options, uint32_t columns, uint32_t rows) {
  const uint64_t aw = static_cast<uint32_t>(options.aspectWidth);
  const uint64_t ah = static_cast<uint32_t>(options.aspectHeight);
  Area area;
  if (columns == 0 || rows == 0) return area;
  // Both products stay below 2^48: sides are 32-bit, ratio terms 16-bit.
  if (uint64_t{columns} * ah <= uint64_t{rows} * aw) {
    area.columns = columns;
    area.rows = static_cast<uint32_t>(std::max<uint64_t>(1, uint64_t{columns} * ah / aw));
  } else {
    area.rows = rows;
    area.columns = static_cast<uint32_t>(std::max<uint64_t>(1, uint64_t{rows} * aw / ah));
  }
  area.left = (columns - area.columns) / 2;
  area.top = (rows - area.rows) / 2;
  return area;
}

Area KeptArea(const CropOptions& options, uint32_t columns, uint32_t rows) {
  return options.mode == CropOptions::kAspect ? CentredAspect(options, columns, rows)
                                              : ClippedRectangle(options, columns, rows);
}

// The picture's orientation mark, 1 (as stored) when it has none or one that is no EXIF code.
int32_t Orientation(const qor_Image& image) {
  uint32_t size = 0;
  const void* data = image.GetInfo(ns_qorlib::qor_InfoOrientation, &size);
  if (data == nullptr || size < 4) return 1;
  uint8_t bytes[4];
  std::memcpy(bytes, data, 4);
  const uint32_t value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                         uint32_t{bytes[3]} << 24;
  return value >= 1 && value <= 8 ? static_cast<int32_t>(value) : 1;
}

// Codes 5 to 8 show the stored columns as rows.
bool Transposed(int32_t orientation) { return orientation >= 5; }

// The stored pixel (row, column) that is seen at (seenRow, seenColumn) once the picture is turned
// upright by its orientation code; rows x columns is the stored size.
void StoredPosition(int32_t orientation, uint32_t rows, uint32_t columns, uint32_t seenRow,
                    uint32_t seenColumn, uint32_t* row, uint32_t* column) {
  const bool transposed = Transposed(orientation);
  uint32_t r = transposed ? seenColumn : seenRow;
  uint32_t c = transposed ? seenRow : seenColumn;
  const bool flipRows =
      orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
  const bool flipColumns =
      orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
  *row = flipRows ? rows - 1 - r : r;
  *column = flipColumns ? columns - 1 - c : c;
}

// The area as the picture is seen, mapped to its stored pixels: a user who asks for 16:9 of a
// portrait photograph means the picture as it is shown, which the rotate step turns upright later.
Area StoredArea(const Area& seen, int32_t orientation, uint32_t rows, uint32_t columns) {
  if (seen.Empty() || orientation == 1) return seen;
  uint32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
  StoredPosition(orientation, rows, columns, seen.top, seen.left, &r0, &c0);
  StoredPosition(orientation, rows, columns, seen.top + seen.rows - 1, seen.left + seen.columns - 1,
                 &r1, &c1);
  return {std::min(c0, c1), std::min(r0, r1), std::max(c0, c1) - std::min(c0, c1) + 1,
          std::max(r0, r1) - std::min(r0, r1) + 1};
}

std::string Described(const CropOptions& options) {
  if (options.mode == CropOptions::kAspect) {
    return "the aspect ratio " + std::to_string(options.aspectWidth) + ":" +
           std::to_string(options.aspectHeight);
  }
  auto signedText = [](int32_t v) { return (v < 0 ? "" : "+") + std::to_string(v); };
  return "the crop rectangle " + std::to_string(options.width) + "x" +
         std::to_string(options.height) + signedText(options.left) + signedText(options.top);
}

int32_t NothingLeft(qor_Image* destination, const CropOptions& options, uint32_t columns,
                    uint32_t rows) {
  return Failed(destination, kResultNothingLeft,
                Described(options) + " leaves nothing of the " + std::to_string(columns) + " x " +
                    std::to_string(rows) + " picture");
}

bool CopyArea(const qor_Image& source, qor_Image& destination, const Area& area) {
  if (!SizeForOverwrite(destination, area.rows, area.columns)) return false;
  for (uint32_t r = 0; r < area.rows; ++r) {
    std::memcpy(destination.Row(r), source.Row(area.top + r) + area.left,
                size_t{area.columns} * sizeof(uint64_t));
  }
  return true;
}

// `report` is the image the host reads the failure reason from, also when a frame failed.
int32_t Crop(const qor_Image& source, qor_Image& destination, const CropOptions& options,
             qor_Image* report);

// The frames of an animation are cut like the picture, each by the same rule on its own size.
int32_t CropFrames(const qor_Image& source, qor_Image& destination, const CropOptions& options,
                   qor_Image* report) {
  for (uint32_t i = 0; i < source.FrameCount(); ++i) {
    const qor_Image* frame = source.Frame(static_cast<int32_t>(i));
    if (frame == nullptr || frame->BytesPerPixel() != 8) continue;
    uint32_t before = destination.FrameCount();
    destination.AddFrame();
    if (destination.FrameCount() != before + 1) return kResultOutOfMemory;
    int32_t result =
        Crop(*frame, *destination.Frame(static_cast<int32_t>(before)), options, report);
    if (result != 0) return result;
  }
  return 0;
}

int32_t Crop(const qor_Image& source, qor_Image& destination, const CropOptions& options,
             qor_Image* report) {
  const int32_t orientation = Orientation(source);
  const bool transposed = Transposed(orientation);
  const uint32_t seenColumns = transposed ? source.Height() : source.Width();
  const uint32_t seenRows = transposed ? source.Width() : source.Height();
  const Area seen = KeptArea(options, seenColumns, seenRows);
  if (seen.Empty()) return NothingLeft(report, options, seenColumns, seenRows);
  const Area area = StoredArea(seen, orientation, source.Height(), source.Width());
  if (destination.KeyPixel() != nullptr && source.KeyPixel() != nullptr) {
    std::memcpy(destination.KeyPixel(), source.KeyPixel(), sizeof(uint64_t));
  }
  // Each new frame starts as a clone of the destination: made while it has no pixels, that
  // clone is cheap.
  if (source.FrameCount() > 0) {
    if (!destination.SetSize(0, 0)) return kResultOutOfMemory;
    int32_t result = CropFrames(source, destination, options, report);
    if (result != 0) return result;
  }
  if (!CopyArea(source, destination, area)) {
    return Failed(report, kResultOutOfMemory,
                  "a cropped picture of " + std::to_string(area.columns) + " x " +
                      std::to_string(area.rows) + " is beyond the pixel limit or memory ran out");
  }
  return 0;
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  ProcessCall call = ProcessArguments(values);
  if (!UsableImages(call.destination, call.source)) {
    return WithReason(call.destination, kResultUnusableImages);
  }
  CropOptions options;
  std::string reason = options.Read(ReadOptionFile(call.optionFile));
  if (!reason.empty()) return Failed(call.destination, kResultBadOption, reason);
  try {
    return WithReason(call.destination,
                      Crop(*call.source, *call.destination, options, call.destination));
  } catch (const std::bad_alloc&) {
    return WithReason(call.destination, kResultOutOfMemory);
  }
}

constexpr pxb::plugin::ParameterDeclaration kParameters[] =
    STDFX_PROCESS_PARAMETERS("Option file for the crop operation");

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_CropDeclaration = {
    "Process - Crop",
    "Crop",
    "Crops an image to a rectangle or to the largest centred area of an aspect ratio",
    pxb::plugin::kProcessCall,
    4,
    false,
    kParameters,
    4,
    nullptr};

int32_t PXB_STDCALL Fnc_Crop(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_CropDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
