// Speed of the processing functions of the standard plugin on a 6000 x 4000 photo, called through
// the built stdfx.so with the host's Process blocks. Reports megapixels per second: source pixels
// for the shrinks and the per-pixel operations, destination pixels for the enlargements.
//
// PXB_APP_DIR names the application tree (default: the build's). PXB_BENCH_SOURCE and
// PXB_BENCH_SMALL_SOURCE may name bitmaps to use instead of the drawn pictures, so that other
// tools can work on the same ones (bench/run_stdfx_vs_imagemagick.sh does that).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "platform/inifile.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/stdfuncdll.h"
#include "plugins/options/brightness_options.h"
#include "plugins/options/frame_options.h"
#include "plugins/options/grayscale_options.h"
#include "plugins/options/overimpose_options.h"
#include "plugins/options/resize_options.h"
#include "plugins/options/rotate_options.h"

namespace {

using ns_qorlib::qor_Image64bitRGB;
using namespace pxb::options;

// The full photo is 6000 x 4000 = 24 MP. The small size, 800 x 533, is both the shrink destination
// and the enlargement source. The large size is about twice the small one on each side. All sizes
// are given rows first, as SetSize takes them.
constexpr uint32_t kRows = 4000, kColumns = 6000;
constexpr uint32_t kSmallRows = 533, kSmallColumns = 800;
constexpr uint32_t kLargeRows = 1067, kLargeColumns = 1600;
// What a 6000 x 4000 JPEG decodes to at 2/8 when an 800-wide result is wanted.
constexpr uint32_t kQuarterRows = 1000, kQuarterColumns = 1500;

// The plugin is loaded on the first call only. The heap object is never deleted, so it stays valid
// for every benchmark until exit. A failed load ends the process, because no benchmark could run
// without it.
const StandardFunctionDLL::StdFuncDLL& Library() {
  static const StandardFunctionDLL::StdFuncDLL* library = [] {
    auto* loaded = new StandardFunctionDLL::StdFuncDLL;
    const char* app = std::getenv("PXB_APP_DIR");
    // PXB_APP_DIR, when set, replaces the compiled-in PXB_BENCH_APP_DIR as the root of
    // "plugins/stdfx.so".
    std::string path = std::string(app != nullptr ? app : PXB_BENCH_APP_DIR) + "/plugins/stdfx.so";
    if (!loaded->Load(path.c_str())) {
      std::fprintf(stderr, "cannot load %s\n", path.c_str());
      std::exit(1);
    }
    return loaded;
  }();
  return *library;
}

// Looks a function up by its display name in the loaded plugin. A missing name ends the process
// instead of returning null.
pxb::plugin::PluginFunction Function(const char* name) {
  pxb::plugin::PluginFunction entry = Library().FindFunction(name);
  if (entry == nullptr) {
    std::fprintf(stderr, "stdfx.so has no \"%s\"\n", name);
    std::exit(1);
  }
  return entry;
}

// A smooth picture with some texture, 8-bit values as loaders deliver them.
void DrawPhoto(qor_Image64bitRGB& image, uint32_t rows, uint32_t columns) {
  if (!image.SetSize(rows, columns)) std::exit(1);
  // The fixed seed makes every run draw the same picture, so timings of different runs see
  // identical pixels.
  uint32_t noise = 12345;
  for (uint32_t r = 0; r < rows; ++r) {
    uint64_t* row = image.Row(r);
    for (uint32_t c = 0; c < columns; ++c) {
      noise = noise * 1103515245u + 12345u;
      // Bits 16..20 of the state give 0..31, and subtracting 16 makes the grain -16..15.
      auto grain = static_cast<int>((noise >> 16) & 31) - 16;
      auto channel = [&](int base) {
        int v = base + grain;
        // Clamps to a byte. For example, a base of 30 with grain -16 gives 14, and 250 + 15 = 265
        // becomes 255.
        return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      };
      // The first channel rises left to right, c * 200 / columns + 30, so 30..229 (at c = 3000 of
      // 6000: 130). The second rises top to bottom, 40..219. The third follows the diagonal (r +
      // c) % 256, halved plus 60, so 60..187.
      row[c] = ns_qorlib::qor_MakePixel8(channel(static_cast<int>(c * 200 / columns) + 30),
                                         channel(static_cast<int>(r * 180 / rows) + 40),
                                         channel(static_cast<int>((r + c) % 256) / 2 + 60));
    }
  }
}

// Loads through the plugin's own loader with an empty option string. A call that reports success
// but leaves a zero-height image still counts as a failure.
void LoadBitmap(const char* path, qor_Image64bitRGB& image) {
  pxb::plugin::CallOutcome outcome =
      pxb::plugin::CallLoad(Function("Load - Load Bitmap"), path, &image, "");
  if (!outcome.Succeeded() || image.Height() == 0) {
    std::fprintf(stderr, "cannot load %s\n", path);
    std::exit(1);
  }
}

// Built on first use and shared by every benchmark on the full photo. A bitmap named by
// PXB_BENCH_SOURCE may have any size; the MP/s counter uses its real size.
const qor_Image64bitRGB& Photo() {
  static qor_Image64bitRGB* photo = [] {
    auto* image = new qor_Image64bitRGB;
    if (const char* path = std::getenv("PXB_BENCH_SOURCE")) {
      LoadBitmap(path, *image);
    } else {
      DrawPhoto(*image, kRows, kColumns);
    }
    return image;
  }();
  return *photo;
}

// The photo at 800 x 533, the source of the enlargements (PXB_BENCH_SMALL_SOURCE may name it).
const qor_Image64bitRGB& SmallPhoto() {
  static qor_Image64bitRGB* small = [] {
    auto* image = new qor_Image64bitRGB;
    if (const char* path = std::getenv("PXB_BENCH_SMALL_SOURCE")) {
      LoadBitmap(path, *image);
    } else {
      DrawPhoto(*image, kSmallRows, kSmallColumns);
    }
    return image;
  }();
  return *small;
}

// The photo as shrunk on load for an 800-wide result, the source of the resize that follows.
const qor_Image64bitRGB& QuarterPhoto() {
  static qor_Image64bitRGB* quarter = [] {
    auto* image = new qor_Image64bitRGB;
    // Always drawn: unlike the other two sources, no environment variable replaces it.
    DrawPhoto(*image, kQuarterRows, kQuarterColumns);
    return image;
  }();
  return *quarter;
}

// Writes an option section into a document.
using Options = std::function<bool(pxb::IniDocument*)>;

// The lambda holds its own copy of the options struct, so each operation can write its section
// later, when its benchmark starts.
template <typename Declaration>
Options Written(Declaration options) {
  return [options](pxb::IniDocument* file) { return options.Write(file); };
}

std::string OptionFile(const std::string& name, const Options& options) {
  // The file name carries the operation name, so each benchmark writes its own file in the
  // temporary directory.
  std::string path = (std::filesystem::temp_directory_path() / ("pxb-bench-" + name + ".pbfex"));
  pxb::IniDocument file;
  // The document is saved only when the section was written. Either failure ends the process.
  if (!options(&file) || !file.Save(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

struct Operation {
  const char* name;
  const char* function;
  Options options;
  // Selects the source image in Run. kSmall also makes Run count destination pixels instead of
  // source pixels.
  enum class Source { kPhoto, kSmall, kQuarter } source;  // kSmall: enlarge 800 x 533
  // Zero leaves the destination unsized before the first call.
  uint32_t rows, columns;  // a resize destination, or 0
};

OverimposeOptions TiledText() {
  OverimposeOptions text;
  text.watermarkText = "Pixbrook";
  text.fontName = "DejaVu Sans";
  text.fontSize = 36;
  text.transparency = 0.5;
  text.multiple = true;
  text.hSpacing = 40;
  text.vSpacing = 40;
  return text;
}

const std::vector<Operation>& Operations() {
  using enum Operation::Source;
  // Built once. Its order is the order in which the benchmarks are registered and run.
  static const std::vector<Operation> operations = {
      {"Shrink/Nearest", "Process - Resize", Written(ResizeOptions{.shrinkAlgorithm = 0}), kPhoto,
       kSmallRows, kSmallColumns},
      {"Shrink/Average", "Process - Resize", Written(ResizeOptions{.shrinkAlgorithm = 1}), kPhoto,
       kSmallRows, kSmallColumns},
      {"Shrink/Cubic", "Process - Resize", Written(ResizeOptions{.shrinkAlgorithm = 2}), kPhoto,
       kSmallRows, kSmallColumns},
      {"Shrink/Cubic/FromQuarter", "Process - Resize",
       Written(ResizeOptions{.shrinkAlgorithm = 2}), kQuarter, kSmallRows, kSmallColumns},
      {"Shrink/Minimum", "Process - Resize", Written(ResizeOptions{.shrinkAlgorithm = 3}), kPhoto,
       kSmallRows, kSmallColumns},
      {"Shrink/Maximum", "Process - Resize", Written(ResizeOptions{.shrinkAlgorithm = 4}), kPhoto,
       kSmallRows, kSmallColumns},
      {"Enlarge/Nearest", "Process - Resize", Written(ResizeOptions{.enlargeAlgorithm = 0}), kSmall,
       kLargeRows, kLargeColumns},
      {"Enlarge/Linear", "Process - Resize", Written(ResizeOptions{.enlargeAlgorithm = 1}), kSmall,
       kLargeRows, kLargeColumns},
      {"Enlarge/Cubic", "Process - Resize", Written(ResizeOptions{.enlargeAlgorithm = 2}), kSmall,
       kLargeRows, kLargeColumns},
      {"Rotate90", "Process - Rotate", Written(RotateOptions{.direction = 6}), kPhoto, 0, 0},
      {"Grayscale", "Process - Grayscale", Written(GrayscaleOptions{.algorithm = 0}), kPhoto, 0, 0},
      {"Brightness", "Process - Brightness",
       Written(BrightnessOptions{.blackLevel = 0.1, .picture = 1.8310826276035E-5}), kPhoto, 0, 0},
      {"Frame/Overimpose", "Process - Frame",
       Written(FrameOptions{.red = 65535, .alpha = 0.5, .width = 40, .height = 40}), kPhoto, 0, 0},
      {"Frame/Add", "Process - Frame",
       Written(FrameOptions{
           .red = 65535, .width = 40, .height = 40, .mode = FrameOptions::kAroundPicture}),
       kPhoto, 0, 0},
      {"TextWatermark/Tiled", "Process - Overimpose", Written(TiledText()), kPhoto, 0, 0},
  };
  return operations;
}

void Run(benchmark::State& state, const Operation& operation) {
  using enum Operation::Source;
  const qor_Image64bitRGB& source = operation.source == kSmall     ? SmallPhoto()
                                    : operation.source == kQuarter ? QuarterPhoto()
                                                                   : Photo();
  pxb::plugin::PluginFunction entry = Function(operation.function);
  std::string name = operation.name;
  // A '/' would name a sub-directory in the option file's path, so "Shrink/Cubic/FromQuarter"
  // becomes "Shrink-Cubic-FromQuarter".
  for (char& c : name) c = c == '/' ? '-' : c;
  // The option file is written before the timed loop, so writing it is not measured.
  std::string options = OptionFile(name, operation.options);
  qor_Image64bitRGB destination;
  // Only resizes get a destination size up front. Every iteration reuses the same destination
  // object.
  if (operation.rows != 0 && !destination.SetSize(operation.rows, operation.columns)) {
    state.SkipWithError("cannot size the destination");
    return;
  }
  for (auto _ : state) {
    pxb::plugin::CallOutcome outcome =
        pxb::plugin::CallProcess(entry, &destination, &source, options.c_str());
    if (!outcome.Succeeded()) {
      state.SkipWithError("the function failed");
      break;
    }
    // Keeps the destination's pixels observable, so the compiler cannot drop the call's result.
    benchmark::DoNotOptimize(destination.Pixels());
  }
  // Enlargements count their 1600 x 1067 = 1.7072 MP result. All other operations count the
  // source: 24 MP for the photo, or 1.5 MP for the quarter photo.
  const qor_Image64bitRGB& counted =
      operation.source == Operation::Source::kSmall ? destination : source;
  double pixels = static_cast<double>(counted.Height()) * counted.Width();
  // This counter kind multiplies by the iteration count and divides by elapsed time. For example,
  // 24 MP at 100 ms per iteration reports 240 MP/s.
  state.counters["MP/s"] =
      benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  // Deletes the option file once its benchmark finishes.
  std::filesystem::remove(options);
}

// Runs during static initialisation, so every operation is registered before BENCHMARK_MAIN's main
// starts.
const bool kRegistered = [] {
  for (const Operation& operation : Operations()) {
    // Each benchmark reports in milliseconds and measures wall-clock time rather than CPU time. It
    // runs for at least one second.
    benchmark::RegisterBenchmark(operation.name, Run, operation)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
