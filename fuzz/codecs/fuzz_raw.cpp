// libFuzzer target: the raw loader's memory entries, thumbnail extraction and development.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/qor_image.h"
#include "plugins/codecs/rawfx/raw_codec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keeps single inputs within the fuzzer's memory limit; the checks scale with the limit.
  ns_qorlib::qor_Image::SetPixelLimit(uint64_t{16} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    ns_qorlib::qor_Image64bitRGB image;
    std::vector<uint8_t> jpeg;
    rawfx::ExtractRawThumbnail(data, size, &image, &jpeg);
  }
  ns_qorlib::qor_Image64bitRGB image;
  rawfx::RawDecodeOptions options;
  options.halfSize = size > 0 && (data[size - 1] & 1) != 0;
  rawfx::DecodeRaw(data, size, &image, options);
  return 0;
}
