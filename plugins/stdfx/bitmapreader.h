// The bitmap reader of "Load - Load Bitmap", usable on a file or on bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qor_image.h"

namespace stdfx {

// Results of the bitmap reader. Every code but kBitmapRead leaves the image empty (0 x 0) with a
// failure reason (pxb::plugin::kInfoFailureReason) on it.
enum BitmapReadResult : int32_t {
  kBitmapRead = 0,              // a picture; a damaged one carries pxb::plugin::kInfoDamaged
  kBitmapCannotOpen = 1,        // missing, unreadable or not a regular file
  kBitmapNotBitmap = 2,         // does not start with "BM"
  kBitmapUnsupported = 3,       // a header size, bit count, plane count, compression or bit-field
                                // layout the reader does not decode
  kBitmapTruncatedHeader = 4,   // the file ends inside its headers or bit-field masks
  kBitmapPixelDataMissing = 5,  // the pixel data offset is out of place, or the file ends before
                                // one complete row (or, run-length encoded, one pixel)
  kBitmapTooLarge = 6,          // more pixels than the image pixel limit, or out of memory
  kBitmapSideOutOfRange = 7,    // width 0 or above 65535, height 0 or outside -32768..32767
};

// Reads a bitmap held in memory into image. Pictures are opaque afterwards: an alpha channel is
// flattened onto white, and pixels a run-length encoded file never sets are white.
int32_t ReadBitmapMemory(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image);

}  // namespace stdfx
