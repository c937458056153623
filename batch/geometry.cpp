/*
 * Parses the text values of the inline options into fixed structures: whole numbers in a range,
 * resize geometries, crop rectangles, aspect ratios, colours and frames. Each public parser walks
 * a string_view with small helpers that consume what they recognise, insists that nothing is left
 * over, and checks ranges on 64-bit values before narrowing them to int32_t. A parser writes *out
 * only when it returns "", so on failure the caller's value is untouched.
 */
#include "batch/geometry.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "plugins/options/frame_options.h"

namespace pxb::batch {
namespace {

// Writes bounds the way messages show them, so Range(1, 100) gives "1..100".
std::string Range(int32_t low, int32_t high) {
  return std::to_string(low) + ".." + std::to_string(high);
}

// A run of digits at the front of *text, taken off it; false when there is none or it is too
// long for any size (the caller checks the range).
bool TakeDigits(std::string_view* text, int64_t* value) {
  size_t n = 0;
  while (n < text->size() && (*text)[n] >= '0' && (*text)[n] <= '9') ++n;
  // Twelve digits at most keeps the value far inside int64_t, so the later range checks see the
  // true number; a 13-digit run is refused as if it were no number at all.
  if (n == 0 || n > 12) return false;
  std::from_chars(text->data(), text->data() + n, *value);
  text->remove_prefix(n);
  return true;
}

// Accepts one optional sign before the digits: "-12" gives -12, "+7" gives 7. The sign is taken
// off *text even when no digits follow, as in "-x"; every caller then fails the whole parse.
bool TakeSigned(std::string_view* text, int64_t* value) {
  bool negative = !text->empty() && text->front() == '-';
  if (!text->empty() && (text->front() == '-' || text->front() == '+')) text->remove_prefix(1);
  if (!TakeDigits(text, value)) return false;
  if (negative) *value = -*value;
  return true;
}

bool Take(std::string_view* text, char c) {
  if (text->empty() || (*text)[0] != c) return false;
  text->remove_prefix(1);
  return true;
}

int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct NamedColor {
  const char* name;
  uint8_t red, green, blue;
};

// Names are lowercase because SameWord lowercases only its first argument; gray and grey give the
// same colour, and an unknown colour's message lists the names in this order.
constexpr std::array<NamedColor, 11> kColors = {{
    {"black", 0, 0, 0},
    {"white", 255, 255, 255},
    {"gray", 128, 128, 128},
    {"grey", 128, 128, 128},
    {"red", 255, 0, 0},
    {"green", 0, 128, 0},
    {"blue", 0, 0, 255},
    {"yellow", 255, 255, 0},
    {"cyan", 0, 255, 255},
    {"magenta", 255, 0, 255},
    {"orange", 255, 165, 0},
}};

// Folds ASCII capitals in a only, so b must be lowercase: "RED" matches "red", but "red" does not
// match "Red".
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

// The whole text must be the number: "", "12 " and "1.5" are no whole number, and 150 with bounds
// 1..100 is "outside 1..100".
std::string ParseNumber(std::string_view text, int32_t low, int32_t high, int32_t* out) {
  std::string_view rest = text;
  int64_t value = 0;
  if (!TakeSigned(&rest, &value) || !rest.empty()) return "is no whole number";
  if (value < low || value > high) return "is outside " + Range(low, high);
  *out = static_cast<int32_t>(value);
  return "";
}

std::string ParseResize(std::string_view text, ResizeGeometry* out) {
  static const char kForms[] =
      "is no size; use WIDTHx, xHEIGHT, WIDTHxHEIGHT (fits inside), WIDTHxHEIGHT! (exactly) or "
      "PERCENT%";
  ResizeGeometry g;
  std::string_view rest = text;
  // Suffixes come off in the order >, !, %, so "800x600!>" parses while "800x600>!" and "50!%" are
  // left with a stray character and refused.
  if (!rest.empty() && rest.back() == '>') {
    g.shrinkOnly = true;
    rest.remove_suffix(1);
  }
  bool exact = false;
  if (!rest.empty() && rest.back() == '!') {
    exact = true;
    rest.remove_suffix(1);
  }
  if (!rest.empty() && rest.back() == '%') {
    g.percentage = true;
    rest.remove_suffix(1);
  }
  int64_t width = 0;
  int64_t height = 0;
  bool hasWidth = TakeDigits(&rest, &width);
  bool hasHeight = false;
  // "800x" has no digits after the x, so hasHeight stays false and only the width is set; "x600"
  // likewise sets only the height.
  if (Take(&rest, 'x') || Take(&rest, 'X')) {
    hasHeight = TakeDigits(&rest, &height);
  } else if (g.percentage && hasWidth) {
    height = width;  // "50%" scales both sides
    hasHeight = true;
  }
  // Leftovers or no side at all, as in "x" or "abc", match none of the accepted forms.
  if (!rest.empty() || (!hasWidth && !hasHeight)) return kForms;
  const int32_t high = g.percentage ? kMaxPercent : kMaxPixels;
  // Only given sides are checked, so a missing side stays 0 in the result; with % the limit is
  // kMaxPercent instead of kMaxPixels.
  if ((hasWidth && (width < 1 || width > high)) || (hasHeight && (height < 1 || height > high))) {
    return std::string("has a side outside 1..") + std::to_string(high) +
           (g.percentage ? " percent" : " pixels");
  }
  g.width = static_cast<int32_t>(width);
  g.height = static_cast<int32_t>(height);
  // Both sides in pixels keep the picture's shape unless "!" asks for exactly that size.
  g.fitInside = hasWidth && hasHeight && !g.percentage && !exact;
  *out = g;
  return "";
}

// The size is required and the offsets are optional as a pair, each with its own sign: "100x50"
// starts at 0,0, "100x50+10-5" gives left 10 and top -5, and "100x50+10" is refused.
std::string ParseCrop(std::string_view text, CropRectangle* out) {
  static const char kForm[] = "is no rectangle; use WIDTHxHEIGHT+LEFT+TOP";
  std::string_view rest = text;
  int64_t width = 0, height = 0, left = 0, top = 0;
  if (!TakeDigits(&rest, &width) || !(Take(&rest, 'x') || Take(&rest, 'X')) ||
      !TakeDigits(&rest, &height)) {
    return kForm;
  }
  if (!rest.empty()) {
    if (rest.front() != '+' && rest.front() != '-') return kForm;
    if (!TakeSigned(&rest, &left)) return kForm;
    if (rest.empty() || (rest.front() != '+' && rest.front() != '-')) return kForm;
    if (!TakeSigned(&rest, &top) || !rest.empty()) return kForm;
  }
  if (width < 1 || height < 1 || width > kMaxPixels || height > kMaxPixels) {
    return "has a side outside 1.." + std::to_string(kMaxPixels) + " pixels";
  }
  if (left < -kMaxPixels || left > kMaxPixels || top < -kMaxPixels || top > kMaxPixels) {
    return "has a corner outside -" + std::to_string(kMaxPixels) + ".." +
           std::to_string(kMaxPixels);
  }
  *out = {static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(left),
          static_cast<int32_t>(top)};
  return "";
}

std::string ParseAspect(std::string_view text, AspectRatio* out) {
  std::string_view rest = text;
  int64_t width = 0, height = 0;
  if (!TakeDigits(&rest, &width) || !Take(&rest, ':') || !TakeDigits(&rest, &height) ||
      !rest.empty()) {
    return "is no ratio; use WIDTH:HEIGHT, as 16:9";
  }
  // A zero term such as 16:0 is refused along with terms above 65535.
  if (width < 1 || height < 1 || width > 65535 || height > 65535) {
    return "has a term outside 1..65535";
  }
  *out = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
  return "";
}

std::string ParseColor(std::string_view text, FrameColor* out) {
  if (!text.empty() && text.front() == '#') {
    std::string_view hex = text.substr(1);
    if (hex.size() != 3 && hex.size() != 6) return "is no colour; use #RGB or #RRGGBB";
    int32_t channels[3];
    for (int c = 0; c < 3; ++c) {
      int32_t value = 0;
      // Each short digit fills a whole byte: #f80 gives 15 x 17 = 255, 8 x 17 = 136 and 0.
      if (hex.size() == 3) {
        int32_t d = HexDigit(hex[c]);
        if (d < 0) return "is no colour; use #RGB or #RRGGBB";
        value = d * 17;
      } else {
        int32_t hi = HexDigit(hex[2 * c]);
        int32_t lo = HexDigit(hex[2 * c + 1]);
        if (hi < 0 || lo < 0) return "is no colour; use #RGB or #RRGGBB";
        value = hi * 16 + lo;
      }
      channels[c] = value * 257;  // 8 bits spread over 16: 0xFF becomes 0xFFFF
    }
    *out = {channels[0], channels[1], channels[2]};
    return "";
  }
  for (const NamedColor& color : kColors) {
    if (SameWord(text, color.name)) {
      *out = {color.red * 257, color.green * 257, color.blue * 257};
      return "";
    }
  }
  std::string names;
  for (const NamedColor& color : kColors) names += std::string(names.empty() ? "" : ", ") + color.name;
  return "is no colour; use #RRGGBB or one of " + names;
}

// Splits at the first colon, so the colour part holds none; a failure of either part is wrapped
// with its name, so "x:white" gives "has a width that is no whole number".
std::string ParseFrame(std::string_view text, FrameSpec* out) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return "is no frame; use WIDTH:COLOR, as 10:white";
  FrameSpec frame;
  std::string why = ParseNumber(text.substr(0, colon), 1, pxb::options::FrameOptions::kMaxBand, &frame.width);
  if (!why.empty()) return "has a width that " + why;
  why = ParseColor(text.substr(colon + 1), &frame.color);
  if (!why.empty()) return "has a colour that " + why;
  *out = frame;
  return "";
}

}  // namespace pxb::batch
