// The bitmap reader of "Load - Load Bitmap", usable on a file or on bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qor_image.h"

namespace stdfx {

// Results of the bitmap reader.
enum BitmapReadResult : int32_t {
  kBitmapRead = 0,              // also for a bit count the reader does not decode (image black)
  kBitmapCannotOpen = 1,        // missing, unreadable or not a regular file
  kBitmapNotBitmap = 2,         // does not start with "BM"
  kBitmapUnsupported = 3,       // info header size, bit count 0 or compression not supported
  kBitmapTruncatedHeader = 4,   // the file ends inside its headers or bit-field masks
  kBitmapPixelDataMissing = 5,  // the pixel data offset lies beyond the end of the file
  kBitmapTooLarge = 6,          // more pixels than the image pixel limit, or out of memory
  kBitmapSideOutOfRange = 7,    // width above 65535 or height outside -32768..32767
};

// Reads a bitmap held in memory into image. Rows missing at the end of the data, and colour-table
// entries beyond it, read as black.
int32_t ReadBitmapMemory(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image);

}  // namespace stdfx
