// The output format that pixbrook-batch builds from its inline operations (--resize, --to, ...):
// what the command line asked for, already checked value by value. inlineformat.h turns it into
// the operations of a format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ResizeGeometry {
  int32_t width = 0;   // 0: follows the height's scale
  int32_t height = 0;  // 0: follows the width's scale
  bool percentage = false;
  bool fitInside = false;   // both sides given: the picture fits inside, keeping its shape
  bool shrinkOnly = false;  // "800x600>"

  bool operator==(const ResizeGeometry&) const = default;
};

struct CropRectangle {
  int32_t width = 0;
  int32_t height = 0;
  int32_t left = 0;
  int32_t top = 0;

  bool operator==(const CropRectangle&) const = default;
};

struct AspectRatio {
  int32_t width = 1;
  int32_t height = 1;

  bool operator==(const AspectRatio&) const = default;
};

// 16-bit channels, as the frame function takes them.
struct FrameColor {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;

  bool operator==(const FrameColor&) const = default;
};

struct FrameSpec {
  int32_t width = 0;
  FrameColor color;

  bool operator==(const FrameSpec&) const = default;
};

struct InlineRecipe {
  std::string outputDirectory;  // -o
  std::optional<ResizeGeometry> resize;
  std::optional<int32_t> longSide;
  bool shrinkOnly = false;
  std::optional<CropRectangle> crop;
  std::optional<AspectRatio> cropAspect;
  std::optional<int32_t> rotateDirection;  // as the rotate function's Direction key
  std::optional<int32_t> grayscaleAlgorithm;
  int32_t grayscaleChannel = 1;
  std::optional<int32_t> brightness;  // -100..100, percent of full scale
  std::optional<int32_t> contrast;    // -99..100, percent more or less contrast around mid-gray
  std::optional<FrameSpec> frame;
  std::optional<std::string> watermarkText;
  std::optional<std::string> watermarkFile;
  std::string saver;  // the --to word; "" for the default
  std::optional<int32_t> quality;
  bool strip = false;  // --strip: no EXIF block, no ICC profile
  std::string writeFormat;  // --write-format
  // The inline options given, in order, for messages about what needs what.
  std::vector<std::string> given;

  bool Requested() const { return !given.empty(); }
  // Why the options do not go together ("--crop and --crop-aspect ..."), "" when they do.
  std::string Conflicts() const;
};
