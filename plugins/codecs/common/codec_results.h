// Result codes that the codec plugins store in the result slot of a Load or Save call.
#pragma once

#include <cstdint>

namespace pxb::codecs {

enum Result : int32_t {
  kOk = 0,
  kCannotOpen = 1,     // the source file is missing, unreadable or not a regular file
  kCannotDecode = 2,   // the data is damaged, truncated or uses a feature the codec cannot read
  kCannotCreate = 3,   // the output file cannot be created (bad path, no permission)
  kCannotWrite = 4,    // writing or replacing the output file failed; an older file stays intact
  kTooLarge = 5,       // the picture exceeds the pixel limit or more than its file can hold
  kOutOfMemory = 6,    // memory ran out, or the "Memory" limit of the JPEG writer was too small
  kEmptyImage = 7,     // a Save call with an image of zero width or height
  kNoThumbnail = 8,    // a raw file without an embedded thumbnail that can be extracted
  kNoFileName = 1024,  // a Save call with an empty output path, as the bitmap writer answers it
};

}  // namespace pxb::codecs
