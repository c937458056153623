/*
 * Turns an InlineRecipe into the operations of a PXBOutputFormat and saves that format where the
 * engine can read it. CheckInlineRecipe runs first and returns the first problem it finds; it uses
 * the same Functions list and saver fallback that BuildInlineFormat follows, so every plugin
 * function the build adds has been looked up in the registry. Each step becomes one operation with
 * a fixed index, a function name and the option lines its options struct writes.
 * TemporaryFormat::Save writes the result into a fresh private folder that its destructor deletes.
 */
#include "batch/inlineformat.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/filesystem.h"
#include "platform/inifile.h"
#include "pluginhost/pluginregistry.h"
#include "plugins/options/brightness_options.h"
#include "plugins/options/crop_options.h"
#include "plugins/options/frame_options.h"
#include "plugins/options/gif_save_options.h"
#include "plugins/options/grayscale_options.h"
#include "plugins/options/heif_save_options.h"
#include "plugins/options/jpeg_save_options.h"
#include "plugins/options/overimpose_options.h"
#include "plugins/options/resize_options.h"
#include "plugins/options/rotate_options.h"
#include "plugins/options/webp_save_options.h"

namespace pxb::batch {
namespace {

using namespace pxb::options;

// The crop runs on the picture as stored, before every other step and before the resize.
constexpr int32_t kOperationCrop = 1005;
// The savers of WebP, AVIF and HEIC follow the five older ones.
constexpr int32_t kOperationSaveWebp = 65105;
constexpr int32_t kOperationSaveAvif = 65106;
constexpr int32_t kOperationSaveHeic = 65107;

// CheckInlineRecipe looks each name up in the registry exactly as written here, and
// BuildInlineFormat gives the same name to the operation.
constexpr char kCropFunction[] = "Process - Crop";
constexpr char kResizeFunction[] = "Process - Resize";
constexpr char kRotateFunction[] = "Process - Rotate";
constexpr char kGrayscaleFunction[] = "Process - Grayscale";
constexpr char kBrightnessFunction[] = "Process - Brightness";
constexpr char kFrameFunction[] = "Process - Frame";
constexpr char kOverimposeFunction[] = "Process - Overimpose";

// The first row, jpeg, is the fallback of SaverOf and of InlineRecipe::Conflicts; takesQuality
// marks the four savers whose options get a quality, and Conflicts refuses --quality for the rest.
constexpr std::array<InlineSaver, 8> kSavers = {{
    {"jpeg", "Save - Save JPEG", kOperationSaveJpeg, true},
    {"png", "Save - Save PNG", kOperationSavePng, false},
    {"tiff", "Save - Save TIFF", kOperationSaveTiff, false},
    {"bmp", "Save - Save Bitmap", kOperationSaveBitmap, false},
    {"gif", "Save - Save GIF", kOperationSaveGif, false},
    {"webp", "Save - Save WebP", kOperationSaveWebp, true},
    {"avif", "Save - Save AVIF", kOperationSaveAvif, true},
    {"heic", "Save - Save HEIC", kOperationSaveHeic, true},
}};

// Other spellings people type for the same files.
struct SaverAlias {
  const char* alias;
  const char* word;
};
// Each alias is swapped for its word before the search, so "JPG" finds the jpeg row.
constexpr std::array<SaverAlias, 3> kSaverAliases = {{{"jpg", "jpeg"}, {"tif", "tiff"},
                                                      {"heif", "heic"}}};

// Rule words by grayscale algorithm; the last three are the one-channel rule.
constexpr std::array<const char*, 8> kGrayscaleRules = {
    "luminance", "average", "minimum", "maximum", "srgb", "red", "green", "blue"};

// Same folding as in geometry.cpp: capitals of a are lowered and b is compared as written, so the
// tables hold lowercase words.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Anchors a relative path at the current folder and normalises it, so "out/../pics" becomes the
// current folder's pics; empty and absolute paths come back unchanged, and so does any path
// std::filesystem::absolute fails on.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Appends the section a declaration writes to the operation's option text.
template <typename Options>
void AddOptions(PXBOperation& operation, const Options& options) {
  // The options struct writes its keys into a scratch IniDocument; that text is then handed to the
  // operation one line at a time.
  IniDocument section;
  options.Write(&section);
  const std::string text = section.Text();
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // A CRLF line loses its CR so no stray character ends up in a value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    operation.AddLine(line.c_str());
    // After the last newline start reaches the size, so a trailing newline adds no empty line.
    start = end + 1;
  }
}

// The saver's own default quality unless --quality gave one.
template <typename Options>
Options WithQuality(Options options, std::optional<int32_t> quality) {
  if (quality) options.quality = *quality;
  return options;
}

PXBOperation Operation(int32_t index, const char* function) {
  return PXBOperation(index, function, "");
}

// The list of plugin functions the recipe calls.
std::vector<const char*> Functions(const InlineRecipe& recipe) {
  // Must keep the same conditions as BuildInlineFormat, so that every function the build adds has
  // been found in the registry first.
  std::vector<const char*> functions;
  if (recipe.crop || recipe.cropAspect) functions.push_back(kCropFunction);
  if (recipe.brightness || recipe.contrast) functions.push_back(kBrightnessFunction);
  if (recipe.frame) functions.push_back(kFrameFunction);
  if (recipe.grayscaleAlgorithm) functions.push_back(kGrayscaleFunction);
  if (recipe.resize || recipe.longSide) functions.push_back(kResizeFunction);
  if (recipe.watermarkText || recipe.watermarkFile) functions.push_back(kOverimposeFunction);
  if (recipe.rotateDirection) functions.push_back(kRotateFunction);
  return functions;
}

const InlineSaver& SaverOf(const InlineRecipe& recipe) {
  const InlineSaver* saver = FindInlineSaver(recipe.saver);
  // An empty or unknown word falls back to the first row, jpeg.
  return saver != nullptr ? *saver : kSavers[0];
}

}  // namespace

