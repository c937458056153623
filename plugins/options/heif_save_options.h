// "Save - AVIF" and "Save - HEIC": how the two libheif savers encode. They share their keys; only
// the deep bit depth differs, as each is the one its encoder writes without aborting here.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/options/option_reader.h"

namespace pxb::options {

// Quality and speed past either end mean that end; a chroma layout or bit depth outside the list
// is refused, because an encoder may abort the whole process on a layout it does not support.
template <const char* section, const ChoiceKey<2>& bitDepthKey>
struct HeifSaveOptionsOf {
  static constexpr const char* kSection = section;
  // 0 smallest .. 100 best; ignored when lossless.
  static constexpr RangeKey kQuality = {"Quality", 60, 0, 100, OutOfRange::kClamp};
  // Every pixel kept: 4:4:4 with the RGB channels coded directly.
  static constexpr BoolKey kLossless = {"Lossless", false};
  // 0 slowest and smallest .. 9 fastest.
  static constexpr RangeKey kSpeed = {"Speed", 6, 0, 9, OutOfRange::kClamp};
  // Colour resolution: 420 halves it both ways, 444 keeps it.
  static constexpr ChoiceKey<2> kChroma = {"Chroma", 420, {420, 444}, "420, 444"};
  // Bits per sample; the deep one keeps the precision of 16-bit sources.
  static constexpr const ChoiceKey<2>& kBitDepth = bitDepthKey;

  int32_t quality = kQuality.def;
  bool lossless = kLossless.def;
  int32_t speed = kSpeed.def;
  int32_t chroma = kChroma.def;
  int32_t bitDepth = bitDepthKey.def;

  bool operator==(const HeifSaveOptionsOf&) const = default;

  // Why the first key in this order was refused, "" when none was.
  std::string Read(const IniDocument& file, ReadMode mode = ReadMode::kChecked) {
    OptionReader reader(file, kSection, mode);
    quality = reader.Read(kQuality);
    lossless = reader.Read(kLossless);
    speed = reader.Read(kSpeed);
    chroma = reader.Read(kChroma);
    bitDepth = reader.Read(kBitDepth);
    return reader.Reason();
  }

  bool Write(IniDocument* file) const {
    OptionWriter writer(file, kSection);
    writer.Write(kQuality, quality);
    writer.Write(kLossless, lossless);
    writer.Write(kSpeed, speed);
    writer.Write(kChroma, chroma);
    writer.Write(kBitDepth, bitDepth);
    return writer.Written();
  }
};

inline constexpr char kAvifSaveSection[] = "Save - AVIF";
inline constexpr char kHeicSaveSection[] = "Save - HEIC";
// libaom 3.6 under libheif 1.15 aborts the process on 10-bit input in every chroma layout; 12-bit
// encodes, so that is the deep choice of AVIF.
inline constexpr ChoiceKey<2> kAvifBitDepth = {"Bit Depth", 8, {8, 12}, "8, 12"};
inline constexpr ChoiceKey<2> kHeicBitDepth = {"Bit Depth", 8, {8, 10}, "8, 10"};

using AvifSaveOptions = HeifSaveOptionsOf<kAvifSaveSection, kAvifBitDepth>;
using HeicSaveOptions = HeifSaveOptionsOf<kHeicSaveSection, kHeicBitDepth>;

}  // namespace pxb::options
