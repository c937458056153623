#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "plugins/options/rotate_options.h"
#include "plugins/stdfx/fx_common.h"
#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

using ns_qorlib::qor_Image;

using pxb::options::RotateOptions;
// Orientation marks left on the result: upright after an automatic turn, 9 after an explicit one.
constexpr int32_t kMarkUpright = 1;
constexpr int32_t kMarkExplicit = 9;

// The EXIF orientation codes: 1 as is, 2 mirrored, 3 turned 180 degrees, 4 flipped, 5 transposed,
// 6 turned clockwise, 7 turned counter-clockwise and mirrored, 8 turned counter-clockwise.
bool SwapsSides(int32_t direction) { return direction >= 5 && direction <= 8; }

int32_t OrientationOf(const qor_Image& image) {
  uint32_t size = 0;
  const void* data = image.GetInfo(ns_qorlib::qor_InfoOrientation, &size);
  uint8_t bytes[4] = {};
  std::memcpy(bytes, data, std::min<uint32_t>(size, 4));
  return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                              uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
}

bool MarkOrientation(qor_Image& image, int32_t mark) {
  uint8_t bytes[4] = {static_cast<uint8_t>(mark), 0, 0, 0};
  return image.SetInfo(ns_qorlib::qor_InfoOrientation, bytes, 4, -2) >= 0;
}

// Codes 1 to 4 keep the sides: each destination row is a source row, maybe reversed.
void TransformRows(const qor_Image& source, qor_Image& destination, int32_t direction) {
  uint32_t rows = source.Height(), columns = source.Width();
  bool flip = direction == 3 || direction == 4;
  bool mirror = direction == 2 || direction == 3;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint64_t* in = source.Row(r);
    uint64_t* out = destination.Row(flip ? rows - 1 - r : r);
    if (mirror) {
      std::reverse_copy(in, in + columns, out);
    } else {
      std::memcpy(out, in, size_t{columns} * sizeof(uint64_t));
    }
  }
}

// Codes 5 to 8 turn rows into columns: destination row d holds source column d (counted from the
// right for 7 and 8), and its column e source row e (counted from the bottom for 6 and 7).
struct QuarterTurn {
  const uint64_t* pixels;
  uint32_t rows, columns;
  bool reverseColumns, reverseRows;

  uint32_t SourceColumn(uint32_t d) const { return reverseColumns ? columns - 1 - d : d; }
  const uint64_t* SourceRow(uint32_t e) const {
    return pixels + size_t{reverseRows ? rows - 1 - e : e} * columns;
  }
};

void TurnSingly(const QuarterTurn& turn, qor_Image& destination, uint32_t d0, uint32_t d1,
                uint32_t e0, uint32_t e1) {
  for (uint32_t d = d0; d < d1; ++d) {
    const uint32_t sc = turn.SourceColumn(d);
    uint64_t* out = destination.Row(d);
    for (uint32_t e = e0; e < e1; ++e) out[e] = turn.SourceRow(e)[sc];
  }
}

// Two destination rows by two destination columns at a time (d1 - d0 and e1 - e0 even): two
// neighbouring pixels of two source rows, transposed.
void TurnInPairs(const QuarterTurn& turn, qor_Image& destination, uint32_t d0, uint32_t d1,
                 uint32_t e0, uint32_t e1) {
  for (uint32_t d = d0; d < d1; d += 2) {
    const uint32_t c = std::min(turn.SourceColumn(d), turn.SourceColumn(d + 1));
    uint64_t* left = destination.Row(turn.reverseColumns ? d + 1 : d);   // source column c
    uint64_t* right = destination.Row(turn.reverseColumns ? d : d + 1);  // source column c + 1
    for (uint32_t e = e0; e < e1; e += 2) {
      const uint64_t* a = turn.SourceRow(e) + c;
      const uint64_t* b = turn.SourceRow(e + 1) + c;
#if defined(__SSE2__)
      __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
      __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(left + e), _mm_unpacklo_epi64(first, second));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(right + e), _mm_unpackhi_epi64(first, second));
#else
      left[e] = a[0];
      left[e + 1] = b[0];
      right[e] = a[1];
      right[e + 1] = b[1];
#endif
    }
  }
}