std::span<const InlineSaver> InlineSavers() { return kSavers; }

const InlineSaver* FindInlineSaver(std::string_view word) {
  for (const SaverAlias& alias : kSaverAliases) {
    if (SameWord(word, alias.alias)) word = alias.word;
  }
  for (const InlineSaver& saver : kSavers) {
    if (SameWord(word, saver.word)) return &saver;
  }
  return nullptr;
}

std::span<const char* const> GrayscaleRules() { return kGrayscaleRules; }

// Words below kOneChannel are algorithms themselves and get the default channel; the rest pick the
// one-channel algorithm, with the word's index minus kOneChannel as channel. On false both outputs
// are left untouched.
bool FindGrayscaleRule(std::string_view word, int32_t* algorithm, int32_t* channel) {
  for (size_t rule = 0; rule < kGrayscaleRules.size(); ++rule) {
    if (!SameWord(word, kGrayscaleRules[rule])) continue;
    if (rule < GrayscaleOptions::kOneChannel) {
      *algorithm = static_cast<int32_t>(rule);
      *channel = GrayscaleOptions::kChannel.def;
    } else {
      *algorithm = GrayscaleOptions::kOneChannel;
      *channel = static_cast<int32_t>(rule) - GrayscaleOptions::kOneChannel;
    }
    return true;
  }
  return false;
}

// Checks in a fixed order and returns only the first problem: output folder, watermark file,
// --write-format place, step functions, then the saver.
std::string CheckInlineRecipe(const InlineRecipe& recipe, const PXBPluginRegistry& registry) {
  // A missing folder passes; only something else already bearing that name is refused.
  if (PathExists(recipe.outputDirectory) && !IsDirectory(recipe.outputDirectory)) {
    return "-o " + recipe.outputDirectory + ": is no folder";
  }
  if (recipe.watermarkFile) {
    const std::string& file = *recipe.watermarkFile;
    if (!IsRegularFile(file)) return "--watermark-file " + file + ": no such file";
    // Only the first two bytes are read, and they must be "BM"; a file shorter than two bytes
    // cannot be read.
    std::ifstream in(file, std::ios::binary);
    char signature[2] = {};
    if (!in.read(signature, 2)) return "--watermark-file " + file + ": cannot be read";
    if (signature[0] != 'B' || signature[1] != 'M') {
      return "--watermark-file " + file + ": is no BMP picture";
    }
  }
  if (!recipe.writeFormat.empty()) {
    // Made absolute first so a bare name has a parent: "out.pbf" becomes the current folder's
    // out.pbf, whose parent is that folder rather than an empty path.
    const std::string path = Absolute(recipe.writeFormat);
    std::string parent = std::filesystem::path(path).parent_path().string();
    if (IsDirectory(path)) return "--write-format " + recipe.writeFormat + ": is a folder";
    if (!IsDirectory(parent)) return "--write-format " + recipe.writeFormat + ": no such folder " + parent;
    // The parent must grant write permission to the real user, since the file would be created
    // there.
    if (access(parent.c_str(), W_OK) != 0) {
      return "--write-format " + recipe.writeFormat + ": the folder " + parent + " is not writable";
    }
  }
  for (const char* function : Functions(recipe)) {
    if (registry.IndexOf(function) < 0) {
      return std::string("the function \"") + function + "\" is not among the loaded plugins";
    }
  }
  const InlineSaver& saver = SaverOf(recipe);
  if (registry.IndexOf(saver.function) < 0) {
    return std::string("--to ") + saver.word + ": the saver \"" + saver.function +
           "\" is not among the loaded plugins";
  }
  return "";
}

