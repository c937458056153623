// "Load - Raw": how the camera raw loader develops a file, or that it only extracts the embedded
// thumbnail.
#pragma once

#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

struct RawLoadOptions {
  static constexpr char kSection[] = "Load - Raw";
  // The white balance the camera recorded; otherwise a daylight balance.
  static constexpr BoolKey kCameraWhiteBalance = {"Camera White Balance", true};
  // LibRaw's histogram-based brightening.
  static constexpr BoolKey kAutoBrightness = {"Auto Brightness", true};
  // Half width and height without demosaicing: four times faster.
  static constexpr BoolKey kHalfSize = {"Half Size", false};
  // LibRaw's demosaicing methods 0 to 4 and its DHT (11) and AAHD (12). Any other number used to
  // be moved to the nearest end of 0..12, a method nobody chose, so it is refused.
  static constexpr ChoiceKey<7> kInterpolation = {
      "Interpolation",
      3,
      {0, 1, 2, 3, 4, 11, 12},
      "0 (linear), 1 (VNG), 2 (PPG), 3 (AHD), 4 (DCB), 11 (DHT), 12 (AAHD)"};
  // 0 clip, 1 unclip, 2 blend, 3..9 rebuild.
  static constexpr ChoiceKey<10> kHighlightMode = {
      "Highlight Mode", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "0..9"};
  // Only the embedded thumbnail (a quick half-size development when there is none) ...
  static constexpr BoolKey kOnlyThumbnail = {"Only Thumbnail", false};
  // ... also written to this file as a JPEG when it is named.
  static constexpr TextKey kJpegOutput = {"JPEG Output", ""};

  bool cameraWhiteBalance = kCameraWhiteBalance.def;
  bool autoBrightness = kAutoBrightness.def;
  bool halfSize = kHalfSize.def;
  int32_t interpolation = kInterpolation.def;
  int32_t highlightMode = kHighlightMode.def;
  bool onlyThumbnail = kOnlyThumbnail.def;
  std::string jpegOutput = kJpegOutput.def;

  bool operator==(const RawLoadOptions&) const = default;

  // Why the first key in this order was refused, "" when none was.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    cameraWhiteBalance = reader.Read(kCameraWhiteBalance);
    autoBrightness = reader.Read(kAutoBrightness);
    halfSize = reader.Read(kHalfSize);
    interpolation = reader.Read(kInterpolation);
    highlightMode = reader.Read(kHighlightMode);
    onlyThumbnail = reader.Read(kOnlyThumbnail);
    jpegOutput = reader.Read(kJpegOutput);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kCameraWhiteBalance, cameraWhiteBalance);
    writer.Write(kAutoBrightness, autoBrightness);
    writer.Write(kHalfSize, halfSize);
    writer.Write(kInterpolation, interpolation);
    writer.Write(kHighlightMode, highlightMode);
    writer.Write(kOnlyThumbnail, onlyThumbnail);
    writer.Write(kJpegOutput, jpegOutput);
    return writer.Written();
  }
};

}  // namespace pxb::options
