// Reading option keys with their ranges. A value outside its range is either clamped, where the
// user's intent is plain (a quality of 500 means the best), or refused with a reason that names
// the key, where any picture made from it would be wrong or absurdly large. Header-only, so that
// the codec plugins check their keys the same way.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/inifile.h"

namespace pxb::options {

enum class OutOfRange { kClamp, kRefuse };

class OptionReader {
 public:
  OptionReader(const pxb::IniDocument& document, std::string section)
      : document_(document), section_(std::move(section)) {}

  const pxb::IniDocument& Document() const { return document_; }
  bool Refused() const { return !reason_.empty(); }
  // "Frame Width 1000000000 is outside 0..65535": the first refused key.
  const std::string& Reason() const { return reason_; }

  // Text that is no number reads as def, as it always has. A decimal number beyond 32 bits is
  // out of range like any other, instead of falling back to def without a word.
  int32_t Integer(const char* key, int32_t def, int32_t low, int32_t high, OutOfRange mode) {
    int64_t value = def;
    std::string text;
    if (!Wide(key, &value, &text)) return def;
    if (value >= low && value <= high) return static_cast<int32_t>(value);
    if (mode == OutOfRange::kClamp) return value < low ? low : high;
    Refuse(key, text, std::to_string(low) + ".." + std::to_string(high));
    return def;
  }

  // NaN and the infinities are never a setting: they are refused whatever the mode.
  double Float(const char* key, double def, double low, double high, OutOfRange mode) {
    if (!document_.KeyExists(section_, key)) return def;
    double value = document_.ReadFloat(section_, key, def);
    std::string text = document_.ReadString(section_, key, "");
    if (!std::isfinite(value)) {
      Refuse(key, text, Span(low, high));
      return def;
    }
    if (value >= low && value <= high) return value;
    if (mode == OutOfRange::kClamp) return value < low ? low : high;
    Refuse(key, text, Span(low, high));
    return def;
  }

  // A value that must be one of a few numbers (an algorithm, a mode): anything else is refused.
  int32_t Choice(const char* key, int32_t def, std::initializer_list<int32_t> allowed,
                 const char* allowedText) {
    int64_t value = def;
    std::string text;
    if (!Wide(key, &value, &text)) return def;
    for (int32_t a : allowed) {
      if (value == a) return a;
    }
    Refuse(key, text, allowedText, "is not one of");
    return def;
  }

  // Records a refusal made by the caller's own check.
  void Refuse(const std::string& key, const std::string& text, const std::string& range,
              const char* verb = "is outside") {
    if (reason_.empty()) reason_ = key + " " + text + " " + verb + " " + range;
  }

 private:
  static std::string Span(double low, double high) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g..%g", low, high);
    return buffer;
  }

  // False when the key is missing or holds no number. *text is the value as written.
  bool Wide(const char* key, int64_t* value, std::string* text) const {
    if (!document_.KeyExists(section_, key)) return false;
    *text = document_.ReadString(section_, key, "");
    // Two different defaults tell a number from text that does not parse.
    int32_t a = document_.ReadInteger(section_, key, 0);
    int32_t b = document_.ReadInteger(section_, key, 1);
    if (a == b) {
      *value = a;
      return true;
    }
    std::string_view t = Trimmed(*text);
    bool negative = !t.empty() && t.front() == '-';
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
    if (t.empty()) return false;
    for (char c : t) {
      if (c < '0' || c > '9') return false;
    }
    // Beyond 32 bits: far enough out to fail every range check, without overflowing.
    *value = negative ? INT64_MIN / 2 : INT64_MAX / 2;
    *text = std::string(Trimmed(*text));
    return true;
  }

  static std::string_view Trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
    return t;
  }

  const pxb::IniDocument& document_;
  std::string section_;
  std::string reason_;
};

}  // namespace pxb::options
