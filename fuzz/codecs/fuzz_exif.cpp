// libFuzzer target: a hostile EXIF block carried into the three savers, and a hostile TIFF
// structure read as the EXIF source of a TIFF file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/qor_image.h"
#include "plugins/codecs/common/exif.h"
#include "plugins/codecs/common/jpeg_codec.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/pngfx/png_codec.h"
#include "plugins/codecs/tifffx/tiff_codec.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pxb::codecs::ExifFromTiffFile(data, size);

  ns_qorlib::qor_Image64bitRGB image;
  image.SetSize(2, 3);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 3; ++x) image.SetPixel(y, x, ns_qorlib::qor_MakePixel8(x, y, 9));
  }
  pxb::codecs::AttachExif(&image, data, size);
  if (size > 0 && (data[0] & 1) != 0) pxb::codecs::AttachOrientation(&image, data[0] % 10);
  std::unique_ptr<FILE, FileCloser> sink(std::fopen("/dev/null", "wb"));
  if (!sink) return 0;
  pxb::codecs::EncodeJpeg(image, pxb::codecs::JpegEncodeOptions{}, sink.get());
  pngfx::EncodePng(image, pngfx::PngEncodeOptions{}, sink.get());
  tifffx::EncodeTiff(image, tifffx::TiffEncodeOptions{}, sink.get());
  return 0;
}
