/*
 * Turns the editor's 8-byte-per-pixel pictures into what its windows show: plain copies, a sampled
 * 128 x 128 thumbnail, and row-major vectors of 0x00RRGGBB display pixels. The zoom helpers are
 * meant to be used together. FitZoom picks a starting zoom, ZoomIn and ZoomOut step it, and
 * ZoomScroll converts the scroll position between two zooms. ZoomedBitmap then reads the picture
 * at that zoom and scroll. Every bitmap vector is allocated through Sized, so any pixel the
 * picture does not cover stays 0, which is black.
 */
#include "processing/previewmath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pxb::processing {

namespace {

using ns_qorlib::qor_Image;
using ns_qorlib::qor_PixelBlue;
using ns_qorlib::qor_PixelGreen;
using ns_qorlib::qor_PixelRed;

// The display pixel of a picture pixel: the high bytes of red, green and blue.
uint32_t Display(uint64_t pixel) {
  // Each channel is reduced to its high byte, so a red of 0xABCD lands as 0xAB in bits 16 to 23.
  return static_cast<uint32_t>((qor_PixelRed(pixel) >> 8) << 16 |
                               (qor_PixelGreen(pixel) >> 8) << 8 | (qor_PixelBlue(pixel) >> 8));
}

// Room for w x h pixels, or false when either is not positive or the product is absurd.
bool Sized(int w, int h, std::vector<uint32_t>* pixels) {
  if (w <= 0 || h <= 0) return false;
  // Both sides are widened before multiplying, so 70000 x 70000 gives 4.9e9 and is rejected by the
  // limit instead of wrapping.
  const uint64_t count = uint64_t(uint32_t(w)) * uint32_t(h);
  if (count > qor_Image::PixelLimit()) return false;
  pixels->assign(count, 0);
  return true;
}

}  // namespace

bool CopyPicture(const qor_Image& picture, ns_qorlib::qor_Image64bitRGB* copy) {
  // SetSize takes height first, then width.
  if (picture.BytesPerPixel() != 8 || !copy->SetSize(picture.Height(), picture.Width()))
    return false;
  const size_t bytes = size_t{picture.Height()} * picture.Width() * 8;
  // An empty picture copies nothing, so memcpy is never handed its pixel pointers.
  if (bytes != 0) std::memcpy(copy->Pixels(), picture.Pixels(), bytes);
  return true;
}

uint32_t ThumbnailStep(uint32_t width, uint32_t height) {
  // A 1000 x 300 picture gives min(7, 2) = 2, so every second pixel is sampled. A 100 x 100
  // picture gives 0, which is raised to 1.
  return std::max<uint32_t>(1, std::min(width / kThumbnailSize, height / kThumbnailSize));
}

bool MakeThumbnail(const qor_Image& sample, ns_qorlib::qor_Image64bitRGB* thumbnail) {
  if (sample.Width() == 0 || sample.Height() == 0 || sample.BytesPerPixel() != 8) return false;
  if (!thumbnail->SetSize(kThumbnailSize, kThumbnailSize)) return false;
  const uint64_t s = ThumbnailStep(sample.Width(), sample.Height());
  for (uint32_t r = 0; r < kThumbnailSize; ++r) {
    // For a 100 x 100 picture with s = 1, rows 100 to 127 all read row 99, and columns are clamped
    // the same way.
    const uint32_t row = static_cast<uint32_t>(std::min<uint64_t>(r * s, sample.Height() - 1));
    for (uint32_t c = 0; c < kThumbnailSize; ++c) {
      const uint32_t column = static_cast<uint32_t>(std::min<uint64_t>(c * s, sample.Width() - 1));
      thumbnail->SetPixel(r, c, sample.GetPixel(row, column));
    }
  }
  return true;
}

float FitZoom(int viewWidth, int viewHeight, uint32_t imageWidth, uint32_t imageHeight) {
  if (imageWidth == 0 || imageHeight == 0) return 1.0f;
  const float d = static_cast<float>(viewWidth) / static_cast<float>(imageWidth);
  const float e = static_cast<float>(viewHeight) / static_cast<float>(imageHeight);
  if (d >= 1.0f && e >= 1.0f) return 1.0f;
  // The fit is truncated to whole percents. A 2000 x 1000 picture in an 800 x 600 view gives
  // min(0.4, 0.6), that is 40%. A zero or negative view gives 0, which is raised to 0.01.
  const float zoom = std::trunc(std::min(d, e) * 100.0f) * 0.01f;
  return std::max(zoom, 0.01f);
}

