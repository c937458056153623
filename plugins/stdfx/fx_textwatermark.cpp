// The text renderer module: Pango, Cairo and all they load (GLib, fontconfig, FreeType,
// HarfBuzz) come into the process only when a watermark text is drawn.
#include "plugins/stdfx/fx_textwatermark.h"
#include "plugins/stdfx/fx_textwatermark_module.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace stdfx {
namespace {

// ---- owners of the C handles

struct GObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct FontDescriptionRelease {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct AttributesRelease {
  void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
};
struct FontMetricsRelease {
  void operator()(PangoFontMetrics* m) const { pango_font_metrics_unref(m); }
};
struct FontOptionsRelease {
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoRelease {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GFreeRelease {
  void operator()(gchar* text) const { g_free(text); }
};

using Context = std::unique_ptr<PangoContext, GObjectRelease>;
using Layout = std::unique_ptr<PangoLayout, GObjectRelease>;
using Font = std::unique_ptr<PangoFont, GObjectRelease>;
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionRelease>;
using Attributes = std::unique_ptr<PangoAttrList, AttributesRelease>;
using FontMetrics = std::unique_ptr<PangoFontMetrics, FontMetricsRelease>;
using FontOptions = std::unique_ptr<cairo_font_options_t, FontOptionsRelease>;
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using Cairo = std::unique_ptr<cairo_t, CairoRelease>;
using GText = std::unique_ptr<gchar, GFreeRelease>;

// Largest side of a Cairo image surface.
constexpr int kMaxSurfaceSide = 32767;
// Font sizes beyond this many pixels cannot give a line that fits a surface.
constexpr double kMaxEmPixels = 16384;

// Language hints for the Windows character sets, so that fallback fonts suit the script.
const char* LanguageOf(int32_t charset) {
  switch (charset) {
    case 128:
      return "ja";  // SHIFTJIS
    case 129:
      return "ko";  // HANGUL
    case 130:
      return "ko";  // JOHAB
    case 134:
      return "zh-cn";  // GB2312
    case 136:
      return "zh-tw";  // CHINESEBIG5
    case 161:
      return "el";  // GREEK
    case 162:
      return "tr";  // TURKISH
    case 163:
      return "vi";  // VIETNAMESE
    case 177:
      return "he";  // HEBREW
    case 178:
      return "ar";  // ARABIC
    case 186:
      return "lt";  // BALTIC
    case 204:
      return "ru";  // RUSSIAN
    case 222:
      return "th";  // THAI
    case 238:
      return "pl";  // EASTEUROPE
    default:
      return nullptr;
  }
}

// Texts written by older Windows versions of the format files are ANSI, not UTF-8.
std::string AsUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  GText converted(g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "WINDOWS-1252",
                            nullptr, nullptr, nullptr));
  if (converted) return converted.get();
  GText repaired(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return repaired ? std::string(repaired.get()) : std::string();
}

FontDescription DescribeFont(const WatermarkFont& font) {
  FontDescription d(pango_font_description_new());
  std::string families = font.name.empty() ? std::string("Sans") : font.name;
  // The pitch only matters when the named font is missing: it steers the substitute.
  if (font.pitch == 1) families += ",Sans";
  if (font.pitch == 2) families += ",Monospace";
  pango_font_description_set_family(d.get(), families.c_str());
  pango_font_description_set_weight(d.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// The em size in pixels. A positive height is a cell height, which the font's own ascent and
// descent turn into an em size.
double EmPixels(const WatermarkFont& font, PangoContext* context, PangoFontDescription* d) {
  int32_t height = font.height == 0 ? WatermarkFont{}.height : font.height;
  if (height < 0) return -static_cast<double>(height);
  pango_font_description_set_absolute_size(d, height * double{PANGO_SCALE});
  Font loaded(pango_context_load_font(context, d));
  if (!loaded) return height;
  FontMetrics metrics(pango_font_get_metrics(loaded.get(), nullptr));
  if (!metrics) return height;
  double cell =
      pango_font_metrics_get_ascent(metrics.get()) + pango_font_metrics_get_descent(metrics.get());
  return cell > 0 ? height * (height * double{PANGO_SCALE} / cell) : height;
}

Attributes Decorations(const WatermarkFont& font) {
  Attributes attributes(pango_attr_list_new());
  if (font.underline) {
    pango_attr_list_insert(attributes.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  }
  if (font.strikeout) {
    pango_attr_list_insert(attributes.get(), pango_attr_strikethrough_new(TRUE));
  }
  return attributes;
}

}  // namespace

int32_t DrawText(const WatermarkFont& font, const std::string& text, ns_qorlib::qor_Image& image,
                 uint64_t* background) {
  const bool whiteText = font.color == 0xFFFFFF;
  const double shade = whiteText ? 0.0 : 1.0;
  *background = whiteText ? 0 : ns_qorlib::qor_MakePixel8(255, 255, 255);

  // Pango's default font map is per thread, so calls from several threads share no state.
  Context context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  FontOptions options(cairo_font_options_create());
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context.get(), options.get());
  if (const char* language = LanguageOf(font.charset)) {
    pango_context_set_language(context.get(), pango_language_from_string(language));
  }
  // Counter-clockwise on the page; Pango's rotation is in the same sense.
  const double degrees = font.orientation / 10.0;
  PangoMatrix rotation = PANGO_MATRIX_INIT;
  pango_matrix_rotate(&rotation, degrees);
  if (font.orientation % 3600 != 0) pango_context_set_matrix(context.get(), &rotation);

  FontDescription description = DescribeFont(font);
  double em = EmPixels(font, context.get(), description.get());
  if (!(em > 0 && em <= kMaxEmPixels)) return kTextTooLarge;
  pango_font_description_set_absolute_size(description.get(), em * PANGO_SCALE);

  Layout layout(pango_layout_new(context.get()));
  pango_layout_set_font_description(layout.get(), description.get());
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);  // line breaks draw as symbols
  Attributes attributes = Decorations(font);
  pango_layout_set_attributes(layout.get(), attributes.get());
  std::string line = AsUtf8(text);
  pango_layout_set_text(layout.get(), line.data(), static_cast<int>(line.size()));

  // The surface holds the line's advance box and any ink beyond it (italic overhangs), turned.
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
  int x0 = std::min(ink.x, logical.x), y0 = std::min(ink.y, logical.y);
  int x1 = std::max(ink.x + ink.width, logical.x + logical.width);
  int y1 = std::max(ink.y + ink.height, logical.y + logical.height);
  PangoRectangle box = {x0, y0, x1 - x0, y1 - y0};
  if (font.orientation % 3600 != 0) pango_matrix_transform_pixel_rectangle(&rotation, &box);
  if (box.width <= 0 || box.height <= 0) {
    return image.SetSize(0, 0) ? kTextRendered : kTextNoMemory;
  }
  if (box.width > kMaxSurfaceSide || box.height > kMaxSurfaceSide) return kTextTooLarge;
  if (uint64_t{static_cast<uint32_t>(box.width)} * static_cast<uint32_t>(box.height) >
      ns_qorlib::qor_Image::PixelLimit()) {
    return kTextTooLarge;
  }

  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, box.width, box.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return kTextNoMemory;
  Cairo cr(cairo_create(surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return kTextNoMemory;
  cairo_set_source_rgb(cr.get(), shade, shade, shade);
  cairo_paint(cr.get());
  cairo_set_source_rgb(cr.get(), (font.color & 0xFF) / 255.0, ((font.color >> 8) & 0xFF) / 255.0,
                       ((font.color >> 16) & 0xFF) / 255.0);
  if (font.orientation % 3600 != 0) {
    cairo_translate(cr.get(), -box.x, -box.y);
    cairo_rotate(cr.get(), -degrees * G_PI / 180.0);  // Cairo's y axis points down
    pango_cairo_update_layout(cr.get(), layout.get());
  } else {
    cairo_move_to(cr.get(), -box.x, -box.y);
  }
  pango_cairo_show_layout(cr.get(), layout.get());
  cairo_surface_flush(surface.get());

  if (!image.SetSize(static_cast<uint32_t>(box.height), static_cast<uint32_t>(box.width))) {
    return kTextNoMemory;
  }
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (uint32_t r = 0; r < image.Height(); ++r) {
    const auto* in = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(stride) * r);
    uint64_t* out = image.Row(r);
    for (uint32_t c = 0; c < image.Width(); ++c) {
      uint32_t p = in[c];  // 0x00RRGGBB in native order
      out[c] = ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(p >> 16),
                                         static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p));
    }
  }
  return kTextRendered;
}

}  // namespace stdfx

extern "C" __attribute__((visibility("default"))) int32_t pxb_draw_text_watermark(
    const stdfx::WatermarkFont* font, const std::string* text, ns_qorlib::qor_Image* image,
    uint64_t* background) {
  try {
    return stdfx::DrawText(*font, *text, *image, background);
  } catch (const std::bad_alloc&) {
    return stdfx::kTextNoMemory;
  }
}
