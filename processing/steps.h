// The four processing steps of a format (brightness/contrast, frame, watermark, grayscale) as the
// processing editor holds them, and their translation into option sections and summaries. No
// window code: the editor's windows set these values from their controls.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/inifile.h"

namespace pxb::processing {

enum Step : int { kBrightness = 0, kFrame = 1, kWatermark = 2, kGrayscale = 3 };
inline constexpr int kStepCount = 4;

struct StepInfo {
  int32_t operationIndex;  // fixes the step's place in the format's chain
  const char* function;    // the plugin function, also the name of its option section
  const char* word;        // what the format list shows for it
};
const StepInfo& Info(int step);
// The steps in the order a conversion runs them, by operation index: grayscale before the
// watermark, so that a preview shows what the conversion will make.
inline constexpr std::array<int, kStepCount> kRunOrder = {kBrightness, kFrame, kGrayscale,
                                                          kWatermark};

// The numbers that limit frame width and watermark area in one run of a step (see FrameWidth and
// WatermarkStep); kFullSize leaves both as entered.
struct Limits {
  int32_t a;
  int32_t b;
};
inline constexpr Limits kFullSize = {32000, 32000};

struct BrightnessStep {
  bool enabled = false;
  int brightness = 0;  // track bar, -100..100
  int contrast = 0;    // track bar, -100..100
};

struct FrameStep {
  bool enabled = false;
  uint32_t color = 0;        // 0x00BBGGRR
  int transparency = 0;      // track bar, 0..100
  std::string width = "20";  // the combo box's text
  int mode = 0;              // 0 over the picture, 1 added around it
};

// The watermark settings dialog's fields, as typed.
struct WatermarkArea {
  bool restrict = false;
  std::string top = "0";
  std::string left = "0";
  std::string bottom = "0";
  std::string right = "0";
  // Set when the dialog first filled Bottom and Right from the sample, which it remembers.
  bool bottomFilled = false;
  bool rightFilled = false;
  int32_t rememberedHeight = 0;
  int32_t rememberedWidth = 0;
  bool multiple = false;
  std::string hSpacing = "20";
  std::string vSpacing = "20";
};

// A font in the terms the plugin's text watermark reads.
struct WatermarkFont {
  std::string name = "Sans";
  int32_t ppi = 96;
  int32_t charset = 1;
  uint32_t color = 0;  // 0x00BBGGRR
  int32_t height = -13;
  int32_t pitch = 0;
  int32_t orientation = 0;
  int32_t size = 10;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
};

struct WatermarkStep {
  bool enabled = false;
  int transparency = 50;  // track bar, 0..100
  uint32_t transparentColor = 0xFFFFFF;
  std::string text;
  std::string file;
  WatermarkArea area;
  WatermarkFont font;
};

struct GrayscaleStep {
  bool enabled = false;
  int algorithm = 0;
  int channel = 0;
};

struct ProcessingSteps {
  BrightnessStep brightness;
  FrameStep frame;
  WatermarkStep watermark;
  GrayscaleStep grayscale;

  bool Enabled(int step) const;
  void SetEnabled(int step, bool enabled);
};

// Contrast track bar position <-> "Picture": factors 0..1 below the middle, 1..11 above it.
double PictureFromContrast(int position);
int ContrastFromPicture(double picture);
// The 16-bit channel a frame colour component becomes, and back to a colour.
int32_t FrameChannel(uint8_t component);
uint32_t ColorFromFrameChannels(int32_t red, int32_t green, int32_t blue);
// The frame width written for the limits: as entered (20 when it is no number) with a = 32000,
// else scaled by 128 / a and rounded half up; at most b in both cases.
int32_t FrameWidth(const std::string& text, Limits limits);
// A field's text as an integer, fallback when it is no number.
int32_t FieldNumber(const std::string& text, int32_t fallback);

// The step's option section (with "Enabled") as CR LF lines.
std::string SectionText(const ProcessingSteps& steps, int step, Limits limits);
// Sets the step from its section; keys that are missing take the editor's defaults (the frame's
// "Enabled" keeps the step's state, the font keys the font's).
void ReadSection(const IniDocument& options, int step, ProcessingSteps* steps);
// Reads every step the format holds, by its function name; the others stay as they are.
void ReadFormatSteps(const std::string& definitionPath, ProcessingSteps* steps);

// The hint a preview shows after the step ran. itemText names the grayscale algorithm and
// channel as the window shows them.
std::string Summary(const ProcessingSteps& steps, int step, const std::string& algorithmText,
                    const std::string& channelText);

// Writes the enabled steps into the format and removes the others; the words of the enabled
// steps, in index order. *saved is false when the format could not be written.
std::string AcceptSteps(const std::string& definitionPath, const ProcessingSteps& steps,
                        bool* saved = nullptr);

}  // namespace pxb::processing
