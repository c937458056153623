// libFuzzer target: the JPEG loader's memory entry, with each DCT method.
#include <cstddef>
#include <cstdint>

#include "core/qor_image.h"
#include "plugins/codecs/common/jpeg_codec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keeps single inputs within the fuzzer's memory limit; the checks scale with the limit.
  ns_qorlib::qor_Image::SetPixelLimit(uint64_t{16} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ns_qorlib::qor_Image64bitRGB image;
  pxb::codecs::JpegDecodeOptions options;
  if (size > 0) options.dct = static_cast<pxb::codecs::DctMethod>(data[size - 1] % 3);
  pxb::codecs::DecodeJpeg(data, size, &image, options);
  return 0;
}
