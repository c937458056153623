// The entry of the text renderer module. Pango and Cairo pull some forty libraries into the
// process (GLib, fontconfig, FreeType, HarfBuzz, X11 among them), which took a few milliseconds
// of every start of every program while most runs draw no text; so they live in a module of
// their own, beside the engine libraries and outside the plugin folder the host loads in full.
#pragma once

#include <cstdint>
#include <string>

#include "core/qor_image.h"
#include "plugins/stdfx/fx_textwatermark.h"

namespace stdfx {

// Relative to the folder of stdfx.so.
inline constexpr char kTextModulePath[] = "../libpxbtextwatermark.so";
inline constexpr char kTextModuleEntry[] = "pxb_draw_text_watermark";

// RenderTextWatermark without its loading; kTextRendered, kTextTooLarge or kTextNoMemory.
using DrawTextEntry = int32_t (*)(const WatermarkFont* font, const std::string* text,
                                  ns_qorlib::qor_Image* image, uint64_t* background);

}  // namespace stdfx

extern "C" int32_t pxb_draw_text_watermark(const stdfx::WatermarkFont* font,
                                           const std::string* text, ns_qorlib::qor_Image* image,
                                           uint64_t* background);
