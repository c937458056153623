// libFuzzer target for the GIF loader: the bytes go through the same in-memory entry that
// "Load - Load GIF" uses for files.
#include <cstddef>
#include <cstdint>

#include "core/qor_image.h"
#include "plugins/giffx/gif_reader.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Small images keep every input within the fuzzer's memory limit; the checks are the same.
  ns_qorlib::qor_Image::SetPixelLimit(uint64_t{1} << 16);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ns_qorlib::qor_Image64bitRGB image;
  image.SetSize(1, 1);
  ns_qorgif::ReadGif(data, size, &image);
  // Touch every pixel of the object and its frames, so a wrong size shows up as a bad read.
  uint64_t sum = 0;
  for (uint32_t i = 0; i <= image.FrameCount(); ++i) {
    const ns_qorlib::qor_Image* target = i == 0 ? &image : image.Frame(static_cast<int32_t>(i - 1));
    for (uint32_t row = 0; row < target->Height(); ++row) {
      for (uint32_t column = 0; column < target->Width(); ++column) {
        sum += target->GetPixel(row, column);
      }
    }
  }
  volatile uint64_t sink = sum;
  (void)sink;
  return 0;
}
