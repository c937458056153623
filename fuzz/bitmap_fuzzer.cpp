// libFuzzer entry for the bitmap reader of the standard plugin: any byte string must give one of
// the reader's result codes, never a crash or an access outside a buffer.
#include <cstdint>
#include <cstdlib>

#include "core/qor_image.h"
#include "plugins/stdfx/bitmapreader.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Small enough that the fuzzer's memory limit is never the finding.
  ns_qorlib::qor_Image::SetPixelLimit(uint64_t{1} << 18);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ns_qorlib::qor_Image64bitRGB image;
  image.SetSize(1, 1);  // as the host hands it over
  int32_t result = stdfx::ReadBitmapMemory(data, size, &image);
  if (result < stdfx::kBitmapRead || result > stdfx::kBitmapSideOutOfRange) std::abort();
  // Read every pixel, so that a row left unwritten or out of place shows up under the sanitizers.
  uint64_t sum = 0;
  for (uint32_t r = 0; r < image.Height(); ++r) {
    for (uint32_t c = 0; c < image.Width(); ++c) sum += image.GetPixel(r, c);
  }
  // Decoded pixels come from 8-bit colours: the low byte of every channel is 0.
  if (result == stdfx::kBitmapRead && (sum & 0xFF) != 0) std::abort();
  return 0;
}
