// Saving and loading a photo-sized picture through the JPEG, PNG and TIFF plugins with the
// defaults and with the options that cost the most (progressive and optimised JPEG, 16-bit PNG,
// Deflate TIFF).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "platform/inifile.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/stdfuncdll.h"
#include "plugins/options/jpeg_save_options.h"
#include "plugins/options/png_save_options.h"
#include "plugins/options/tiff_save_options.h"

namespace {

using ns_qorlib::qor_Image64bitRGB;
using namespace pxb::options;

// Every item count below is width times height, so each iteration counts 2048 x 1536 = 3,145,728
// pixels.
constexpr uint32_t kWidth = 2048, kHeight = 1536;  // 3 megapixels

pxb::plugin::PluginFunction Function(const std::string& library, const char* name) {
  // One library object per file name, kept for the whole run, so each plugin file is loaded once
  // however many benchmarks ask for its functions; operator[] makes the empty slot that the test
  // below fills.
  static std::map<std::string, std::unique_ptr<StandardFunctionDLL::StdFuncDLL>> loaded;
  auto& slot = loaded[library];
  if (!slot) {
    slot = std::make_unique<StandardFunctionDLL::StdFuncDLL>();
    slot->Load((std::string(PXB_BENCH_PLUGIN_DIR) + "/" + library).c_str());
  }
  return slot->FindFunction(name);
}

const std::string& Directory() {
  // Made once, on first use; mkdtemp replaces the XXXXXX in place, so the option files and outputs
  // of both benchmarks share one directory.
  static const std::string directory = [] {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/pxb-bench-XXXXXX";
    return std::string(mkdtemp(pattern.data()));
  }();
  return directory;
}

// A photograph-like picture: smooth gradients with fine texture, using all 16 bits.
const qor_Image64bitRGB& Picture() {
  // Built once and shared; each benchmark works on its own Clone of it.
  static const std::unique_ptr<qor_Image64bitRGB> picture = [] {
    auto image = std::make_unique<qor_Image64bitRGB>();
    image->SetSize(kHeight, kWidth);
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        // The texture adds 0 to 1023, and the largest sums stay below 65536: red at x = 2047 is at
        // most 61410 + 1023, green at y = 1535 at most 61400 + 1023.
        uint32_t texture = (x * 7919u ^ y * 104729u) % 1024u;
        image->SetPixel(y, x,
                        ns_qorlib::qor_MakePixel(static_cast<uint16_t>(x * 30 + texture),
                                                 static_cast<uint16_t>(y * 40 + texture),
                                                 static_cast<uint16_t>((x + y) * 15 + texture)));
      }
    }
    return image;
  }();
  return *picture;
}

// An empty option file (every default), or one with a declared section written into it.
std::string WriteOptions(const std::string& name, const std::string& text) {
  // One file per benchmark and argument, such as save3.ini, so the save and load cases never
  // overwrite each other's options.
  std::string path = Directory() + "/" + name + ".ini";
  // An option file that cannot be written ends the run instead of timing a save without its
  // options.
  if (!pxb::IniDocument::Parse(text).Save(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

template <typename Declaration>
std::string Section(const Declaration& options) {
  pxb::IniDocument file;
  options.Write(&file);
  return file.Text();
}

struct Format {
  const char* name;
  const char* library;
  const char* saver;
  const char* loader;
  const char* extension;
  std::string options;  // INI text
};

// The position of each entry is the benchmark argument: DenseRange(0, 5) runs indices 0 to 5, so
// adding a format means widening that range too.
const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"jpeg q90", "jpegfx.so", "Save - Save JPEG", "Load - Load JPEG", ".jpg",
       Section(JpegSaveOptions{.quality = 90})},
      {"jpeg q90 progressive optimised", "jpegfx.so", "Save - Save JPEG", "Load - Load JPEG",
       ".jpg", Section(JpegSaveOptions{.quality = 90, .optimized = true, .progressive = true})},
      {"png 8-bit", "pngfx.so", "Save - Save PNG", "Load - Load PNG", ".png", ""},
      {"png 16-bit", "pngfx.so", "Save - Save PNG", "Load - Load PNG", ".png",
       Section(PngSaveOptions{.sixteenBit = true})},
      {"tiff lzw", "tifffx.so", "Save - Save TIFF", "Load - Load TIFF", ".tif", ""},
      {"tiff deflate", "tifffx.so", "Save - Save TIFF", "Load - Load TIFF", ".tif",
       Section(TiffSaveOptions{.compression = "deflate"})},
  };
  return formats;
}

void BM_Save(benchmark::State& state) {
  const Format& format = Formats()[state.range(0)];
  std::string options = WriteOptions("save" + std::to_string(state.range(0)), format.options);
  // The clone is made before the timed loop, so copying the picture is not part of the timing.
  auto image = std::unique_ptr<qor_Image64bitRGB>(Picture().Clone());
  pxb::plugin::PluginFunction save = Function(format.library, format.saver);
  // The target has no extension; the plugin adds it, which is why BM_Load appends format.extension
  // to find its file.
  std::string target = Directory() + "/save" + std::to_string(state.range(0));
  for (auto _ : state) {
    pxb::plugin::CallOutcome outcome =
        pxb::plugin::CallSave(save, target.c_str(), image.get(), options.c_str());
    if (!outcome.Succeeded()) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
  state.SetLabel(format.name);
}

void BM_Load(benchmark::State& state) {
  const Format& format = Formats()[state.range(0)];
  std::string options = WriteOptions("load" + std::to_string(state.range(0)), format.options);
  std::string path = Directory() + "/load" + std::to_string(state.range(0));
  auto picture = std::unique_ptr<qor_Image64bitRGB>(Picture().Clone());
  // One untimed save with the same options makes the file the loop reads back; if it fails, the
  // loop reports load failed.
  pxb::plugin::CallSave(Function(format.library, format.saver), path.c_str(), picture.get(),
                        options.c_str());
  path += format.extension;
  pxb::plugin::PluginFunction load = Function(format.library, format.loader);
  for (auto _ : state) {
    // A fresh 1 x 1 image each iteration, so building a new image is inside the timing.
    qor_Image64bitRGB image;
    image.SetSize(1, 1);
    pxb::plugin::CallOutcome outcome = pxb::plugin::CallLoad(load, path.c_str(), &image, "");
    if (!outcome.Succeeded()) state.SkipWithError("load failed");
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
  state.SetLabel(format.name);
}

BENCHMARK(BM_Save)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
