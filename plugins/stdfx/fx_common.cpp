/*
 * Shared helpers for the effects: reading an option file, giving a failed result a readable
 * reason, checking and copying 64-bit images, and copying the frames, info items and key pixel of
 * one image into another. AppendFrameCopies and MakeCopyOf call each other, so frames nested
 * inside frames are copied depth-first. Each copying step compares counts after the image call, so
 * a partial copy is reported as a failure instead of passing unnoticed.
 */
#include "plugins/stdfx/fx_common.h"

#include <cmath>
#include <cstring>

namespace stdfx {

using ns_qorlib::qor_Image;

pxb::IniDocument ReadOptionFile(const char* path) {
  // A null path gives an empty document rather than an error.
  if (path == nullptr) return pxb::IniDocument();
  return pxb::IniFile(path).Snapshot();
}

int32_t WithReason(qor_Image* destination, int32_t result) {
  if (result == 0 || destination == nullptr) return result;
  // A reason set by the step that failed is more specific than the generic texts below, so it is
  // kept.
  if (destination->FindInfo(pxb::plugin::kInfoFailureReason) >= 0) return result;
  switch (result) {
    case kResultUnusableImages:
      return Failed(destination, result, "the images are missing, the same, or not 64-bit");
    case kResultOutOfMemory:
      return Failed(destination, result, "the picture is beyond the pixel limit or memory ran out");
    case pxb::plugin::kResultInternalError:
      return Failed(destination, result, "internal error");
    default:
      return Failed(destination, result, "failed with code " + std::to_string(result));
  }
}

bool UsableImages(const qor_Image* destination, const qor_Image* source) {
  return destination != nullptr && source != nullptr && destination != source &&
         destination->BytesPerPixel() == 8 && source->BytesPerPixel() == 8;
}

uint16_t ClampedOpacity(double fraction) {
  if (fraction < 0) return 0;
  if (fraction > 1) return 65535;
  // NaN fails both comparisons above, so it needs its own test; the product truncates, so 0.5
  // gives 32767 and 1.0 gives 65535.
  if (std::isnan(fraction)) return 0;
  return static_cast<uint16_t>(fraction * 65535.0);
}

bool SizeForOverwrite(qor_Image& destination, uint32_t rows, uint32_t columns) {
  // At the same size the buffer is reused as it is, its old pixels left for the caller to
  // overwrite.
  if (destination.Height() == rows && destination.Width() == columns) return true;
  return destination.SetSize(rows, columns);
}

bool CopyPixels(qor_Image& destination, const qor_Image& source) {
  if (!SizeForOverwrite(destination, source.Height(), source.Width())) return false;
  // A 0-row image may hold no pixel buffer to copy into.
  if (destination.Height() != 0) {
    std::memcpy(destination.Pixels(), source.Pixels(),
                size_t{source.Height()} * source.Width() * sizeof(uint64_t));
  }
  return true;
}

namespace {

void CopyKeyPixel(qor_Image& destination, const qor_Image& source) {
  if (destination.KeyPixel() != nullptr && source.KeyPixel() != nullptr) {
    std::memcpy(destination.KeyPixel(), source.KeyPixel(), sizeof(uint64_t));
  }
}

bool MakeCopyOf(qor_Image& target, const qor_Image& source) {
  while (target.InfoCount() > 0) target.RemoveInfo(0);
  // Counted before copying: fewer items afterwards means CopyInfoFrom copied only part.
  uint32_t items = source.InfoCount();
  target.CopyInfoFrom(source);
  if (target.InfoCount() != items) return false;
  CopyKeyPixel(target, source);
  // Emptied first, so the clones of target that AddFrame makes for nested frames carry no pixels.
  if (!target.SetSize(0, 0) || !AppendFrameCopies(target, source)) return false;
  return CopyPixels(target, source);
}

}  // namespace

// The image offers no way to insert a given image into its group, only AddFrame, which appends a
// clone of the image itself; each new frame is then turned into a copy of the source frame.
bool AppendFrameCopies(qor_Image& destination, const qor_Image& source) {
  for (uint32_t i = 0; i < source.FrameCount(); ++i) {
    const qor_Image* frame = source.Frame(static_cast<int32_t>(i));
    // Frames without 64-bit pixels are left out rather than failing the whole copy.
    if (frame == nullptr || frame->BytesPerPixel() != 8) continue;
    uint32_t before = destination.FrameCount();
    destination.AddFrame();
    if (destination.FrameCount() != before + 1) return false;
    // The appended frame sits at the old count.
    qor_Image* copy = destination.Frame(static_cast<int32_t>(before));
    if (copy == nullptr || !MakeCopyOf(*copy, *frame)) return false;
  }
  return true;
}

bool AdoptDetailsOf(qor_Image& destination, const qor_Image& source) {
  // Frames start as clones of the destination itself: without pixels that clone costs nothing.
  if (source.FrameCount() > 0) {
    // The destination ends up 0 x 0 here whenever the source has frames; its own pixels are
    // dropped.
    if (!destination.SetSize(0, 0) || !AppendFrameCopies(destination, source)) return false;
  }
  // The source items are appended to the destination's own, so their sum is the expected count.
  uint32_t items = destination.InfoCount() + source.InfoCount();
  destination.CopyInfoFrom(source);
  if (destination.InfoCount() != items) return false;
  CopyKeyPixel(destination, source);
  return true;
}

}  // namespace stdfx
