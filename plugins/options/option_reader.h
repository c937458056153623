// Reading the declared option keys of a section. Checked, a value outside its range is clamped or
// refused as its key declares, and a refusal gives a reason that names the key; the call then
// fails with kResultBadOption (or the function's own code for that key). As stored, every key
// reads as the file holds it: what an option editor shows and the format wizard carries on.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/inifile.h"
#include "plugins/options/option_keys.h"

namespace pxb::options {

// The result of a plugin function whose option key was refused; the reason names the key.
inline constexpr int32_t kResultBadOption = 22;

enum class ReadMode {
  kChecked,   // ranges and lists applied, as the functions read their options
  kAsStored,  // no range applied; text that is no number still reads as the default
};

class OptionReader {
 public:
  OptionReader(const pxb::IniDocument& document, std::string section,
               ReadMode mode = ReadMode::kChecked)
      : document_(document), section_(std::move(section)), mode_(mode) {}

  bool Refused() const { return !reason_.empty(); }
  // "Frame Width 1000000000 is outside 0..65535": the first refused key.
  const std::string& Reason() const { return reason_; }

  bool Read(const BoolKey& key) const { return document_.ReadBool(section_, key.name, key.def); }
  std::string Read(const TextKey& key) const {
    return document_.ReadString(section_, key.name, key.def);
  }
  template <size_t N>
  std::string Read(const WordKey<N>& key) const {
    return document_.ReadString(section_, key.name, key.def);
  }
  int32_t Read(const IntegerKey& key) const {
    return document_.ReadInteger(section_, key.name, key.def);
  }

  // The value as written, or the default's text when the key is missing: what an edit field
  // shows, so that text that is no number can be seen and corrected.
  std::string Text(const RangeKey& key) const {
    return document_.ReadString(section_, key.name, std::to_string(key.def));
  }

  int32_t Read(const RangeKey& key) {
    if (mode_ == ReadMode::kAsStored) return document_.ReadInteger(section_, key.name, key.def);
    return Integer(key.name, key.def, key.low, key.high, key.outside);
  }

  // Empty when the key is missing or holds no number, and when it is refused.
  std::optional<int32_t> Read(const OptionalRangeKey& key) {
    int64_t value = 0;
    std::string text;
    if (!Wide(key.name, &value, &text)) return std::nullopt;
    if (mode_ == ReadMode::kAsStored) {
      if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
      return static_cast<int32_t>(value);
    }
    if (value >= key.low && value <= key.high) return static_cast<int32_t>(value);
    if (key.outside == OutOfRange::kClamp) return value < key.low ? key.low : key.high;
    Refuse(key.name, text, std::to_string(key.low) + ".." + std::to_string(key.high));
    return std::nullopt;
  }

  double Read(const FloatKey& key) {
    if (mode_ == ReadMode::kAsStored) return document_.ReadFloat(section_, key.name, key.def);
    return Float(key.name, key.def, key.low, key.high, key.outside);
  }

  template <size_t N>
  int32_t Read(const ChoiceKey<N>& key) {
    if (mode_ == ReadMode::kAsStored) return document_.ReadInteger(section_, key.name, key.def);
    return Choice(key.name, key.def, key.allowed, key.allowedText);
  }

 private:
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

  int32_t Choice(const char* key, int32_t def, std::span<const int32_t> allowed,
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

  void Refuse(const std::string& key, const std::string& text, const std::string& range,
              const char* verb = "is outside") {
    if (reason_.empty()) reason_ = key + " " + text + " " + verb + " " + range;
  }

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
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r'))
      t.remove_suffix(1);
    return t;
  }

  const pxb::IniDocument& document_;
  std::string section_;
  ReadMode mode_;
  std::string reason_;
};

}  // namespace pxb::options
