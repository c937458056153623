// Loading and saving GIF files through the plugin's exports: a photo-sized one-file save (colour
// reduction and LZW), an animation of many frames collected and written at the closing call, and
// loading that animation back into an image with frames.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/qor_image.h"
#include "platform/inifile.h"
#include "pluginhost/plugininterface.h"
#include "plugins/options/gif_save_options.h"

namespace {

using ns_qorlib::qor_Image64bitRGB;
using pxb::plugin::PluginFunction;

PluginFunction Function(const char* displayName) {
  // Opened once with RTLD_NOW, so every symbol is resolved when the library loads; a null handle
  // makes every lookup return null.
  static void* handle = dlopen(GIFFX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  auto count = reinterpret_cast<pxb::plugin::GetExportedFunctionCountFn>(
      dlsym(handle, pxb::plugin::kExportCount));
  auto name = reinterpret_cast<pxb::plugin::GetExportedFunctionNameFn>(
      dlsym(handle, pxb::plugin::kExportName));
  auto pointer = reinterpret_cast<pxb::plugin::GetExportedFunctionPointerFn>(
      dlsym(handle, pxb::plugin::kExportPointer));
  // Walks the export table by index and matches the display name exactly; the pointer export
  // returning 1 means entry was filled.
  for (int32_t i = 0; i < count(); ++i) {
    // Zeroed, at the size the interface declares, so a shorter name stays terminated.
    char buffer[pxb::plugin::kNameBufferSize] = {};
    name(i, buffer);
    PluginFunction entry = nullptr;
    if (std::string(buffer) == displayName && pointer(i, &entry) == 1) return entry;
  }
  return nullptr;
}

int32_t Call(const char* displayName, const std::string& path, ns_qorlib::qor_Image* image,
             const std::string& optionFile) {
  // Both functions are looked up on the first Call and kept for the run.
  static PluginFunction load = Function("Load - Load GIF");
  static PluginFunction save = Function("Save - Save GIF");
  PluginFunction function = std::string(displayName) == "Load - Load GIF" ? load : save;
  int32_t result = 0;
  // Four values, in the order the plugin reads them: result slot, file path, image, option file
  // path.
  void* values[] = {&result, const_cast<char*>(path.c_str()), image,
                    const_cast<char*>(optionFile.c_str())};
  function(values, pxb::plugin::kSaveCall, 4);
  return result;
}

// A smooth gradient with some texture, closer to a photo than noise.
void FillPhoto(qor_Image64bitRGB& image, uint32_t height, uint32_t width, uint32_t shift) {
  image.SetSize(height, width);
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column) {
      // The texture runs from 0 to 48 in steps of 3; shift moves the pattern and adds 5 per step
      // to blue, so each animation frame differs.
      uint32_t texture = ((row * 7 + column * 13 + shift) % 17) * 3;
      image.SetPixel(row, column,
                     ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(column * 255 / width),
                                               static_cast<uint8_t>(row * 255 / height),
                                               static_cast<uint8_t>(texture + shift * 5)));
    }
  }
}

class Scratch {
 public:
  Scratch() {
    // mkdtemp rewrites the pattern in place, and path_ copies the result.
    char pattern[] = "/tmp/giffx-bench-XXXXXX";
    path_ = mkdtemp(pattern);
    oneFile_ = path_ + "/one.pbfex";
    manyToOne_ = path_ + "/many.pbfex";
    using pxb::options::GifSaveOptions;
    pxb::IniDocument manyToOne;
    // The many-to-one mode collects frames across calls; WriteAnimation ends the collection with a
    // call whose path is empty.
    GifSaveOptions{.outputMode = GifSaveOptions::kManyToOne}.Write(&manyToOne);
    manyToOne.Save(manyToOne_);
  }
  // Each benchmark owns one Scratch, so its directory and files go when the benchmark function
  // returns.
  ~Scratch() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  const std::string& oneFile() const { return oneFile_; }
  const std::string& manyToOne() const { return manyToOne_; }

 private:
  std::string path_, oneFile_, manyToOne_;
};

void BM_SaveOneFile(benchmark::State& state) {
  Scratch scratch;
  qor_Image64bitRGB image;
  FillPhoto(image, 480, 640, 0);
  for (auto _ : state) {
    // Every iteration saves to the same path, replacing the previous output.
    if (Call("Save - Save GIF", scratch.path() + "/photo.jpg", &image, scratch.oneFile()) != 0) {
      state.SkipWithError("save failed");
    }
  }
  // 640 x 480 = 307,200 pixels per iteration.
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_SaveOneFile)->Unit(benchmark::kMillisecond);

void WriteAnimation(const Scratch& scratch, int frames) {
  qor_Image64bitRGB image;
  for (int i = 0; i < frames; ++i) {
    // One image object is refilled for each frame with shift i, and that same object is handed to
    // the closing call.
    FillPhoto(image, 240, 320, static_cast<uint32_t>(i));
    Call("Save - Save GIF", scratch.path() + "/frame" + std::to_string(i) + ".png", &image,
         scratch.manyToOne());
  }
  // The empty path is the closing call that writes the collected animation.
  Call("Save - Save GIF", "", &image, scratch.manyToOne());
}

void BM_SaveAnimation(benchmark::State& state) {
  Scratch scratch;
  for (auto _ : state) WriteAnimation(scratch, static_cast<int>(state.range(0)));
  state.SetItemsProcessed(state.iterations() * state.range(0) * 320 * 240);
}
BENCHMARK(BM_SaveAnimation)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_LoadAnimation(benchmark::State& state) {
  Scratch scratch;
  // The animation is written once, before timing, so only loading is measured.
  WriteAnimation(scratch, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qor_Image64bitRGB image;
    image.SetSize(1, 1);
    // Success needs result 0 and a frame count one less than the frames written: 29 for Arg(30).
    if (Call("Load - Load GIF", scratch.path() + "/frame0.gif", &image, "") != 0 ||
        image.FrameCount() + 1 != static_cast<uint32_t>(state.range(0))) {
      state.SkipWithError("load failed");
    }
  }
  // 30 x 320 x 240 = 2,304,000 pixels per iteration.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 320 * 240);
}
BENCHMARK(BM_LoadAnimation)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
