// Camera raw decoding on LibRaw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/qor_image.h"
#include "pluginhost/plugininterface.h"
#include "plugins/options/raw_load_options.h"

namespace rawfx {

// How LibRaw develops a file, with the defaults of the "Load - Raw" section.
struct RawDecodeOptions {
  using Keys = pxb::options::RawLoadOptions;
  bool cameraWhiteBalance = Keys::kCameraWhiteBalance.def;  // the white balance the camera recorded
  bool autoBrightness = Keys::kAutoBrightness.def;          // LibRaw's histogram-based brightening
  bool halfSize = Keys::kHalfSize.def;  // half width and height, no demosaicing: four times faster
  int interpolation = Keys::kInterpolation.def;  // LibRaw's demosaicing: 3 AHD
  int highlightMode = Keys::kHighlightMode.def;  // 0 clip, 1 unclip, 2 blend, 3..9 rebuild
  // What the run needs of the picture (all 0: the whole of it). When half size still reaches it,
  // the picture is developed at half size and carries the full size it stands for.
  pxb::plugin::LoadTarget target;
};

// Develops a raw file held in memory into 16-bit sRGB channels, turned upright.
int32_t DecodeRaw(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image,
                  const RawDecodeOptions& options);

// Fills the image with the file's embedded thumbnail, its orientation as item 25. `jpeg` receives
// the thumbnail when it is a JPEG: the embedded stream behind an EXIF segment with the camera's
// name, time and orientation. It stays empty for a bitmap thumbnail, which only the image holds.
// kNoThumbnail when there is none that can be used.
int32_t ExtractRawThumbnail(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image,
                            std::vector<uint8_t>* jpeg);

}  // namespace rawfx
