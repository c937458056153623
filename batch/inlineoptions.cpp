// The inline operations of pixbrook-batch: each row checks its value and fills the recipe that
// inlineformat.cpp builds into a format.
#include <array>

#include "batch/batchcommandline.h"
#include "batch/batchoption.h"
#include "batch/geometry.h"
#include "batch/inlineformat.h"
#include "plugins/options/brightness_options.h"
#include "plugins/options/rotate_options.h"

namespace {

using pxb::batch::ParseNumber;
using Value = BatchOption::Value;

// Builds the refusal shown to the user: Refused("--quality", "0", "is outside 1..100") gives
// --quality "0" is outside 1..100.
std::string Refused(const char* option, std::string_view value, const std::string& why) {
  return std::string(option) + " \"" + std::string(value) + "\" " + why;
}

// Every setter goes through here, so given lists the options in the order typed, repeats included;
// Conflicts names its first entry when -o is missing.
InlineRecipe& Recipe(BatchCommandLine& line, const char* option) {
  line.inlineFormat.given.push_back(option);
  return line.inlineFormat;
}

// An empty name is refused here; an existing non-folder of that name is refused later by
// CheckInlineRecipe.
std::string OutputDirectory(BatchCommandLine& line, std::string_view value) {
  if (value.empty()) return "-o needs a folder, not \"\"";
  Recipe(line, "-o").outputDirectory = value;
  return "";
}

// Like every setter, a repeated option overwrites the value stored by the earlier one.
std::string Resize(BatchCommandLine& line, std::string_view value) {
  ResizeGeometry geometry;
  std::string why = pxb::batch::ParseResize(value, &geometry);
  if (!why.empty()) return Refused("--resize", value, why);
  Recipe(line, "--resize").resize = geometry;
  return "";
}

// 1..kMaxPixels, the same ceiling as a --resize side.
std::string LongSide(BatchCommandLine& line, std::string_view value) {
  int32_t side = 0;
  std::string why = ParseNumber(value, 1, pxb::batch::kMaxPixels, &side);
  if (!why.empty()) return Refused("--long-side", value, why);
  Recipe(line, "--long-side").longSide = side;
  return "";
}

// Whether there is a resize for this to limit is checked in Conflicts, once every option has been
// read.
std::string ShrinkOnly(BatchCommandLine& line, std::string_view) {
  Recipe(line, "--shrink-only").shrinkOnly = true;
  return "";
}

std::string Strip(BatchCommandLine& line, std::string_view) {
  Recipe(line, "--strip").strip = true;
  return "";
}

std::string Crop(BatchCommandLine& line, std::string_view value) {
  CropRectangle crop;
  std::string why = pxb::batch::ParseCrop(value, &crop);
  if (!why.empty()) return Refused("--crop", value, why);
  Recipe(line, "--crop").crop = crop;
  return "";
}

std::string CropAspect(BatchCommandLine& line, std::string_view value) {
  AspectRatio aspect;
  std::string why = pxb::batch::ParseAspect(value, &aspect);
  if (!why.empty()) return Refused("--crop-aspect", value, why);
  Recipe(line, "--crop-aspect").cropAspect = aspect;
  return "";
}

struct Turn {
  const char* word;
  int32_t direction;
};
// Clockwise turns as EXIF orientation codes.
constexpr std::array<Turn, 4> kTurns = {{{"auto", pxb::options::RotateOptions::kAutomatic},
                                         {"90", 6},
                                         {"180", 3},
                                         {"270", 8}}};

// Matches the words exactly, so "AUTO" or "90deg" is refused.
std::string Rotate(BatchCommandLine& line, std::string_view value) {
  for (const Turn& turn : kTurns) {
    if (value == turn.word) {
      Recipe(line, "--rotate").rotateDirection = turn.direction;
      return "";
    }
  }
  return Refused("--rotate", value, "is not one of auto, 90, 180, 270");
}

// Tells, with the outputs thrown away, whether an argument is a grayscale rule word; it goes with
// the --grayscale row, whose value is optional.
bool IsGrayscaleRule(std::string_view argument) {
  int32_t algorithm = 0, channel = 0;
  return pxb::batch::FindGrayscaleRule(argument, &algorithm, &channel);
}

std::string Grayscale(BatchCommandLine& line, std::string_view value) {
  int32_t algorithm = 0, channel = 0;
  // A bare --grayscale takes the first rule, luminance.
  if (value.empty()) value = pxb::batch::GrayscaleRules()[0];
  if (!pxb::batch::FindGrayscaleRule(value, &algorithm, &channel)) {
    std::string rules;
    for (const char* rule : pxb::batch::GrayscaleRules()) {
      rules += std::string(rules.empty() ? "" : ", ") + rule;
    }
    return Refused("--grayscale", value, "is not one of " + rules);
  }
  InlineRecipe& recipe = Recipe(line, "--grayscale");
  recipe.grayscaleAlgorithm = algorithm;
  recipe.grayscaleChannel = channel;
  return "";
}

// -100..100 becomes an offset of -1..1 of full scale in BuildInlineFormat.
std::string Brightness(BatchCommandLine& line, std::string_view value) {
  int32_t n = 0;
  std::string why = ParseNumber(value, -100, 100, &n);
  if (!why.empty()) return Refused("--brightness", value, why);
  Recipe(line, "--brightness").brightness = n;
  return "";
}

std::string Contrast(BatchCommandLine& line, std::string_view value) {
  int32_t n = 0;
  // -100 would flatten every picture to one gray.
  std::string why = ParseNumber(value, -99, 100, &n);
  if (!why.empty()) return Refused("--contrast", value, why);
  Recipe(line, "--contrast").contrast = n;
  return "";
}

// Width and colour are both checked by ParseFrame, whose message names the part that failed.
std::string Frame(BatchCommandLine& line, std::string_view value) {
  FrameSpec frame;
  std::string why = pxb::batch::ParseFrame(value, &frame);
  if (!why.empty()) return Refused("--frame", value, why);
  Recipe(line, "--frame").frame = frame;
  return "";
}

// Empty text and text with a carriage return or line feed are refused, so the watermark is a
// single non-empty line.
std::string WatermarkText(BatchCommandLine& line, std::string_view value) {
  if (value.empty()) return "--watermark-text needs a text, not \"\"";
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    return "--watermark-text takes one line of text";
  }
  Recipe(line, "--watermark-text").watermarkText = std::string(value);
  return "";
}

