// The quick format selection's presets: what each one changes in the wizard's recipe before the
// wizard is shown. The output folder is left to the selection window, which finds the user's
// pictures folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "outputformat/formatrecipe.h"
#include "upload/uploadsites.h"

namespace pxb {

struct QuickPreset {
  int32_t fileFormat;
  // -1 keeps the width; the height is never touched, so a width alone keeps the aspect ratio.
  int32_t width;
  std::optional<UploadSite> site;  // checked in addition to what the recipe has

  void ApplyTo(FormatRecipe& recipe) const {
    recipe.fileFormat = fileFormat;
    if (width >= 0) recipe.width = width;
    recipe.autoRotate = true;
    if (site) recipe.SiteOf(*site).checked = true;
  }
};

// In the order of the selection window's buttons (the last one, "Custom...", has no preset).
enum QuickPresetId { kOptimizeSize, kPicasaLow, kPicasaHigh, kFacebookUpload, kEmail, kWebWebp };

inline constexpr std::array<QuickPreset, 6> kQuickPresets = {{
    {FormatRecipe::kJpegHigh, -1, std::nullopt},
    {FormatRecipe::kJpegAverage, 800, UploadSite::kPicasa},
    {FormatRecipe::kJpegHigh, 1600, UploadSite::kPicasa},
    {FormatRecipe::kJpegAverage, 604, UploadSite::kFacebook},
    {FormatRecipe::kJpegAverage, 800, std::nullopt},
    // Wide enough for a full-width picture on most screens, at a fraction of a JPEG's bytes.
    {FormatRecipe::kWebp, 1600, std::nullopt},
}};

}  // namespace pxb