// Tile by tile, so that the strided side of the copy stays in the cache and the TLB. 5 and 7 (a
// quarter turn followed by a mirror) are mapped in one pass; the result is the same as turning
// into a temporary image and mirroring that.
void TransformTiles(const qor_Image& source, qor_Image& destination, int32_t direction) {
  constexpr uint32_t kTile = 64;
  const QuarterTurn turn = {source.Row(0), source.Height(), source.Width(),
                            direction == 7 || direction == 8, direction == 6 || direction == 7};
  const uint32_t pairedRows = turn.columns & ~1u;  // destination rows taken two at a time
  const uint32_t pairedColumns = turn.rows & ~1u;
  for (uint32_t d0 = 0; d0 < pairedRows; d0 += kTile) {
    const uint32_t d1 = std::min(pairedRows, d0 + kTile);
    for (uint32_t e0 = 0; e0 < pairedColumns; e0 += kTile) {
      TurnInPairs(turn, destination, d0, d1, e0, std::min(pairedColumns, e0 + kTile));
    }
  }
  TurnSingly(turn, destination, pairedRows, turn.columns, 0, turn.rows);
  TurnSingly(turn, destination, 0, pairedRows, pairedColumns, turn.rows);
}

bool TransformPixels(const qor_Image& source, qor_Image& destination, int32_t direction) {
  if (direction < 1 || direction > 8) direction = 1;
  uint32_t rows = source.Height(), columns = source.Width();
  bool swap = SwapsSides(direction);
  if (!SizeForOverwrite(destination, swap ? columns : rows, swap ? rows : columns)) return false;
  if (destination.Height() == 0) return true;
  if (swap) {
    TransformTiles(source, destination, direction);
  } else {
    TransformRows(source, destination, direction);
  }
  return true;
}

int32_t Rotate(const qor_Image& source, qor_Image& destination, int32_t direction);

// Frames are turned like the image. Each new frame starts as AddFrame's clone of the destination,
// so it carries the destination's information items.
bool RotateFrames(const qor_Image& source, qor_Image& destination, int32_t direction) {
  for (uint32_t i = 0; i < source.FrameCount(); ++i) {
    const qor_Image* frame = source.Frame(static_cast<int32_t>(i));
    if (frame == nullptr || frame->BytesPerPixel() != 8) continue;
    uint32_t before = destination.FrameCount();
    destination.AddFrame();
    if (destination.FrameCount() != before + 1) return false;
    qor_Image* turned = destination.Frame(static_cast<int32_t>(before));
    if (Rotate(*frame, *turned, direction) != 0) return false;
  }
  return true;
}

int32_t RotateResolved(const qor_Image& source, qor_Image& destination, int32_t direction) {
  if (destination.KeyPixel() != nullptr && source.KeyPixel() != nullptr) {
    std::memcpy(destination.KeyPixel(), source.KeyPixel(), sizeof(uint64_t));
  }
  // Each new frame starts as a clone of the destination: made while it has no pixels, that
  // clone is cheap.
  if (source.FrameCount() > 0) {
    if (!destination.SetSize(0, 0) || !RotateFrames(source, destination, direction)) {
      return kResultOutOfMemory;
    }
  }
  return TransformPixels(source, destination, direction) ? 0 : kResultOutOfMemory;
}

// An explicit direction: the result is marked 9 whatever the code.
int32_t Rotate(const qor_Image& source, qor_Image& destination, int32_t direction) {
  if (!MarkOrientation(destination, kMarkExplicit)) return kResultOutOfMemory;
  return RotateResolved(source, destination, direction);
}

int32_t RotateAutomatically(const qor_Image& source, qor_Image& destination) {
  if (source.FindInfo(ns_qorlib::qor_InfoOrientation) < 0) {
    return RotateResolved(source, destination, 1);
  }
  if (!MarkOrientation(destination, kMarkUpright)) return kResultOutOfMemory;
  return RotateResolved(source, destination, OrientationOf(source));
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  ProcessCall call = ProcessArguments(values);
  if (!UsableImages(call.destination, call.source)) {
    return WithReason(call.destination, kResultUnusableImages);
  }
  // A direction outside the list used to give an unturned copy marked as turned.
  RotateOptions options;
  std::string refused = options.Read(ReadOptionFile(call.optionFile));
  if (!refused.empty()) return Failed(call.destination, kResultBadOption, refused);
  try {
    const int32_t direction = options.direction;
    int32_t result = direction == RotateOptions::kAutomatic
                         ? RotateAutomatically(*call.source, *call.destination)
                         : Rotate(*call.source, *call.destination, direction);
    return WithReason(call.destination, result);
  } catch (const std::bad_alloc&) {
    return WithReason(call.destination, kResultOutOfMemory);
  }
}

constexpr pxb::plugin::ParameterDeclaration kParameters[] =
    STDFX_PROCESS_PARAMETERS("Option file for the rotate operation");

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_RotateDeclaration = {"Process - Rotate",
                                                                "Rotate",
                                                                "Rotates an image",
                                                                pxb::plugin::kProcessCall,
                                                                4,
                                                                false,
                                                                kParameters,
                                                                4,
                                                                nullptr};

int32_t PXB_STDCALL Fnc_Rotate(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_RotateDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
