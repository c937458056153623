// Decoding of GIF files into image objects: the first image of a file into the object itself,
// every further image into a frame of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qor_image.h"

namespace ns_qorgif {

// Result codes of "Load - Load GIF".
enum LoadResult : int32_t {
  kLoadOk = 0,
  kLoadCannotOpen = 1,            // unreadable file, no GIF signature or screen descriptor
  kLoadRecordFailed = 2,          // a record type could not be read
  kLoadExtensionFailed = 3,       // an extension could not be read
  kLoadExtensionBlockFailed = 4,  // a continuation block of an extension could not be read
  kLoadCloseFailed = 5,           // closing the file reported failure
  kLoadImageRefused = 6,          // an image exceeds what the file can carry, the images of the
                                  // file together exceed the pixel limit, or memory runs out
  kLoadNoColourMap = 7,           // an image has neither a local nor a global colour map
};

// Decodes the GIF held in `size` bytes at `data` into `image`.
int32_t ReadGif(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image);

// Reads the file at `path` and decodes it with ReadGif.
int32_t ReadGifFile(const char* path, ns_qorlib::qor_Image* image);

}  // namespace ns_qorgif
