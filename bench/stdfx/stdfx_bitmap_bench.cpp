// Loading and saving photo-sized bitmaps (3000 x 2000) through "Load - Load Bitmap" and
// "Save - Save Bitmap": one layout per decoding path of the reader, and the 32-bit writer.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/qor_image.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/stdfuncdll.h"

namespace {

using ns_qorlib::qor_Image64bitRGB;

constexpr int32_t kWidth = 3000;
constexpr int32_t kHeight = 2000;

const StandardFunctionDLL::StdFuncDLL& Library() {
  // Loaded once and never freed; a load failure is only printed, and the benchmarks go on with the
  // same object.
  static StandardFunctionDLL::StdFuncDLL* library = [] {
    auto* loaded = new StandardFunctionDLL::StdFuncDLL;  // stays, like every plugin library
    if (!loaded->Load(STDFX_PLUGIN_PATH))
      std::fprintf(stderr, "cannot load %s\n", STDFX_PLUGIN_PATH);
    return loaded;
  }();
  return *library;
}

std::string Scratch(const std::string& name) {
  // One directory for the run, made on first use; if mkdtemp fails, the files go straight into
  // /tmp.
  static const std::string directory = [] {
    std::string pattern = "/tmp/pxb-bench-XXXXXX";
    return std::string(mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp");
  }();
  return directory + "/" + name;
}

// Appends value as size little-endian bytes, lowest first, the byte order of the bitmap header
// fields.
void Put(std::string& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// A bottom-up bitmap of the benchmark's size with noisy pixel bytes.
std::string WriteBitmap(uint16_t bitCount, uint32_t compression) {
  std::string name = "picture" + std::to_string(bitCount) + ".bmp";
  // Palette layouts carry 2^bitCount four-byte entries, 1024 bytes at 8 bits and 8 at 1 bit;
  // compression 3 carries three 4-byte masks instead.
  uint32_t tableSize = bitCount <= 8 ? (1u << bitCount) * 4 : (compression == 3 ? 12 : 0);
  // Rows are padded to a multiple of 4 bytes: at 3000 pixels, 24 bits gives (72000 + 31) / 32 * 4
  // = 9000 and 1 bit gives 376.
  uint32_t rowSize = (kWidth * bitCount + 31) / 32 * 4;
  // The 14-byte file header and 40-byte info header come first, so the pixels start at 54 +
  // tableSize.
  uint32_t offset = 54 + tableSize;
  std::string bytes = "BM";
  Put(bytes, offset + rowSize * kHeight, 4);
  Put(bytes, 0, 4);
  Put(bytes, offset, 4);
  // Info header: its own size, the dimensions with a positive height for bottom-up rows, one
  // plane, then bit count and compression.
  Put(bytes, 40, 4);
  Put(bytes, kWidth, 4);
  Put(bytes, kHeight, 4);
  Put(bytes, 1, 2);
  Put(bytes, bitCount, 2);
  Put(bytes, compression, 4);
  // The image size, both resolutions and both colour counts are left zero.
  bytes.append(20, '\0');
  if (compression == 3) {
    // The 5-6-5 channel masks that compression 3 requires.
    Put(bytes, 0xF800, 4);
    Put(bytes, 0x07E0, 4);
    Put(bytes, 0x001F, 4);
  } else {
    for (uint32_t i = 0; i < tableSize; ++i) bytes.push_back(static_cast<char>(i * 7));
  }
  // A fixed-seed linear congruential generator, so every run gets the same noise; bits 16 to 23 of
  // each state become one byte.
  uint32_t seed = 12345;
  for (uint64_t i = 0; i < uint64_t{rowSize} * kHeight; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(seed >> 16));
  }
  std::string path = Scratch(name);
  FILE* file = std::fopen(path.c_str(), "wb");
  // A failed open writes nothing but still returns the path, and the load benchmark then reports
  // load failed.
  if (file != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  return path;
}

void LoadBitmap(benchmark::State& state, uint16_t bitCount, uint32_t compression) {
  std::string path = WriteBitmap(bitCount, compression);
  auto load = Library().FindFunction("Load - Load Bitmap");
  for (auto _ : state) {
    qor_Image64bitRGB image;
    image.SetSize(1, 1);
    auto outcome = pxb::plugin::CallLoad(load, path.c_str(), &image, "");
    if (!outcome.Succeeded()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.Pixels());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
  // Each layout's input file is deleted once its benchmark ends.
  unlink(path.c_str());
}

// The arguments are bit count and compression, one case per decoding path of the reader.
BENCHMARK_CAPTURE(LoadBitmap, rgb32, 32, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadBitmap, rgb24, 24, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadBitmap, rgb565, 16, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadBitmap, palette8, 8, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadBitmap, palette1, 1, 0)->Unit(benchmark::kMillisecond);

void SaveBitmap(benchmark::State& state) {
  qor_Image64bitRGB image;
  image.SetSize(kHeight, kWidth);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      // The uint8 casts wrap at 256, giving repeating ramps across the 3000 x 2000 picture.
      image.SetPixel(y, x,
                     ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                               static_cast<uint8_t>(x + y)));
    }
  }
  std::string path = Scratch("saved.bmp");
  auto save = Library().FindFunction("Save - Save Bitmap");
  for (auto _ : state) {
    if (!pxb::plugin::CallSave(save, path.c_str(), &image, "").Succeeded()) {
      state.SkipWithError("save failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
  unlink(path.c_str());
}

BENCHMARK(SaveBitmap)->Unit(benchmark::kMillisecond);

}  // namespace