std::string WatermarkFile(BatchCommandLine& line, std::string_view value) {
  if (value.empty()) return "--watermark-file needs a file, not \"\"";
  // Only emptiness is checked here; that the file exists and starts like a BMP is left to
  // CheckInlineRecipe.
  Recipe(line, "--watermark-file").watermarkFile = std::string(value);
  return "";
}

std::string To(BatchCommandLine& line, std::string_view value) {
  const pxb::batch::InlineSaver* saver = pxb::batch::FindInlineSaver(value);
  // An unknown word is refused with all eight words in table order; aliases such as jpg are
  // accepted but not listed.
  if (saver == nullptr) {
    std::string words;
    for (const pxb::batch::InlineSaver& s : pxb::batch::InlineSavers()) {
      words += std::string(words.empty() ? "" : ", ") + s.word;
    }
    return Refused("--to", value, "is not one of " + words);
  }
  // The table's own word is stored, so "JPG" is kept as "jpeg" and later lookups find it directly.
  Recipe(line, "--to").saver = saver->word;
  return "";
}

// Whether the chosen saver takes a quality is left to Conflicts, so --quality may come before or
// after --to.
std::string Quality(BatchCommandLine& line, std::string_view value) {
  int32_t quality = 0;
  std::string why = ParseNumber(value, 1, 100, &quality);
  if (!why.empty()) return Refused("--quality", value, why);
  Recipe(line, "--quality").quality = quality;
  return "";
}

std::string WriteFormat(BatchCommandLine& line, std::string_view value) {
  // Names shorter than four characters compare as "", and only exactly ".pbf" or ".PBF" pass:
  // "a.Pbf" is refused, "a.PBF" accepted.
  std::string_view extension = value.size() >= 4 ? value.substr(value.size() - 4) : "";
  if (extension != ".pbf" && extension != ".PBF") {
    return Refused("--write-format", value, "does not end in .pbf");
  }
  Recipe(line, "--write-format").writeFormat = std::string(value);
  return "";
}

