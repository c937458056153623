/*
 * Holds the four processing steps and converts them between the editor's values and option
 * sections. SectionText writes a step through OptionWriter, and ReadSection reads one back from an
 * IniDocument. The two share conversions such as Position and PictureFromContrast, so values
 * round-trip. RunStep calls SectionText with a sample's limits for previews; AcceptSteps calls it
 * with kFullSize to store entered values in the format definition. ReadFormatSteps fills the
 * editor from an existing format.
 */
#include "processing/steps.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "outputformat/Outputformat.h"
#include "plugins/options/brightness_options.h"
#include "plugins/options/frame_options.h"
#include "plugins/options/grayscale_options.h"
#include "plugins/options/option_reader.h"
#include "plugins/options/overimpose_options.h"
#include "processing/step_keys.h"

namespace pxb::processing {

namespace {

using options::BrightnessOptions;
using options::FrameOptions;
using options::GrayscaleOptions;
using options::OptionWriter;
using options::OverimposeOptions;

// Listed in Step value order, because Info indexes this table by the step.
constexpr std::array<StepInfo, kStepCount> kSteps = {{
    {1010, BrightnessOptions::kSection, " brigthness;"},
    {1020, FrameOptions::kSection, " frame;"},
    {65015, OverimposeOptions::kSection, " watermark;"},
    {1040, GrayscaleOptions::kSection, " grayscale;"},
}};

bool IsFile(const std::string& path) {
  struct stat info {};
  // An empty path is rejected without a stat call. Only regular files count, so a directory does
  // not.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Track bar positions come back as the whole numbers they were written from; rounding undoes the
// error of the decimal text (0.29 x 100 is 28.999...).
int Position(double value) {
  if (!std::isfinite(value)) return 0;
  // NaN and infinity give 0. Clamping first keeps lround's result within int, and 28.999 becomes
  // 29.
  return static_cast<int>(std::lround(std::clamp(value, -1e6, 1e6)));
}

// Takes the high byte of a 16-bit channel, which undoes FrameChannel: 0x12FF gives 0x12.
int32_t Component(int32_t channel) { return (channel >> 8) & 0xFF; }

void WriteBrightness(const BrightnessStep& step, OptionWriter& writer) {
  // The track bar becomes a fraction, so 25 is written as 0.25.
  writer.Write(BrightnessOptions::kBlackLevel, step.brightness * 0.01);
  writer.Write(BrightnessOptions::kPicture, PictureFromContrast(step.contrast));
}

void WriteFrame(const FrameStep& step, Limits limits, OptionWriter& writer) {
  // The colour is 0x00BBGGRR, so red is the low byte and blue is bits 16 to 23.
  writer.Write(FrameOptions::kRed, FrameChannel(step.color & 0xFF));
  writer.Write(FrameOptions::kBlue, FrameChannel((step.color >> 16) & 0xFF));
  writer.Write(FrameOptions::kGreen, FrameChannel((step.color >> 8) & 0xFF));
  // Transparency 30 becomes an alpha of 0.7.
  writer.Write(FrameOptions::kAlpha, 1.0 - step.transparency * 0.01);
  const int32_t width = FrameWidth(step.width, limits);
  writer.Write(FrameOptions::kWidth, width);
  writer.Write(FrameOptions::kHeight, width);
  writer.Write(FrameOptions::kMode, step.mode);
}

void WriteWatermark(const WatermarkStep& step, Limits limits, OptionWriter& writer) {
  const WatermarkArea& area = step.area;
  writer.Write(OverimposeOptions::kTransparency, 1.0 - step.transparency * 0.01);
  writer.Write(OverimposeOptions::kTransparentColor, static_cast<int32_t>(step.transparentColor));
  writer.Write(OverimposeOptions::kWatermarkText, step.text);
  writer.Write(OverimposeOptions::kWatermarkFile, step.file);
  writer.Write(kRestrictToArea, area.restrict);
  writer.Write(OverimposeOptions::kAreaLeft, FieldNumber(area.left, 0));
  writer.Write(OverimposeOptions::kAreaTop, FieldNumber(area.top, 0));
  // The dialog's end row and column count only once it has filled them from a sample.
  const bool fromDialog = area.restrict && area.bottomFilled && area.rightFilled;
  // Without dialog-filled values, Bottom takes limits.a and Right takes limits.b, which are both
  // 32000 under kFullSize. With them, an unreadable field falls back to the remembered sample
  // size.
  writer.Write(OverimposeOptions::kAreaBottom,
               fromDialog ? FieldNumber(area.bottom, area.rememberedHeight) : limits.a);
  writer.Write(OverimposeOptions::kAreaRight,
               fromDialog ? FieldNumber(area.right, area.rememberedWidth) : limits.b);
  writer.Write(OverimposeOptions::kMultiple, area.multiple);
  writer.Write(OverimposeOptions::kHSpacing, FieldNumber(area.hSpacing, 20));
  writer.Write(OverimposeOptions::kVSpacing, FieldNumber(area.vSpacing, 20));
  const WatermarkFont& font = step.font;
  writer.Write(OverimposeOptions::kFontPixelsPerInch, font.ppi);
  writer.Write(OverimposeOptions::kFontColor, static_cast<int32_t>(font.color));
  writer.Write(OverimposeOptions::kFontCharset, font.charset);
  writer.Write(OverimposeOptions::kFontHeight, font.height);
  writer.Write(OverimposeOptions::kFontPitch, font.pitch);
  writer.Write(OverimposeOptions::kFontOrientation, font.orientation);
  writer.Write(OverimposeOptions::kFontSize, std::optional<int32_t>(font.size));
  writer.Write(OverimposeOptions::kFontBold, font.bold);
  writer.Write(OverimposeOptions::kFontUnderline, font.underline);
  writer.Write(OverimposeOptions::kFontStrikeout, font.strikeout);
  writer.Write(OverimposeOptions::kFontItalic, font.italic);
  writer.Write(OverimposeOptions::kFontName, font.name);
}

void WriteGrayscale(const GrayscaleStep& step, OptionWriter& writer) {
  writer.Write(GrayscaleOptions::kAlgorithm, step.algorithm);
  writer.Write(GrayscaleOptions::kChannel, step.channel);
}

void ReadWatermark(const IniDocument& file, WatermarkStep* step) {
  const char* section = OverimposeOptions::kSection;
  // Missing integer keys take the given default.
  auto integer = [&](const auto& key, int32_t def) {
    return file.ReadInteger(section, key.name, def);
  };
  // Converts the stored number back into field text, so 150 becomes "150". A missing spacing key
  // reads back as "0".
  auto text = [&](const auto& key, int32_t def) { return std::to_string(integer(key, def)); };
  step->enabled = file.ReadBool(section, kEnabled.name, false);
  step->transparency =
      Position((1.0 - file.ReadFloat(section, OverimposeOptions::kTransparency.name, 0.5)) * 100);
  step->transparentColor =
      static_cast<uint32_t>(integer(OverimposeOptions::kTransparentColor, 0xFFFFFF)) & 0xFFFFFF;
  step->text = file.ReadString(section, OverimposeOptions::kWatermarkText.name, "");
  step->file = file.ReadString(section, OverimposeOptions::kWatermarkFile.name, "");
  WatermarkArea& area = step->area;
  area.restrict = file.ReadBool(section, kRestrictToArea.name, false);
  area.top = text(OverimposeOptions::kAreaTop, 0);
  area.left = text(OverimposeOptions::kAreaLeft, 0);
  area.bottom = text(OverimposeOptions::kAreaBottom, 0);
  area.right = text(OverimposeOptions::kAreaRight, 0);
  area.multiple = file.ReadBool(section, OverimposeOptions::kMultiple.name, false);
  area.hSpacing = text(OverimposeOptions::kHSpacing, 0);
  area.vSpacing = text(OverimposeOptions::kVSpacing, 0);
  WatermarkFont& font = step->font;
  // The font keys default to the font's current values, so a missing key leaves that value as it
  // is.
  font.name = file.ReadString(section, OverimposeOptions::kFontName.name, font.name);
  font.ppi = integer(OverimposeOptions::kFontPixelsPerInch, font.ppi);
  font.charset = integer(OverimposeOptions::kFontCharset, font.charset);
  font.color = static_cast<uint32_t>(
                   integer(OverimposeOptions::kFontColor, static_cast<int32_t>(font.color))) &
               0xFFFFFF;
  font.height = integer(OverimposeOptions::kFontHeight, font.height);
  font.pitch = integer(OverimposeOptions::kFontPitch, font.pitch);
  font.orientation = integer(OverimposeOptions::kFontOrientation, font.orientation);
  font.size = integer(OverimposeOptions::kFontSize, font.size);
  // The style flags default to false, not to the current font.
  font.bold = file.ReadBool(section, OverimposeOptions::kFontBold.name, false);
  font.italic = file.ReadBool(section, OverimposeOptions::kFontItalic.name, false);
  font.underline = file.ReadBool(section, OverimposeOptions::kFontUnderline.name, false);
  font.strikeout = file.ReadBool(section, OverimposeOptions::kFontStrikeout.name, false);
}

}  // namespace

// at() throws std::out_of_range for any step outside 0 to 3.
const StepInfo& Info(int step) { return kSteps.at(static_cast<size_t>(step)); }

bool ProcessingSteps::Enabled(int step) const {
  switch (step) {
    case kBrightness:
      return brightness.enabled;
    case kFrame:
      return frame.enabled;
    case kWatermark:
      return watermark.enabled;
    case kGrayscale:
      return grayscale.enabled;
    default:
      return false;
  }
}

void ProcessingSteps::SetEnabled(int step, bool enabled) {
  switch (step) {
    case kBrightness:
      brightness.enabled = enabled;
      break;
    case kFrame:
      frame.enabled = enabled;
      break;
    case kWatermark:
      watermark.enabled = enabled;
      break;
    case kGrayscale:
      grayscale.enabled = enabled;
      break;
    default:
      break;
  }
}

double PictureFromContrast(int position) {
  // Below the middle, the factor runs from 0 to 0.99; from the middle up, it runs from 1 to 11. So
  // -50 gives 0.5, 0 gives 1, and 100 gives 11, each divided by 65535.
  const double factor = position < 0 ? (position + 100) * 0.01 : (position + 10) * 0.1;
  return factor / 65535.0;
}

int ContrastFromPicture(double picture) {
  const double c = picture * 65535.0 - 1.0;
  // The inverse of PictureFromContrast. A factor of 6 gives (6 - 1) x 10 = 50, and a factor of 0.5
  // gives -0.5 x 100 = -50.
  return Position(c >= 0 ? c * 10 : c * 100);
}

// 0x12 becomes 0x12FF, and 255 becomes 65535.
int32_t FrameChannel(uint8_t component) { return component * 256 + 255; }

uint32_t ColorFromFrameChannels(int32_t red, int32_t green, int32_t blue) {
  return static_cast<uint32_t>(Component(blue) << 16 | Component(green) << 8 | Component(red));
}

int32_t FieldNumber(const std::string& text, int32_t fallback) {
  // Only spaces are trimmed, so " 42 " reads as 42.
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return fallback;
  const std::string owned(t);
  char* end = nullptr;
  // strtoll sets errno only on error, so it is cleared first; otherwise an old value would reject
  // good input.
  errno = 0;
  const long long value = std::strtoll(owned.c_str(), &end, 10);
  // Trailing text such as "42px", an out-of-range value, or any value outside int32 falls back.
  if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return fallback;
  return static_cast<int32_t>(value);
}

int32_t FrameWidth(const std::string& text, Limits limits) {
  int64_t width = FieldNumber(text, 20);
  // A limit of 0 or less scales nothing: the sample had no width.
  if (limits.a != kFullSize.a && limits.a > 0)
    width = (width * 128 * 2 + limits.a) / (2 * limits.a);
  return static_cast<int32_t>(std::min<int64_t>(width, limits.b));
}

std::string SectionText(const ProcessingSteps& steps, int step, Limits limits) {
  IniDocument document;
  // The section is named after the step's plugin function.
  OptionWriter writer(&document, Info(step).function);
  // Enabled is written first for every step, even when no other key follows it.
  writer.Write(kEnabled, steps.Enabled(step));
  switch (step) {
    case kBrightness:
      WriteBrightness(steps.brightness, writer);
      break;
    case kFrame:
      WriteFrame(steps.frame, limits, writer);
      break;
    case kWatermark:
      WriteWatermark(steps.watermark, limits, writer);
      break;
    case kGrayscale:
      WriteGrayscale(steps.grayscale, writer);
      break;
    default:
      break;
  }
  return document.Text();
}

void ReadSection(const IniDocument& file, int step, ProcessingSteps* steps) {
  const char* section = Info(step).function;
  switch (step) {
    case kBrightness:
      steps->brightness.enabled = file.ReadBool(section, kEnabled.name, false);
      // 0.29 x 100 is 28.999..., which Position rounds back to 29.
      steps->brightness.brightness =
          Position(file.ReadFloat(section, BrightnessOptions::kBlackLevel.name, 0) * 100);
      steps->brightness.contrast =
          ContrastFromPicture(file.ReadFloat(section, BrightnessOptions::kPicture.name, 0));
      break;
    case kFrame: {
      FrameStep& frame = steps->frame;
      // Read as an integer. A missing key keeps the step's current state.
      frame.enabled = file.ReadInteger(section, kEnabled.name, frame.enabled ? 1 : 0) != 0;
      frame.color =
          ColorFromFrameChannels(file.ReadInteger(section, FrameOptions::kRed.name, 255),
                                 file.ReadInteger(section, FrameOptions::kGreen.name, 255),
                                 file.ReadInteger(section, FrameOptions::kBlue.name, 255));
      frame.transparency =
          Position(100 - file.ReadFloat(section, FrameOptions::kAlpha.name, 1) * 100);
      frame.width = file.ReadString(section, FrameOptions::kWidth.name, "20");
      frame.mode = file.ReadInteger(section, FrameOptions::kMode.name, 0);
      break;
    }
    case kWatermark:
      ReadWatermark(file, &steps->watermark);
      break;
    case kGrayscale:
      steps->grayscale.enabled = file.ReadBool(section, kEnabled.name, false);
      steps->grayscale.algorithm = file.ReadInteger(section, GrayscaleOptions::kAlgorithm.name, 0);
      steps->grayscale.channel = file.ReadInteger(section, GrayscaleOptions::kChannel.name, 0);
      break;
    default:
      break;
  }
}

void ReadFormatSteps(const std::string& definitionPath, ProcessingSteps* steps) {
  PXBOutputFormat format;
  format.Load(definitionPath.c_str());
  for (uint32_t n = 0; n < format.OperationCount(); ++n) {
    const PXBOperation* operation = format.Operation(n);
    // A step's options come from its file; an operation without one keeps the form's values.
    if (operation == nullptr || !IsFile(operation->OptionFile().CStr())) continue;
    for (int step = 0; step < kStepCount; ++step) {
      if (std::string_view(operation->Name().CStr()) != Info(step).function) continue;
      // The section is parsed from the operation's own text block, not from the file on disk.
      ReadSection(IniDocument::Parse(operation->OptionTextBlock()), step, steps);
    }
  }
}

std::string Summary(const ProcessingSteps& steps, int step, const std::string& algorithmText,
                    const std::string& channelText) {
  switch (step) {
    case kBrightness:
      return "Black level " + std::to_string(steps.brightness.brightness) + "%, " + "picture " +
             std::to_string(steps.brightness.contrast) + "%";
    case kFrame:
      return std::string("Frame ") + (steps.frame.mode == 1 ? " added" : " overimposed") +
             ", frame width " + steps.frame.width + ", transparency " +
             std::to_string(steps.frame.transparency) + "%";
    case kWatermark:
      // The image wording is used only when the watermark file exists as a regular file.
      return std::string("Watermark ") +
             (IsFile(steps.watermark.file) ? " using image " : " using text");
    case kGrayscale:
      // Only the one-channel algorithm adds the channel's name.
      return steps.grayscale.algorithm == GrayscaleOptions::kOneChannel
                 ? algorithmText + ", " + channelText
                 : algorithmText;
    default:
      return "";
  }
}

std::string AcceptSteps(const std::string& definitionPath, const ProcessingSteps& steps,
                        bool* saved) {
  PXBOutputFormat format;
  format.Load(definitionPath.c_str());
  std::string summary;
  for (int step = 0; step < kStepCount; ++step) {
    const StepInfo& info = Info(step);
    if (!steps.Enabled(step)) {
      // A disabled step is taken out of the format by its operation index.
      format.RemoveOperation(info.operationIndex);
      continue;
    }
    PXBOperation operation(info.operationIndex, info.function, "");
    // kFullSize stores frame width and watermark area as entered, without the preview scaling.
    const std::string text = SectionText(steps, step, kFullSize);
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      operation.AddLine(text.substr(start, end - start).c_str());
      // Skipping the CR LF pair means a trailing CR LF adds no empty line: start reaches the
      // text's size and the loop ends. "a\r\nb" adds "a" and then "b".
      start = end + 2;
    }
    format.AddOrReplaceOperation(operation);
    // The words follow Step order, for enabled steps only.
    summary += info.word;
  }
  const bool written = format.Save(definitionPath.c_str()) == PXBOutputFormat::kSaved;
  // *saved reflects only the Save result; the summary is returned either way.
  if (saved != nullptr) *saved = written;
  return summary;
}

}  // namespace pxb::processing
