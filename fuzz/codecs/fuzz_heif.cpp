// libFuzzer target: the HEIF loader's memory entry.
#include <cstddef>
#include <cstdint>

#include "core/qor_image.h"
#include "plugins/codecs/heiffx/heif_codec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keeps single inputs within the fuzzer's memory limit; the checks scale with the limit.
  ns_qorlib::qor_Image::SetPixelLimit(uint64_t{16} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ns_qorlib::qor_Image64bitRGB image;
  heiffx::DecodeHeif(data, size, &image);
  return 0;
}
