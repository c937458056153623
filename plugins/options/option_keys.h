// The kinds of option key a plugin function reads: each key is declared once with its name, its
// default and what the function accepts, in the header of the function's option section
// (resize_options.h, jpeg_save_options.h, ...). The function reads the keys through OptionReader;
// the option editors, the format wizard, the benchmarks and the tests use the same declarations,
// so no other file spells a key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/inifile.h"

namespace pxb::options {

// What a function does with a number outside its range: clamp it where the user's intent is
// plain (a quality of 500 means the best), refuse it where any picture made from it would be
// wrong or absurdly large.
enum class OutOfRange { kClamp, kRefuse };

// A flag: any integer other than 0 is set.
struct BoolKey {
  const char* name;
  bool def;
};

// Text taken as written.
struct TextKey {
  const char* name;
  const char* def;
};

// A word out of a short list (any case); the function reads a word it does not know as def.
template <size_t N>
struct WordKey {
  const char* name;
  const char* def;
  std::array<const char*, N> words;

  // The position of `word` in the list, without regard to ASCII case; -1 when it is not there.
  constexpr int Find(std::string_view word) const {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < N; ++i) {
      std::string_view known = words[i];
      if (known.size() != word.size()) continue;
      size_t at = 0;
      while (at < word.size() && lower(word[at]) == lower(known[at])) ++at;
      if (at == word.size()) return static_cast<int>(i);
    }
    return -1;
  }
};

// An integer the function takes whatever its value.
struct IntegerKey {
  const char* name;
  int32_t def;
};

// An integer within low..high. Text that is no number reads as def.
struct RangeKey {
  const char* name;
  int32_t def;
  int32_t low;
  int32_t high;
  OutOfRange outside;
};

// An integer within low..high without a fixed default: when the key is missing (or holds no
// number) the function works the value out from the picture.
struct OptionalRangeKey {
  const char* name;
  int32_t low;
  int32_t high;
  OutOfRange outside;
};

// A real number within low..high; NaN and the infinities are refused whatever `outside` says.
struct FloatKey {
  const char* name;
  double def;
  double low;
  double high;
  OutOfRange outside;
};

// One of a few numbers (an algorithm, a mode); any other number is refused.
template <size_t N>
struct ChoiceKey {
  const char* name;
  int32_t def;
  std::array<int32_t, N> allowed;
  const char* allowedText;  // the list as a refusal names it: "0 (nearest), 1 (linear), 2 (cubic)"
};

// Writes keys into one section of a document with the INI service's formats: integers in
// decimal, flags as 1 or 0, real numbers as the shortest text that reads back the same.
class OptionWriter {
 public:
  OptionWriter(IniDocument* document, std::string section)
      : document_(document), section_(std::move(section)) {}

  // False when any write was refused (a value with a line break, a file grown too large).
  bool Written() const { return written_; }

  void Write(const BoolKey& key, bool value) {
    Note(document_->WriteBool(section_, key.name, value));
  }
  void Write(const TextKey& key, std::string_view value) {
    Note(document_->WriteString(section_, key.name, value));
  }
  template <size_t N>
  void Write(const WordKey<N>& key, std::string_view value) {
    Note(document_->WriteString(section_, key.name, value));
  }
  void Write(const IntegerKey& key, int32_t value) {
    Note(document_->WriteInteger(section_, key.name, value));
  }
  void Write(const RangeKey& key, int32_t value) {
    Note(document_->WriteInteger(section_, key.name, value));
  }
  // Nothing is written for a value left to the function.
  void Write(const OptionalRangeKey& key, std::optional<int32_t> value) {
    if (value) Note(document_->WriteInteger(section_, key.name, *value));
  }
  void Write(const FloatKey& key, double value) {
    Note(document_->WriteFloat(section_, key.name, value));
  }
  template <size_t N>
  void Write(const ChoiceKey<N>& key, int32_t value) {
    Note(document_->WriteInteger(section_, key.name, value));
  }

 private:
  void Note(bool written) { written_ = written_ && written; }

  IniDocument* document_;
  std::string section_;
  bool written_ = true;
};

}  // namespace pxb::options