// Each row gives the long and short name, whether a value follows, its placeholder, the help text
// with hand-placed line breaks and the function that stores the value; the --grayscale row adds
// IsGrayscaleRule.
constexpr BatchOption kRows[] = {
    {"--output", "-o", Value::kRequired, "DIR",
     "write the converted pictures into DIR (made when\n"
     "missing); every option below needs it",
     &OutputDirectory},
    {"--resize", nullptr, Value::kRequired, "SIZE",
     "800x (width), x600 (height), 800x600 (fits inside),\n"
     "800x600! (exactly), 50% (both sides); a trailing >\n"
     "shrinks only",
     &Resize},
    {"--long-side", nullptr, Value::kRequired, "N", "the longer side becomes N pixels", &LongSide},
    {"--shrink-only", nullptr, Value::kNone, nullptr,
     "never enlarge: smaller pictures are left as they are", &ShrinkOnly},
    {"--crop", nullptr, Value::kRequired, "WxH+X+Y",
     "keep W x H pixels from X, Y, before every other step", &Crop},
    {"--crop-aspect", nullptr, Value::kRequired, "W:H",
     "keep the largest centred part of that shape, as 16:9", &CropAspect},
    {"--rotate", nullptr, Value::kRequired, "TURN",
     "auto (by the camera's orientation mark), or 90, 180\n"
     "or 270 clockwise", &Rotate},
    {"--grayscale", nullptr, Value::kOptional, "[RULE]",
     "gray by luminance (default), average, minimum,\n"
     "maximum, srgb, or one channel: red, green, blue",
     &Grayscale, &IsGrayscaleRule},
    {"--brightness", nullptr, Value::kRequired, "N", "-100 (black) .. 100 (white), 0 unchanged",
     &Brightness},
    {"--contrast", nullptr, Value::kRequired, "N", "-99 .. 100 around mid-gray, 0 unchanged",
     &Contrast},
    {"--frame", nullptr, Value::kRequired, "WIDTH:COLOR",
     "a frame around the picture, in source pixels;\n"
     "COLOR as #RRGGBB or black, white, gray, red, green,\n"
     "blue, yellow, cyan, magenta, orange",
     &Frame},
    {"--watermark-text", nullptr, Value::kRequired, "TEXT",
     "write TEXT at the top left corner", &WatermarkText},
    {"--watermark-file", nullptr, Value::kRequired, "FILE.bmp",
     "put a BMP picture at the top left corner; its\n"
     "white is left out", &WatermarkFile},
    {"--to", nullptr, Value::kRequired, "TYPE",
     "jpeg (default), png, tiff, bmp, gif, webp, avif or heic", &To},
    {"--quality", nullptr, Value::kRequired, "N", "1 .. 100 for jpeg (default 85), webp, avif, heic", &Quality},
    {"--strip", nullptr, Value::kNone, nullptr,
     "leave out the EXIF block and the ICC profile (with\n"
     "them the camera's orientation mark: add --rotate auto\n"
     "to turn pictures upright first)",
     &Strip},
    {"--write-format", nullptr, Value::kRequired, "FILE.pbf",
     "also save these operations as a format the main\n"
     "window opens; without sources nothing is converted",
     &WriteFormat},
};

}  // namespace

std::span<const BatchOption> InlineBatchOptions() { return kRows; }

// Runs after every option is read, since most checks join two options, and returns the first
// problem or ""; nothing is checked when no inline option was requested.
std::string InlineRecipe::Conflicts() const {
  if (!Requested()) return "";
  // given.front() is the first inline option typed, as in "--resize needs -o DIR, ...".
  if (outputDirectory.empty()) {
    return given.front() + " needs -o DIR, the folder for the converted pictures";
  }
  // Each pair below would give two contradicting values for one step.
  if (crop && cropAspect) return "--crop and --crop-aspect cannot be used together";
  if (resize && longSide) return "--resize and --long-side cannot be used together";
  if (watermarkText && watermarkFile) {
    return "--watermark-text and --watermark-file cannot be used together";
  }
  // --shrink-only alone has nothing to limit; a > at the end of --resize travels inside the
  // geometry and needs no check.
  if (shrinkOnly && !resize && !longSide) return "--shrink-only needs --resize or --long-side";
  // Falls back to jpeg like SaverOf in inlineformat.cpp, so --quality without --to is checked
  // against jpeg.
  const pxb::batch::InlineSaver* chosen = pxb::batch::FindInlineSaver(saver);
  const pxb::batch::InlineSaver& saverUsed =
      chosen != nullptr ? *chosen : pxb::batch::InlineSavers()[0];
  if (quality && !saverUsed.takesQuality) {
    return std::string("--quality does not apply to --to ") + saverUsed.word;
  }
  if (brightness || contrast) {
    double factor = 1.0 + contrast.value_or(0) / 100.0;
    // --brightness 100 with --contrast -99 gives factor 0.01 and level 1.5 / 0.01 - 0.5 = 149.5,
    // which is then held against the Black Level key's bounds; contrast stops at -99 so the factor
    // never reaches 0.
    double level = pxb::batch::InlineBlackLevel(brightness.value_or(0) / 100.0, factor);
    const auto& key = pxb::options::BrightnessOptions::kBlackLevel;
    if (!(level >= key.low && level <= key.high)) {
      return "--brightness " + std::to_string(brightness.value_or(0)) + " with --contrast " +
             std::to_string(contrast.value_or(0)) +
             " is beyond what the brightness step can do; lower one of them";
    }
  }
  return "";
}
