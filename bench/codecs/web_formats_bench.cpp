// WebP, AVIF and HEIC against JPEG quality 85 at the same SSIM: for each photo, the JPEG's SSIM
// is the target, and each format's lowest quality that reaches it is found by bisection; the
// table gives the file sizes and the time of one save at that quality. The photos are drawn by
// ImageMagick as in bench/batch_vs_tools.sh (task A: 800 pixels wide), or given as arguments.
//
//   build/bench/web_formats_bench [PICTURE ...]
#include <stdlib.h>

#include <chrono>
#include <cmath>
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

namespace {

using ns_qorlib::qor_Image64bitRGB;
namespace fs = std::filesystem;

// One library object per plugin file, kept for the run; AVIF and HEIC both name heiffx.so and so
// share a single load.
pxb::plugin::PluginFunction Function(const std::string& library, const char* name) {
  static std::map<std::string, std::unique_ptr<StandardFunctionDLL::StdFuncDLL>> loaded;
  auto& slot = loaded[library];
  if (!slot) {
    slot = std::make_unique<StandardFunctionDLL::StdFuncDLL>();
    slot->Load((std::string(PXB_BENCH_PLUGIN_DIR) + "/" + library).c_str());
  }
  return slot->FindFunction(name);
}

// section is the INI section whose Quality key the saver reads; extension is what the saver adds
// to the stem it is given.
struct Codec {
  const char* name;
  const char* library;
  const char* saver;
  const char* loader;
  const char* section;
  const char* extension;
};

const Codec kJpeg = {"JPEG", "jpegfx.so", "Save - Save JPEG", "Load - Load JPEG", "Save - JPEG",
                     ".jpg"};
const Codec kCodecs[] = {
    {"WebP", "webpfx.so", "Save - Save WebP", "Load - Load WebP", "Save - WebP", ".webp"},
    {"AVIF", "heiffx.so", "Save - Save AVIF", "Load - Load HEIF", "Save - AVIF", ".avif"},
    {"HEIC", "heiffx.so", "Save - Save HEIC", "Load - Load HEIF", "Save - HEIC", ".heic"},
};

// ok is set only when both the save and the reload succeeded, so ssim and bytes mean something
// only then; seconds is filled even for a failed save.
struct Saved {
  bool ok = false;
  double seconds = 0;
  uintmax_t bytes = 0;
  double ssim = 0;
};

std::unique_ptr<qor_Image64bitRGB> Load(const Codec& codec, const std::string& path) {
  auto image = std::make_unique<qor_Image64bitRGB>();
  image->SetSize(1, 1);
  auto outcome = pxb::plugin::CallLoad(Function(codec.library, codec.loader), path.c_str(),
                                       image.get(), "");
  return outcome.Succeeded() ? std::move(image) : nullptr;
}

// Luma of the high bytes, BT.601 weights.
std::vector<double> Luma(const qor_Image64bitRGB& image) {
  // One double per pixel in row-major order, y * width + x, the indexing Ssim uses.
  std::vector<double> luma(size_t{image.Width()} * image.Height());
  for (uint32_t y = 0; y < image.Height(); ++y) {
    for (uint32_t x = 0; x < image.Width(); ++x) {
      // Each channel's high byte, from bits 56, 40 and 24 of the packed pixel, is an 8-bit value,
      // matching the 255-based constants in Ssim.
      uint64_t p = image.GetPixel(y, x);
      luma[size_t{y} * image.Width() + x] =
          0.299 * double((p >> 56) & 0xFF) + 0.587 * double((p >> 40) & 0xFF) +
          0.114 * double((p >> 24) & 0xFF);
    }
  }
  return luma;
}

// Mean SSIM of the luma over 8 x 8 windows with a stride of 4.
double Ssim(const qor_Image64bitRGB& a, const qor_Image64bitRGB& b) {
  const std::vector<double> la = Luma(a), lb = Luma(b);
  // Both pictures must have the same size, since only a's is read; Save always compares a picture
  // with its own reload.
  const uint32_t w = a.Width(), h = a.Height();
  // The usual SSIM constants for an 8-bit range: (0.01 * 255)^2 = 6.5025 and (0.03 * 255)^2 =
  // 58.5225.
  const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  double total = 0;
  int windows = 0;
  // Windows overlap by half; on an 800 x 533 photo that is 199 positions across (x up to 792) and
  // 132 down (y up to 524), 26,268 windows.
  for (uint32_t y = 0; y + 8 <= h; y += 4) {
    for (uint32_t x = 0; x + 8 <= w; x += 4) {
      double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
      for (uint32_t j = 0; j < 8; ++j) {
        for (uint32_t i = 0; i < 8; ++i) {
          ma += la[(y + j) * w + x + i];
          mb += lb[(y + j) * w + x + i];
        }
      }
      ma /= 64, mb /= 64;
      for (uint32_t j = 0; j < 8; ++j) {
        for (uint32_t i = 0; i < 8; ++i) {
          double da = la[(y + j) * w + x + i] - ma, db = lb[(y + j) * w + x + i] - mb;
          va += da * da, vb += db * db, cov += da * db;
        }
      }
      // Sample variances and covariance, divided by n - 1 = 63.
      va /= 63, vb /= 63, cov /= 63;
      total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++windows;
    }
  }
  // A picture under 8 pixels on either side has no window and scores 0.
  return windows > 0 ? total / windows : 0;
}

Saved Save(const Codec& codec, qor_Image64bitRGB& picture, int quality, const std::string& dir) {
  // Every save reuses options.ini and the out stem in dir, so each call overwrites the last file;
  // size and SSIM are read before the next save.
  const std::string options = dir + "/options.ini";
  pxb::IniDocument file;
  file.WriteInteger(codec.section, "Quality", quality);
  file.Save(options);
  const std::string stem = dir + "/out";
  Saved saved;
  // Only the plugin save is timed: not writing the options, the size query or the reload.
  auto start = std::chrono::steady_clock::now();
  auto outcome = pxb::plugin::CallSave(Function(codec.library, codec.saver), stem.c_str(),
                                       &picture, options.c_str());
  saved.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!outcome.Succeeded()) return saved;
  const std::string written = stem + codec.extension;
  // fs::file_size throws filesystem_error if the written file is missing, which ends the program.
  saved.bytes = fs::file_size(written);
  auto back = Load(codec, written);
  if (!back) return saved;
  saved.ssim = Ssim(picture, *back);
  saved.ok = true;
  return saved;
}

