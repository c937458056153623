// Decoding of GIF files into image objects: the first image of a file into the object itself,
// every further image into a frame of it. Pictures come out opaque: transparent pixels show what
// a viewer shows under them, white where nothing was drawn before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qor_image.h"

namespace ns_qorgif {

// Result codes of "Load - Load GIF". Every code but kLoadOk leaves its reason on the image
// (pxb::plugin::kInfoFailureReason).
//
// A problem met after an image has been decoded does not fail the load: the images read so far
// are kept, the result is kLoadOk and the image is marked damaged (pxb::plugin::kInfoDamaged)
// with the first problem's reason. The codes of problems below are therefore only returned when
// no image could be kept; the exceptions are kLoadImageRefused and kLoadCloseFailed, which fail
// whatever was read.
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
  kLoadNoImage = 8,               // the file holds no image with pixels, or the data of its
                                  // image ends or breaks before the first row
};

// Decodes the GIF held in `size` bytes at `data` into `image`.
int32_t ReadGif(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image);

// Reads the file at `path` and decodes it with ReadGif.
int32_t ReadGifFile(const char* path, ns_qorlib::qor_Image* image);

}  // namespace ns_qorgif
