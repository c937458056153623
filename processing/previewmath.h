// The arithmetic of the editor's pictures: the sampled thumbnail, the zoom of the full preview and
// the 32-bit display bitmaps (0x00RRGGBB) the windows draw.
#pragma once

#include <cstdint>
#include <vector>

#include "core/qor_image.h"

namespace pxb::processing {

inline constexpr uint32_t kThumbnailSize = 128;
inline constexpr float kMinZoom = 0.125f;
inline constexpr float kMaxZoom = 8.0f;

// Makes `copy` the same size and pixels as `picture`; false when it could not be sized.
bool CopyPicture(const ns_qorlib::qor_Image& picture, ns_qorlib::qor_Image64bitRGB* copy);

// The sampling step of the thumbnail: every s-th pixel, s = min(w / 128, h / 128), at least 1.
uint32_t ThumbnailStep(uint32_t width, uint32_t height);
// A 128 x 128 thumbnail; a picture smaller than that repeats its last row and column instead of
// reading past them. False (thumbnail untouched) for an empty picture.
bool MakeThumbnail(const ns_qorlib::qor_Image& sample, ns_qorlib::qor_Image64bitRGB* thumbnail);

// The largest whole percentage that shows the picture in the view, 1 when it fits as it is. An
// empty picture or view gives 1 and the smallest percentage, so nothing divides by 0 later.
float FitZoom(int viewWidth, int viewHeight, uint32_t imageWidth, uint32_t imageHeight);
float ZoomIn(float zoom);
float ZoomOut(float zoom);
// The zoomed size, truncated.
int Zoomed(uint32_t size, float zoom);
// The new scroll position that keeps the picture point at the middle of the view there.
int ZoomScroll(int scroll, int view, uint32_t imageSize, float oldZoom, float newZoom);

// Pixels (rows x columns) of the picture from (firstRow, firstColumn); rows or columns <= 0
// mean the picture's own. Empty when that is no picture or too large to hold.
std::vector<uint32_t> DisplayBitmap(const ns_qorlib::qor_Image& image, uint32_t firstRow,
                                    uint32_t firstColumn, int rows, int columns);
// w x h pixels of the picture at the zoom, scrolled by (x, y) zoomed pixels: each shows its
// nearest picture pixel, black outside the picture.
std::vector<uint32_t> ZoomedBitmap(const ns_qorlib::qor_Image& image, float zoom, int x, int y,
                                   int w, int h);

}  // namespace pxb::processing