// Adds crop, brightness, frame, grayscale, resize, watermark and rotate only when their options
// were given, then always the saver; output folder, one-to-one mode and metadata stripping are
// always set.
void BuildInlineFormat(const InlineRecipe& recipe, PXBOutputFormat* format) {
  format->SetOutputDirectory(Absolute(recipe.outputDirectory).c_str());
  format->SetOutputMode(kOneToOne);
  format->SetStripMetadata(recipe.strip);

  if (recipe.crop || recipe.cropAspect) {
    CropOptions crop;
    // A rectangle takes precedence over an aspect, though Conflicts already refuses both together.
    if (recipe.crop) {
      crop.mode = CropOptions::kRectangle;
      crop.width = recipe.crop->width;
      crop.height = recipe.crop->height;
      crop.left = recipe.crop->left;
      crop.top = recipe.crop->top;
    } else {
      crop.mode = CropOptions::kAspect;
      crop.aspectWidth = recipe.cropAspect->width;
      crop.aspectHeight = recipe.cropAspect->height;
    }
    PXBOperation operation = Operation(kOperationCrop, kCropFunction);
    AddOptions(operation, crop);
    format->AddOrReplaceOperation(operation);
  }

  if (recipe.brightness || recipe.contrast) {
    // Missing values count as 0: --contrast 50 alone gives factor 1.5 and offset 0.
    double factor = 1.0 + recipe.contrast.value_or(0) / 100.0;
    double offset = recipe.brightness.value_or(0) / 100.0;
    BrightnessOptions options;
    options.blackLevel = InlineBlackLevel(offset, factor);
    options.picture = factor / 65535.0;
    PXBOperation operation = Operation(kOperationBrightness, kBrightnessFunction);
    AddOptions(operation, options);
    format->AddOrReplaceOperation(operation);
  }

  if (recipe.frame) {
    FrameOptions options;
    options.red = recipe.frame->color.red;
    options.green = recipe.frame->color.green;
    options.blue = recipe.frame->color.blue;
    options.alpha = 1.0;
    // The band gets the one WIDTH on both its width and its height.
    options.width = recipe.frame->width;
    options.height = recipe.frame->width;
    options.mode = FrameOptions::kAroundPicture;
    PXBOperation operation = Operation(kOperationFrame, kFrameFunction);
    AddOptions(operation, options);
    format->AddOrReplaceOperation(operation);
  }

  if (recipe.grayscaleAlgorithm) {
    PXBOperation operation = Operation(kOperationGrayscale, kGrayscaleFunction);
    // For rules that use all three channels the channel is the default FindGrayscaleRule returned.
    AddOptions(operation, GrayscaleOptions{.algorithm = *recipe.grayscaleAlgorithm,
                                           .channel = recipe.grayscaleChannel});
    format->AddOrReplaceOperation(operation);
  }

  if (recipe.resize || recipe.longSide) {
    ResizePrepareOptions prepare;
    if (recipe.resize) {
      prepare.width = recipe.resize->width;
      prepare.height = recipe.resize->height;
      prepare.percentage = recipe.resize->percentage;
      prepare.fitInside = recipe.resize->fitInside;
    }
    // 0 when only --resize was given; with only --long-side the size fields keep the
    // ResizePrepareOptions defaults.
    prepare.longSide = recipe.longSide.value_or(0);
    // Either --shrink-only or a trailing > in the --resize value turns shrinking-only on.
    prepare.shrinkOnly = recipe.shrinkOnly || (recipe.resize && recipe.resize->shrinkOnly);
    PXBOperation operation = Operation(kOperationResize, kResizeFunction);
    // Both the preparation section and a default ResizeOptions section go into this one
    // operation's text.
    AddOptions(operation, prepare);
    AddOptions(operation, ResizeOptions());
    format->AddOrReplaceOperation(operation);
  }

  if (recipe.watermarkText || recipe.watermarkFile) {
    OverimposeOptions options;
    // Stored as an absolute path, which stays valid from any working folder.
    if (recipe.watermarkFile) options.watermarkFile = Absolute(*recipe.watermarkFile);
    if (recipe.watermarkText) options.watermarkText = *recipe.watermarkText;
    PXBOperation operation = Operation(kOperationOverimpose, kOverimposeFunction);
    AddOptions(operation, options);
    format->AddOrReplaceOperation(operation);
  }

  if (recipe.rotateDirection) {
    PXBOperation operation = Operation(kOperationRotate, kRotateFunction);
    AddOptions(operation, RotateOptions{.direction = *recipe.rotateDirection});
    format->AddOrReplaceOperation(operation);
  }

  const InlineSaver& saver = SaverOf(recipe);
  PXBOperation save = Operation(saver.index, saver.function);
  // PNG, TIFF and Bitmap savers get no option lines; GIF gets its defaults; the other four carry a
  // quality.
  if (saver.index == kOperationSaveJpeg) {
    JpegSaveOptions options;
    // High enough that photographs show no loss, at a fraction of the size of a lossless file.
    options.quality = recipe.quality.value_or(85);
    AddOptions(save, options);
  } else if (saver.index == kOperationSaveGif) {
    AddOptions(save, GifSaveOptions());
  } else if (saver.index == kOperationSaveWebp) {
    AddOptions(save, WithQuality(WebpSaveOptions(), recipe.quality));
  } else if (saver.index == kOperationSaveAvif) {
    AddOptions(save, WithQuality(AvifSaveOptions(), recipe.quality));
  } else if (saver.index == kOperationSaveHeic) {
    AddOptions(save, WithQuality(HeicSaveOptions(), recipe.quality));
  }
  format->AddOrReplaceOperation(save);
}

