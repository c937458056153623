// The four shipped language files, loaded from the application tree as the program loads them,
// checked against the one list of string numbers in translation/string_numbers.md.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "translation/qor_translator.h"

using ns_qorlib::qor_String;
using ns_qorlib::qor_StringTranslator;

namespace {

// Copies exactly Length bytes from CStr, so the comparison does not stop at an embedded null byte.
std::string Str(const qor_String& text) { return std::string(text.CStr(), text.Length()); }

// An unset variable gives an empty string, which each caller takes as the cue to fall back to its
// compiled-in directory.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// One row of translation/string_numbers.md. english stays empty when the row has no backquoted
// text, as on spare rows.
struct TableRow {
  int number;
  bool used;  // false for spare numbers
  std::string english;
};

// Rows "| number | used by | `English text` |"; a spare row reads "| number | spare | |".
std::vector<TableRow> ReadStringTable() {
  // The environment variable, when set, overrides the directory fixed at build time.
  std::string source = Environment("PXB_SOURCE_DIR");
  if (source.empty()) source = PXB_TRANSLATION_SOURCE_DIR;
  std::ifstream in(source + "/translation/string_numbers.md");
  std::vector<TableRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Only rows with a digit at index 2 are read, so header and separator rows drop out. For "| 12
    // | menu | `Open` |", numberEnd is 5, stoi(" 12 ") gives 12, usedEnd is 12, and the text is
    // "Open".
    if (line.size() < 3 || line[0] != '|' || line[2] < '0' || line[2] > '9') continue;
    size_t numberEnd = line.find('|', 1);
    size_t usedEnd = line.find('|', numberEnd + 1);
    if (numberEnd == std::string::npos || usedEnd == std::string::npos) continue;
    TableRow row{std::stoi(line.substr(1, numberEnd - 1)), true, ""};
    // The used column must read exactly " spare ", with one blank on each side, for the row to
    // count as spare.
    row.used = line.substr(numberEnd + 1, usedEnd - numberEnd - 1) != " spare ";
    size_t open = line.find('`', usedEnd);
    // The last backquote closes the text, so a backquote inside the English text is kept.
    size_t close = line.rfind('`');
    if (open != std::string::npos && close > open) row.english = line.substr(open + 1, close - open - 1);
    rows.push_back(row);
  }
  return rows;
}

// The lead byte fixes the number of continuation bytes (0 to 3). C0, C1, F5 and above, and stray
// continuation bytes are refused as leads.
bool IsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    size_t extra;
    if (lead < 0x80) {
      extra = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails. A lone "\xC3" has i 0 and extra 1, and 1 >=
    // 1.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

class LanguageFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    rows_ = ReadStringTable();
    ASSERT_FALSE(rows_.empty()) << "translation/string_numbers.md not found";
    std::string directory = Environment("PXB_APP_DIR");
    if (directory.empty()) directory = PXB_TRANSLATION_APP_DIR;
    // results_ gets one value per language. AllFourLoadWithALineForEveryNumber expects each value
    // to be the table's row count plus one.
    ns_qorlib::LoadLanguageFiles(translator_, directory.c_str(), results_);
  }

  std::string Text(int language, int number) {
    // The selection is changed on every call, so the text always comes from the language asked
    // for, whatever was read before.
    translator_.Select(language);
    return Str(translator_.Text(number));
  }

  std::vector<TableRow> rows_;
  qor_StringTranslator translator_;
  int results_[ns_qorlib::qor_LanguageCount] = {};
};

TEST_F(LanguageFilesTest, AllFourLoadWithALineForEveryNumber) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    // The numbers must run 1, 2, 3 with no gaps. ASSERT stops at the first mismatch, because the
    // row count below stands for the highest number.
    ASSERT_EQ(rows_[i].number, static_cast<int>(i) + 1) << "the table skips or repeats a number";
  }
  for (int language = 0; language < ns_qorlib::qor_LanguageCount; ++language) {
    EXPECT_EQ(results_[language], static_cast<int>(rows_.size()) + 1)
        << ns_qorlib::LanguageFileName(language);
  }
}

TEST_F(LanguageFilesTest, EnglishFileMatchesTheTable) {
  for (const TableRow& row : rows_) {
    EXPECT_EQ(Text(ns_qorlib::qor_LanguageEnglish, row.number), row.english) << "string " << row.number;
  }
}

TEST_F(LanguageFilesTest, EveryUsedNumberHasATextThatJoinsLikeTheEnglishOne) {
  for (int language = 0; language < ns_qorlib::qor_LanguageCount; ++language) {
    for (const TableRow& row : rows_) {
      // Spare numbers need no text in any language.
      if (!row.used) continue;
      std::string text = Text(language, row.number);
      SCOPED_TRACE(std::string(ns_qorlib::LanguageFileName(language)) + ", string " +
                   std::to_string(row.number) + ": " + text);
      ASSERT_FALSE(text.empty());
      // Blanks at either end separate the text from the number or path joined to it.
      EXPECT_EQ(text.front() == ' ', row.english.front() == ' ');
      EXPECT_EQ(text.back() == ' ', row.english.back() == ' ');
      // Quote pairs would reach the screen as two quote characters.
      EXPECT_EQ(text.find('"'), std::string::npos);
      EXPECT_TRUE(IsUtf8(text));
    }
  }
}

// Texts that read the same in every language, spread over the file: a line lost or added in one
// translation shifts them.
constexpr int kSameInEveryLanguage[] = {106, 107, 242, 246, 247, 318, 397, 406, 412, 432};

TEST_F(LanguageFilesTest, NumberingLinesUpInEveryLanguage) {
  for (int number : kSameInEveryLanguage) {
    std::string english = Text(ns_qorlib::qor_LanguageEnglish, number);
    ASSERT_FALSE(english.empty()) << number;
    // The first language is skipped, and every other language is compared with the English text.
    for (int language = 1; language < ns_qorlib::qor_LanguageCount; ++language) {
      EXPECT_EQ(Text(language, number), english)
          << ns_qorlib::LanguageFileName(language) << ", string " << number;
    }
  }
}

}  // namespace
