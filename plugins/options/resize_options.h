// "Process - Resize": how the resize function enlarges and shrinks, and the size the host makes
// the destination before the call ("Prepare - Process - Resize").
#pragma once

#include <string>
#include <string_view>

#include "plugins/options/option_reader.h"

namespace pxb::options {

struct ResizeOptions {
  static constexpr char kSection[] = "Process - Resize";
  static constexpr ChoiceKey<3> kEnlargeAlgorithm = {
      "Enlarge Algorithm", 1, {0, 1, 2}, "0 (nearest), 1 (linear), 2 (cubic)"};
  static constexpr ChoiceKey<5> kShrinkAlgorithm = {
      "Shrink Algorithm",
      2,
      {0, 1, 2, 3, 4},
      "0 (nearest), 1 (average), 2 (cubic), 3 (minimum), 4 (maximum)"};
  // When the resize is the first step that changes pixels and shrinks, the loader may decode
  // straight at a reduced scale (never below the size asked for); off for the exact full-size
  // path. Read by the host.
  static constexpr BoolKey kShrinkOnLoad = {"Shrink On Load", true};

  int32_t enlargeAlgorithm = kEnlargeAlgorithm.def;
  int32_t shrinkAlgorithm = kShrinkAlgorithm.def;
  bool shrinkOnLoad = kShrinkOnLoad.def;

  bool operator==(const ResizeOptions&) const = default;

  // Why a key was refused, "" when none was. Enlarge is read first, so a file with both wrong
  // names it.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    enlargeAlgorithm = reader.Read(kEnlargeAlgorithm);
    shrinkAlgorithm = reader.Read(kShrinkAlgorithm);
    shrinkOnLoad = reader.Read(kShrinkOnLoad);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kEnlargeAlgorithm, enlargeAlgorithm);
    writer.Write(kShrinkAlgorithm, shrinkAlgorithm);
    // Written only when switched off, so that formats without it keep their files as they were.
    if (!shrinkOnLoad) writer.Write(kShrinkOnLoad, shrinkOnLoad);
    return writer.Written();
  }
};

// Any processing step may carry a "Prepare - <function>" section: the size the host gives the
// picture before it calls the function. Read by the host, not by the function. A side of 0
// follows the other side's scale (both 0: no resize); with Percentage set, both are percentages
// of the loaded picture. A missing side keeps the picture's own.
struct PrepareSize {
  static std::string Section(std::string_view function) {
    return "Prepare - " + std::string(function);
  }
  static constexpr IntegerKey kWidth = {"Width", 0};
  static constexpr IntegerKey kHeight = {"Height", 0};
  static constexpr BoolKey kPercentage = {"Percentage", false};
  // Above 0: the longer side of the picture becomes this many pixels and the other follows the
  // aspect ratio, whatever Width, Height and Percentage say; a square gets both sides.
  static constexpr IntegerKey kLongSide = {"Long Side", 0};
  // With both Width and Height given: one scale for both sides, the largest that fits the
  // picture inside Width x Height, instead of stretching it to exactly that size. The box is
  // taken as the picture is seen: a picture marked as turned a quarter (EXIF 5 to 8) swaps it.
  static constexpr BoolKey kFitInside = {"Fit Inside", false};
  // Never enlarge: a picture already within the size made above is passed on untouched (not even
  // resampled); a size larger on one side only is cut back to the picture's on that side.
  static constexpr BoolKey kShrinkOnly = {"Shrink Only", false};
};

// The resize step's prepare section, as the option editors and the wizard write it.
struct ResizePrepareOptions {
  static constexpr char kSection[] = "Prepare - Process - Resize";
  static constexpr IntegerKey kWidth = PrepareSize::kWidth;
  static constexpr IntegerKey kHeight = PrepareSize::kHeight;
  static constexpr BoolKey kPercentage = PrepareSize::kPercentage;
  static constexpr IntegerKey kLongSide = PrepareSize::kLongSide;
  static constexpr BoolKey kFitInside = PrepareSize::kFitInside;
  static constexpr BoolKey kShrinkOnly = PrepareSize::kShrinkOnly;

  int32_t width = kWidth.def;
  int32_t height = kHeight.def;
  bool percentage = kPercentage.def;
  int32_t longSide = kLongSide.def;
  bool fitInside = kFitInside.def;
  bool shrinkOnly = kShrinkOnly.def;

  bool operator==(const ResizePrepareOptions&) const = default;

  // No key is ever refused: the host checks the sizes it makes.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    width = reader.Read(kWidth);
    height = reader.Read(kHeight);
    percentage = reader.Read(kPercentage);
    longSide = reader.Read(kLongSide);
    fitInside = reader.Read(kFitInside);
    shrinkOnly = reader.Read(kShrinkOnly);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kWidth, width);
    writer.Write(kHeight, height);
    writer.Write(kPercentage, percentage);
    // Written only when set, so that a format without them keeps its files as they were.
    if (longSide != kLongSide.def) writer.Write(kLongSide, longSide);
    if (fitInside) writer.Write(kFitInside, fitInside);
    if (shrinkOnly) writer.Write(kShrinkOnly, shrinkOnly);
    return writer.Written();
  }
};

}  // namespace pxb::options