// The lowest quality whose SSIM reaches `target`, by bisection (SSIM rises with quality).
Saved Matched(const Codec& codec, qor_Image64bitRGB& picture, double target,
              const std::string& dir, int* quality) {
  // Quality 100 is saved first, so if nothing reaches the target the quality-100 result stands.
  // With a target met from 63 up, the middles are 50 (miss, low 51), 75 (hit), 63 (hit), 57, 60
  // and 62 (misses), and the loop ends at 63.
  int low = 0, high = 100;
  Saved best = Save(codec, picture, high, dir);
  *quality = high;
  while (low < high) {
    int middle = (low + high) / 2;
    Saved tried = Save(codec, picture, middle, dir);
    if (tried.ok && tried.ssim >= target) {
      high = middle;
      best = tried;
      *quality = middle;
    } else {
      low = middle + 1;
    }
  }
  // Timed again on its own, so the bisection's cache warm-up does not flatter one format.
  Saved timed = Save(codec, picture, *quality, dir);
  // Only the time is replaced; bytes and SSIM stay from the bisection's save at the same quality.
  best.seconds = timed.seconds;
  return best;
}

std::vector<std::string> DrawPhotos(const std::string& dir) {
  std::vector<std::string> photos;
  // A fixed gradient and seed per photo, so the three photos differ from each other and every run
  // draws the same ones.
  const char* gradients[] = {"'#3a6073'-'#f5af19'", "'#134e5e'-'#71b280'", "'#614385'-'#516395'"};
  for (int i = 0; i < 3; ++i) {
    std::string path = dir + "/photo" + std::to_string(i) + ".png";
    std::string command = "convert -size 1200x800 -seed " + std::to_string(5 + i) + " plasma:" +
                          gradients[i] + " -resize 800x533 " + path + " 2>/dev/null";
    // A photo whose convert command fails, for example when ImageMagick is absent, is left out, so
    // the table can end up empty.
    if (std::system(command.c_str()) == 0) photos.push_back(path);
  }
  return photos;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = fs::temp_directory_path().string() + "/pxb-web-bench-XXXXXX";
  // One scratch directory holds the drawn photos and every save; it is removed before main
  // returns.
  const std::string dir = mkdtemp(pattern.data());
  std::vector<std::string> photos(argv + 1, argv + argc);
  if (photos.empty()) photos = DrawPhotos(dir);
  const Codec png = {"PNG", "pngfx.so", "", "Load - Load PNG", "", ".png"};
  std::printf("%-10s %-5s %7s %8s %7s %9s %8s\n", "photo", "codec", "quality", "bytes", "SSIM",
              "vs JPEG", "save ms");
  for (const std::string& photo : photos) {
    // Paths ending in .png go through the PNG loader and any other through the JPEG loader; png
    // has no saver or section because it is only loaded.
    auto picture = Load(photo.size() > 4 && photo.substr(photo.size() - 4) == ".png" ? png : kJpeg,
                        photo);
    if (!picture) {
      std::fprintf(stderr, "cannot read %s\n", photo.c_str());
      continue;
    }
    const std::string name = fs::path(photo).stem().string();
    // JPEG at quality 85 is the reference: its SSIM is each format's target, and its size is the
    // 100% that the other byte counts are divided by.
    Saved jpeg = Save(kJpeg, *picture, 85, dir);
    std::printf("%-10s %-5s %7d %8ju %7.4f %8.0f%% %8.1f\n", name.c_str(), "JPEG", 85, jpeg.bytes,
                jpeg.ssim, 100.0, jpeg.seconds * 1000);
    for (const Codec& codec : kCodecs) {
      int quality = 0;
      Saved matched = Matched(codec, *picture, jpeg.ssim, dir, &quality);
      std::printf("%-10s %-5s %7d %8ju %7.4f %8.0f%% %8.1f\n", name.c_str(), codec.name, quality,
                  matched.bytes, matched.ssim, 100.0 * double(matched.bytes) / double(jpeg.bytes),
                  matched.seconds * 1000);
    }
  }
  fs::remove_all(dir);
  return 0;
}