float ZoomIn(float zoom) {
  // Zoom steps by one between 1 and 8 and doubles below that: 0.25, 0.5, 1, 2, 3, up to 8. ZoomOut
  // walks the same ladder back down to 0.125.
  const float next = zoom > 1.0f && zoom <= 7.0f ? zoom + 1.0f : zoom * 2.0f;
  return std::min(next, kMaxZoom);
}

float ZoomOut(float zoom) {
  const float next = zoom > 1.0f && zoom <= 8.0f ? zoom - 1.0f : zoom * 0.5f;
  return std::max(next, kMinZoom);
}

int Zoomed(uint32_t size, float zoom) {
  const double zoomed = std::trunc(static_cast<double>(size) * zoom);
  // The cap keeps the cast to int in range, and a negative product becomes 0.
  return static_cast<int>(std::clamp(zoomed, 0.0, 1e9));
}

int ZoomScroll(int scroll, int view, uint32_t imageSize, float oldZoom, float newZoom) {
  // A zoom of zero or less would divide by zero or mirror the picture, so the scroll goes back to
  // 0.
  if (oldZoom <= 0.0f) return 0;
  // u: the picture column (or row) at the middle of the view.
  const int u =
      static_cast<int>((std::min(view, Zoomed(imageSize, oldZoom)) / 2.0f + scroll) / oldZoom);
  // With a 400-wide view, a 1000-wide picture, scroll 300 and zoom 1 to 2: u = (200 + 300) / 1 =
  // 500, and the result is 2 x 500 - 200 = 800. A picture narrower than the view centres on half
  // its zoomed size instead.
  return static_cast<int>(newZoom * u - std::min(view, Zoomed(imageSize, newZoom)) / 2.0f);
}

std::vector<uint32_t> DisplayBitmap(const qor_Image& image, uint32_t firstRow, uint32_t firstColumn,
                                    int rows, int columns) {
  std::vector<uint32_t> pixels;
  if (image.BytesPerPixel() != 8) return pixels;
  // The picture's own size is capped at INT32_MAX so the cast cannot go negative.
  if (rows <= 0) rows = static_cast<int>(std::min<uint32_t>(image.Height(), INT32_MAX));
  if (columns <= 0) columns = static_cast<int>(std::min<uint32_t>(image.Width(), INT32_MAX));
  if (!Sized(columns, rows, &pixels)) return pixels;
  for (int y = 0; y < rows; ++y) {
    const uint64_t row = uint64_t{firstRow} + y;
    // Rows and columns past the picture keep their 0 fill. Break is enough, because every later
    // index lies further out.
    if (row >= image.Height()) break;
    for (int x = 0; x < columns; ++x) {
      const uint64_t column = uint64_t{firstColumn} + x;
      if (column >= image.Width()) break;
      pixels[size_t(y) * size_t(columns) + x] =
          Display(image.GetPixel(uint32_t(row), uint32_t(column)));
    }
  }
  return pixels;
}

std::vector<uint32_t> ZoomedBitmap(const qor_Image& image, float zoom, int x, int y, int w, int h) {
  std::vector<uint32_t> pixels;
  if (image.BytesPerPixel() != 8 || zoom <= 0.0f || !Sized(w, h, &pixels)) return pixels;
  // Scroll offsets are in zoomed pixels. At zoom 2, x = 100 gives picture column 50, and output
  // column 3 then reads 3 / 2 = 1 + 50 = 51.
  const int64_t ox = static_cast<int64_t>(x / zoom);
  const int64_t oy = static_cast<int64_t>(y / zoom);
  for (int r = 0; r < h; ++r) {
    const int64_t row = static_cast<int64_t>(r / zoom) + oy;
    // A negative scroll can produce negative rows and columns, and these are left black.
    if (row < 0 || row >= image.Height()) continue;
    for (int c = 0; c < w; ++c) {
      const int64_t column = static_cast<int64_t>(c / zoom) + ox;
      if (column < 0 || column >= image.Width()) continue;
      pixels[size_t(r) * size_t(w) + c] = Display(image.GetPixel(uint32_t(row), uint32_t(column)));
    }
  }
  return pixels;
}

}  // namespace pxb::processing
