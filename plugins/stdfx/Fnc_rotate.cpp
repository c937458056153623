#include <algorithm>
#include <cstring>

#include "plugins/stdfx/fx_common.h"
#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

using ns_qorlib::qor_Image;

constexpr char kSection[] = "Process - Rotate";
constexpr int32_t kAutomatic = -1;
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

// Codes 5 to 8 turn rows into columns. The work goes tile by tile so that the strided side of the
// copy stays in the cache. 5 and 7 (a quarter turn followed by a mirror) are mapped in one pass;
// the result is the same as turning into a temporary image and mirroring that.
void TransformTiles(const qor_Image& source, qor_Image& destination, int32_t direction) {
  constexpr uint32_t kTile = 32;
  const uint32_t rows = source.Height(), columns = source.Width();
  // Destination row d holds source column (reversed for 7 and 8); its column e holds source row
  // e (reversed for 6 and 7).
  const bool reverseColumns = direction == 7 || direction == 8;
  const bool reverseRows = direction == 6 || direction == 7;
  const uint64_t* in = source.Row(0);
  const size_t stride = columns;
  for (uint32_t d0 = 0; d0 < columns; d0 += kTile) {
    uint32_t d1 = std::min(columns, d0 + kTile);
    for (uint32_t e0 = 0; e0 < rows; e0 += kTile) {
      uint32_t e1 = std::min(rows, e0 + kTile);
      for (uint32_t d = d0; d < d1; ++d) {
        uint32_t sc = reverseColumns ? columns - 1 - d : d;
        uint64_t* out = destination.Row(d);
        if (reverseRows) {
          for (uint32_t e = e0; e < e1; ++e) out[e] = in[(rows - 1 - e) * stride + sc];
        } else {
          for (uint32_t e = e0; e < e1; ++e) out[e] = in[e * stride + sc];
        }
      }
    }
  }
}

bool TransformPixels(const qor_Image& source, qor_Image& destination, int32_t direction) {
  if (direction < 1 || direction > 8) direction = 1;
  uint32_t rows = source.Height(), columns = source.Width();
  bool swap = SwapsSides(direction);
  if (!destination.SetSize(swap ? columns : rows, swap ? rows : columns)) return false;
  if (destination.Height() == 0) return true;
  if (swap) {
    TransformTiles(source, destination, direction);
  } else {
    TransformRows(source, destination, direction);
  }
  return true;
}

int32_t Rotate(const qor_Image& source, qor_Image& destination, int32_t direction);

// Frames are turned like the image. Each new frame starts as AddFrame's clone of the destination
// (so it carries the destination's information items), which is made while the destination has
// no pixels to keep that clone cheap.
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
  if (!destination.SetSize(0, 0) || !RotateFrames(source, destination, direction) ||
      !TransformPixels(source, destination, direction)) {
    return kResultOutOfMemory;
  }
  return 0;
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
  if (!UsableImages(call.destination, call.source)) return kResultUnusableImages;
  int32_t direction =
      ReadOptionFile(call.optionFile).ReadInteger(kSection, "Direction", kAutomatic);
  if (direction == kAutomatic) return RotateAutomatically(*call.source, *call.destination);
  return Rotate(*call.source, *call.destination, direction);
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