// With no brightness and factor 1 this gives 0; brightness 0.2 with factor 1.5 gives 0.7 / 1.5 -
// 0.5, about -0.033, and mid-gray 0.5 then ends at (0.5 - 0.033) x 1.5 = 0.7.
double InlineBlackLevel(double brightness, double factor) {
  // The step adds the offset, then multiplies: (c + offset) x factor. Contrast turns around
  // mid-gray, so (c - 0.5) x factor + 0.5 + brightness = (c + offset) x factor.
  return (0.5 + brightness) / factor - 0.5;
}

namespace {

// $TMPDIR when the user names one. Otherwise the session's runtime folder, which is in memory:
// the format files are written safely (synced to disk before they replace anything), which on a
// disk costs a few milliseconds of every run for files that live only as long as the run.
// Otherwise /tmp.
std::string ScratchFolder() {
  // A non-empty TMPDIR wins as given; a failure to make the folder there is reported by Save.
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  // The runtime folder is used only when it is an absolute path to an existing folder; an error
  // while checking counts as no folder.
  if (runtime != nullptr && *runtime == '/' && std::filesystem::is_directory(runtime, ignored)) {
    return runtime;
  }
  return "/tmp";
}

}  // namespace

// Removes the whole private folder with the saved format in it, ignoring errors; nothing happens
// when Save never made one.
TemporaryFormat::~TemporaryFormat() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string TemporaryFormat::Save(PXBOutputFormat& format) {
  std::string pattern = ScratchFolder() + "/pixbrook-batch-XXXXXX";
  // mkdtemp replaces the six X in place with a unique name and creates the folder for the owner
  // only; on failure the message names the scratch folder, cut at the last slash.
  if (mkdtemp(pattern.data()) == nullptr) {
    return "cannot make a folder for the inline format in " + pattern.substr(0, pattern.rfind('/')) +
           ": " + std::strerror(errno);
  }
  // folder_ is set before the format is written, so the destructor removes the folder even when
  // writing fails.
  folder_ = pattern;
  path_ = folder_ + "/inline.pbf";
  if (format.Save(path_.c_str()) != PXBOutputFormat::kSaved) {
    return "cannot write the inline format into " + folder_;
  }
  return "";
}

}  // namespace pxb::batch
