/*
 * Checks the string translator end to end: a language file is written into a FixtureDir, loaded
 * under a language number, selected, and its strings read back by number. Load returns the number
 * of strings including an empty string 0, or -1 when the file cannot be opened, or -2 when that
 * language number is already loaded. Text gives empty text for any number outside the selected
 * table, and also when no language is selected. Parameter tables cover the line rules, the cut at
 * 4095 bytes per line and the load order of languages. Plain tests cover the string and file size
 * caps, Clear, character sets, copying and comparing language references, and the file name of
 * each language.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <climits>
#include <random>
#include <string>
#include <string_view>

#include "fixture_dir.h"
#include "translation/qor_translator.h"

using namespace std::literals;
using ns_qorlib::qor_LanguageReference;
using ns_qorlib::qor_String;
using ns_qorlib::qor_StringTranslator;

namespace {

// Copies by length rather than up to the first NUL, so an empty qor_String compares equal to ""
// and any embedded byte still shows in a failure message.
std::string Str(const qor_String& text) { return std::string(text.CStr(), text.Length()); }

// Forwards Load's result unchanged; taking a std::string lets tests pass the paths that
// FixtureDir::Write returns.
int LoadFile(qor_StringTranslator& translator, const std::string& path, int language) {
  return translator.Load(path.c_str(), language);
}

// ---- line rules: each file is loaded as language 0 and its strings compared one by one

struct FormatCase {
  // Becomes the test name through the generator at INSTANTIATE, so it must be unique and use only
  // letters, digits and underscores.
  const char* name;
  // A string_view over an sv literal keeps its full length, so the NUL inside NulByteEndsTheLine
  // reaches the file; a plain char pointer would end at that byte.
  std::string_view file;
  // Expected strings 1 to count-1 in order; only the first count-1 entries are compared, so a case
  // with fewer strings leaves the rest unchecked.
  std::array<std::string_view, 3> strings;
  int count;  // Load's result: the strings above plus string 0
};

// Worked example: MissingClosingQuote has three quoted lines with the middle one never closed, so
// the table is 0, "one", "", "three" and Load returns 4; EmptyFile and OnlyComments hold string 0
// alone and return 1.
constexpr FormatCase kFormatCases[] = {
    // Skipped before the opening quote: blanks, tabs, form feeds and every byte >= 128.
    {"ByteOrderMarkBeforeTheFirstQuote", "\xEF\xBB\xBF\"First\"\r\n\"Second\"\r\n"sv,
     {"First", "Second"}, 3},
    {"BlanksAndHighBytesSkipped", " \t\f\x80\xFF\"Text\"\n"sv, {"Text"}, 2},
    {"OtherControlBytesAreNotSkipped", "\v\"vertical tab\"\n\r\"carriage return\"\n\"kept\"\n"sv,
     {"kept"}, 2},
    {"LinesWithoutOpeningQuoteTakeNoNumber",
     "# comment\n\nplain text\n\"one\"\nx \"not a string\"\n\"two\"\n"sv, {"one", "two"}, 3},
    // Escape pairs stay two characters and the scan resumes right after them.
    {"DoubledQuotePairsKept", "\"say \"\"hi\"\" twice\"\n"sv, {"say \"\"hi\"\" twice"}, 2},
    {"BackslashQuotePairKept", "\"a \\\" b\" rest\n"sv, {"a \\\" b"}, 2},
    {"QuoteAfterAPairCloses", "\"\"\"\"\n"sv, {"\"\""}, 2},  // open, pair "", close
    // A string without its closing quote is empty but keeps its number.
    {"MissingClosingQuote", "\"one\"\n\"unterminated\n\"three\"\n"sv, {"one", "", "three"}, 4},
    {"PairAtTheEndLeavesTheStringOpen", "\"open\"\"\n\"next\"\n"sv, {"", "next"}, 3},
    {"NulByteEndsTheLine", "\"ab\0cd\"\n\"next\"\n"sv, {"", "next"}, 3},
    {"TextAfterClosingQuoteIgnored", "\"one\" and \"two\"  # 1\n"sv, {"one"}, 2},
    {"EmptyTextKeepsItsNumber", "\"\"\n\"second\"\n"sv, {"", "second"}, 3},
    {"LastLineWithoutLineFeed", "\"first\"\n\"last\""sv, {"first", "last"}, 3},
    {"LoneCarriageReturnDoesNotEndALine", "\"a\"\r\"b\"\r\n\"c\"\n"sv, {"a", "c"}, 3},
    {"Utf8TextKeptAsBytes", "\"Größe ș العربية\"\n"sv, {"Größe ș العربية"}, 2},
    {"EmptyFile", ""sv, {}, 1},
    {"OnlyComments", "# nothing here\n\n"sv, {}, 1},
};

class LanguageFileFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(LanguageFileFormatTest, StringsFollowTheLineRules) {
  const FormatCase& c = GetParam();
  FixtureDir dir;
  qor_StringTranslator translator;
  // The assert stops the loop below, which trusts c.count, when Load found a different number of
  // strings.
  ASSERT_EQ(LoadFile(translator, dir.Write("language.txt", c.file), 0), c.count);
  // Text reads only the selected language, so nothing can be found before this call.
  translator.Select(0);
  // String 0 is empty whatever the file holds.
  EXPECT_EQ(Str(translator.Text(0)), "");
  for (int k = 1; k < c.count; ++k) {
    EXPECT_EQ(Str(translator.Text(k)), c.strings[k - 1]) << "string " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, LanguageFileFormatTest, testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the 4095-byte line: a longer line is cut and its rest read as the next line

struct CutCase {
  const char* name;
  uint32_t padding;  // bytes of 'x' in front of "tail" on the same physical line
  // True when some cut line begins with the opening quote, so tail takes number 1 and Load returns
  // 2; otherwise only string 0 exists and Text(1) is empty.
  bool tailIsString;
};

// Traced against the 4095-byte limit: padding 4095 fills the first line with x, so the next line
// starts at the quote and tail becomes string 1, and 8190 is two such lines. Lines of only x take
// no number because they lack an opening quote.
constexpr CutCase kCutCases[] = {
    {"NoPadding", 0, true},
    {"CutInsideTheQuotedText", 4094, false},  // the rest reads tail"
    {"CutRightBeforeTheQuote", 4095, true},
    {"CutOneByteLate", 4096, false},  // the rest reads x"tail"
    {"TwoFullLinesBefore", 8190, true},
};

class LineCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(LineCutTest, RestOfALongLineIsTheNextLine) {
  const CutCase& c = GetParam();
  FixtureDir dir;
  qor_StringTranslator translator;
  // There is one line feed, at the very end, so every break before it comes from the cut.
  std::string file = std::string(c.padding, 'x') + "\"tail\"\n";
  ASSERT_EQ(LoadFile(translator, dir.Write("language.txt", file), 0), c.tailIsString ? 2 : 1);
  translator.Select(0);
  // With a count of 1, number 1 lies outside the table and reads as empty.
  EXPECT_EQ(Str(translator.Text(1)), c.tailIsString ? "tail" : "");
}

INSTANTIATE_TEST_SUITE_P(Cuts, LineCutTest, testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineLimitTest, LongestTextThatFitsIsKeptAndOneMoreSplitsIntoTwoEmptyStrings) {
  FixtureDir dir;
  qor_StringTranslator translator;
  // Quote + 4093 bytes + quote fill the 4095-byte line exactly.
  std::string fits = "\"" + std::string(4093, 'a') + "\"\n\"next\"\n";
  // Three strings: string 0, the 4093 a's and next.
  ASSERT_EQ(LoadFile(translator, dir.Write("fits.txt", fits), 0), 3);
  // One byte more: the closing quote lands on the next line, which opens a string it never closes.
  std::string over = "\"" + std::string(4094, 'a') + "\"\n\"next\"\n";
  // Loaded as language 1 so that both files live in one translator; loading it as language 0 again
  // would return -2. Here the first 4095 bytes are the quote and 4094 a's with no closing quote,
  // so string 1 is empty.
  ASSERT_EQ(LoadFile(translator, dir.Write("over.txt", over), 1), 4);

  // Select switches which table Text reads from.
  translator.Select(0);
  EXPECT_EQ(Str(translator.Text(1)), std::string(4093, 'a'));
  EXPECT_EQ(Str(translator.Text(2)), "next");
  translator.Select(1);
  EXPECT_EQ(Str(translator.Text(1)), "");
  EXPECT_EQ(Str(translator.Text(2)), "");
  EXPECT_EQ(Str(translator.Text(3)), "next");
}

// ---- garbage and size caps

TEST(LanguageFileLimitsTest, StringsBeyondTheLimitAreNotRead) {
  FixtureDir dir;
  std::string file;
  // The file holds ten more strings than the cap, so there are strings past it.
  for (uint32_t i = 0; i < ns_qorlib::qor_LanguageStringLimit + 10; ++i) file += "\"s\"\n";
  qor_StringTranslator translator;
  // The cap counts strings read from the file, and string 0 comes on top of it.
  ASSERT_EQ(LoadFile(translator, dir.Write("many.txt", file), 0),
            static_cast<int>(ns_qorlib::qor_LanguageStringLimit) + 1);
  translator.Select(0);
  EXPECT_EQ(Str(translator.Text(ns_qorlib::qor_LanguageStringLimit)), "s");
  // The first line past the cap takes no number.
  EXPECT_EQ(Str(translator.Text(ns_qorlib::qor_LanguageStringLimit + 1)), "");
}

TEST(LanguageFileLimitsTest, BytesBeyondTheFileLimitAreNotRead) {
  const std::string head = "\"before\"\n";
  const std::string edge = "\"edge\"\n";  // ends exactly at the limit
  std::string file = head;
  // head is 9 bytes and edge is 7, so this filler of line feeds makes the file end exactly at
  // qor_LanguageFileLimit bytes, and "after" lies wholly beyond that.
  file.append(ns_qorlib::qor_LanguageFileLimit - head.size() - edge.size(), '\n');
  file += edge;
  file += "\"after\"\n";
  FixtureDir dir;
  qor_StringTranslator translator;
  // Blank lines take no number, so only string 0, before and edge count.
  ASSERT_EQ(LoadFile(translator, dir.Write("huge.txt", file), 0), 3);
  translator.Select(0);
  EXPECT_EQ(Str(translator.Text(1)), "before");
  EXPECT_EQ(Str(translator.Text(2)), "edge");
}

TEST(LanguageFileLimitsTest, RandomBytesLoadWithinTheLimits) {
  // A fixed seed feeds the same bytes on every run, so a failure repeats.
  std::mt19937 random(20111101);
  std::string file(1 << 20, '\0');
  // Keeps the low eight bits of each 32-bit draw.
  for (char& byte : file) byte = static_cast<char>(random() & 0xFF);
  FixtureDir dir;
  qor_StringTranslator translator;
  int count = LoadFile(translator, dir.Write("garbage.txt", file), 0);
  // Whatever the bytes, Load returns at least string 0 and at most the string cap plus one.
  ASSERT_GE(count, 1);
  ASSERT_LE(count, static_cast<int>(ns_qorlib::qor_LanguageStringLimit) + 1);
  translator.Select(0);
  for (int k = 0; k < count; ++k) {
    // Every string must stay shorter than the line cap, whatever bytes surround it.
    EXPECT_LT(translator.Text(k).Length(), ns_qorlib::qor_LanguageLineLimit) << "string " << k;
  }
}

// ---- Load results

TEST(TranslatorLoadTest, ThreeStringFileReportsFourStrings) {
  FixtureDir dir;
  qor_StringTranslator translator;
  // The result counts strings, not languages, even though language 2 is the first one loaded.
  EXPECT_EQ(LoadFile(translator, dir.Write("three.txt", "\"a\"\n\"b\"\n\"c\"\n"), 2), 4);
  // LanguageCount counts the loaded languages, not the highest language number.
  EXPECT_EQ(translator.LanguageCount(), 1u);
}

TEST(TranslatorLoadTest, UnopenableFilesReturnMinusOneWithoutAddingALanguage) {
  FixtureDir dir;
  std::string fifo = dir.path() + "/fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // opening it for reading must not wait for a writer
  // A missing file, a directory, the FIFO and an empty path must each give -1.
  const std::string paths[] = {dir.path() + "/missing.txt", dir.path(), fifo, ""};
  qor_StringTranslator translator;
  for (const std::string& path : paths) {
    EXPECT_EQ(LoadFile(translator, path.c_str(), 0), -1) << path;
  }
  // The cast picks the const char* overload of Load directly, because a null pointer cannot go
  // through the std::string helper.
  EXPECT_EQ(translator.Load(static_cast<const char*>(nullptr), 0), -1);
  // A failed Load adds no language.
  EXPECT_EQ(translator.LanguageCount(), 0u);
}

TEST(TranslatorLoadTest, SecondLoadOfALanguageReturnsMinusTwoAndKeepsTheFirst) {
  FixtureDir dir;
  qor_StringTranslator translator;
  ASSERT_EQ(LoadFile(translator, dir.Write("first.txt", "\"first\"\n"), 1), 2);
  // Refused with -2 even though the second file holds different strings.
  EXPECT_EQ(LoadFile(translator, dir.Write("second.txt", "\"second\"\n\"more\"\n"), 1), -2);
  // The file is opened before the duplicate check, so a missing file still says -1.
  EXPECT_EQ(LoadFile(translator, dir.path() + "/missing.txt", 1), -1);
  translator.Select(1);
  EXPECT_EQ(Str(translator.Text(1)), "first");
  // Two strings, string 0 and "first", both from the first file; the second file's "more" never
  // arrived.
  EXPECT_EQ(translator.Current()->Count(), 2u);
  EXPECT_EQ(translator.LanguageCount(), 1u);
}

TEST(TranslatorLoadTest, ClearRemovesEverythingAndLanguagesLoadAgain) {
  FixtureDir dir;
  std::string path = dir.Write("language.txt", "\"text\"\n");
  qor_StringTranslator translator;
  ASSERT_EQ(LoadFile(translator, path, 3), 2);
  translator.Select(3);
  // Clear drops the selection as well as the loaded tables.
  translator.Clear();
  EXPECT_EQ(translator.Current(), nullptr);
  EXPECT_EQ(translator.CurrentNumber(), 0);
  EXPECT_EQ(Str(translator.Text(1)), "");
  EXPECT_EQ(translator.LanguageCount(), 0u);
  // Loading language 3 again gives 2, not -2, so Clear also forgot the language number.
  EXPECT_EQ(LoadFile(translator, path, 3), 2);
}

// Whatever the order of loading, every language is found again by its number, which the sorted
// search relies on.
struct OrderCase {
  const char* name;
  // A permutation of 0 to 3 that gives the load order.
  std::array<int, 4> order;
};

constexpr OrderCase kOrderCases[] = {
    {"Ascending", {0, 1, 2, 3}},
    {"Descending", {3, 2, 1, 0}},
    {"Mixed", {2, 0, 3, 1}},
};

class TranslatorOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(TranslatorOrderTest, EveryLanguageIsFoundByItsNumber) {
  FixtureDir dir;
  qor_StringTranslator translator;
  std::string paths[4];
  for (int language : GetParam().order) {
    std::string text = "\"language " + std::to_string(language) + "\"\n";
    // Stored by language number so that the second loop reloads each language's own file.
    paths[language] = dir.Write("language" + std::to_string(language) + ".txt", text);
    ASSERT_EQ(LoadFile(translator, paths[language], language), 2);
  }
  for (int language = 0; language < 4; ++language) {
    // -2 shows that the duplicate check found the language whatever the load order was.
    EXPECT_EQ(LoadFile(translator, paths[language], language), -2) << language;
    translator.Select(language);
    EXPECT_EQ(translator.CurrentNumber(), language);
    EXPECT_EQ(Str(translator.Text(1)), "language " + std::to_string(language));
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, TranslatorOrderTest, testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Select, current number, Text

TEST(TranslatorSelectTest, NothingSelectedGivesNumberZeroEmptyTextsAndTheDefaultCharset) {
  qor_StringTranslator translator;
  EXPECT_EQ(translator.Current(), nullptr);
  EXPECT_EQ(translator.CurrentNumber(), 0);
  EXPECT_EQ(Str(translator.Text(1)), "");
  // Without a selection, the default character set is reported.
  EXPECT_EQ(translator.CurrentCharacterSet(), ns_qorlib::qor_DefaultCharset);
}

TEST(TranslatorSelectTest, SelectingALanguageThatIsNotLoadedLeavesNoneSelected) {
  FixtureDir dir;
  qor_StringTranslator translator;
  ASSERT_EQ(LoadFile(translator, dir.Write("language.txt", "\"text\"\n"), 3), 2);
  translator.Select(3);
  ASSERT_EQ(Str(translator.Text(1)), "text");
  // Language 2 is not loaded, and the earlier selection of 3 is dropped rather than kept.
  translator.Select(2);
  EXPECT_EQ(translator.Current(), nullptr);
  EXPECT_EQ(translator.CurrentNumber(), 0);
  EXPECT_EQ(Str(translator.Text(1)), "");
}

TEST(TranslatorSelectTest, NumbersOutsideTheTableGiveEmptyTexts) {
  FixtureDir dir;
  qor_StringTranslator translator;
  ASSERT_EQ(LoadFile(translator, dir.Write("language.txt", "\"one\"\n\"two\"\n"), 0), 3);
  translator.Select(0);
  // The table holds 0 to 2; 0 is in range but empty, and the other numbers lie outside it,
  // including both int32 extremes.
  for (int32_t number : {0, -1, 3, 4, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(Str(translator.Text(number)), "") << number;
  }
  EXPECT_EQ(Str(translator.Text(2)), "two");
}

struct CharsetCase {
  int language;
  uint8_t characterSet;
};

// Language 3 gets 178 and every other number gets 1, including 7 and -3, which have no file name.
constexpr CharsetCase kCharsetCases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 178}, {7, 1}, {-3, 1}};

class CharacterSetTest : public testing::TestWithParam<CharsetCase> {};

TEST_P(CharacterSetTest, OnlyArabicUsesTheArabicCharacterSet) {
  FixtureDir dir;
  qor_StringTranslator translator;
  // Load accepts any int as the language number, negative ones included.
  ASSERT_EQ(LoadFile(translator, dir.Write("language.txt", "\"x\"\n"), GetParam().language), 2);
  translator.Select(GetParam().language);
  EXPECT_EQ(translator.CurrentNumber(), GetParam().language);
  EXPECT_EQ(translator.CurrentCharacterSet(), GetParam().characterSet);
  // A reference built directly, with no file, gives the same character set.
  EXPECT_EQ(qor_LanguageReference(GetParam().language).CharacterSet(), GetParam().characterSet);
}

INSTANTIATE_TEST_SUITE_P(Languages, CharacterSetTest, testing::ValuesIn(kCharsetCases));

// ---- the language reference

TEST(LanguageReferenceTest, StartsWithAnEmptyStringZero) {
  qor_LanguageReference language(2);
  // A new reference holds only the empty string 0.
  EXPECT_EQ(language.Count(), 1u);
  EXPECT_EQ(Str(language.Text(0)), "");
  EXPECT_TRUE(language.Name().IsEmpty());
  EXPECT_STREQ(language.ClassName(), "qor_LanguageReference");
}

TEST(LanguageReferenceTest, CopiesAndClonesOwnEveryString) {
  qor_LanguageReference original(3);
  original.AddString("one");
  original.AddString("two");
  // Clone returns a new heap object, which the test deletes at the end.
  qor_LanguageReference* clone = original.Clone();
  // Starts as language 0 and takes language 3 from the assignment.
  qor_LanguageReference assigned(0);
  assigned = original;
  // Added after both copies were made; each copy still has three strings, so neither shares the
  // original's list of strings.
  original.AddString("three");

  for (const qor_LanguageReference* copy : {static_cast<const qor_LanguageReference*>(clone),
                                            static_cast<const qor_LanguageReference*>(&assigned)}) {
    EXPECT_EQ(copy->Language(), 3);
    EXPECT_EQ(copy->CharacterSet(), ns_qorlib::qor_ArabicCharset);
    ASSERT_EQ(copy->Count(), 3u);
    EXPECT_EQ(Str(copy->Text(1)), "one");
    EXPECT_EQ(Str(copy->Text(2)), "two");
  }
  delete clone;
}

struct CompareCase {
  int left;
  int right;
  int sign;
};

// INT_MIN against INT_MAX is a pair whose difference would not fit in an int.
constexpr CompareCase kCompareCases[] = {
    {0, 3, -1}, {3, 0, 1}, {2, 2, 0}, {INT_MIN, INT_MAX, -1}, {INT_MAX, INT_MIN, 1}, {-1, 0, -1},
};

class LanguageCompareTest : public testing::TestWithParam<CompareCase> {};

TEST_P(LanguageCompareTest, OrdersByLanguageNumber) {
  const CompareCase& c = GetParam();
  qor_LanguageReference left(c.left), right(c.right);
  int result = left.Compare(right);
  // Only the sign of Compare is checked, so the result is folded to -1, 0 or 1.
  EXPECT_EQ((result > 0) - (result < 0), c.sign);
  // The < and == operators must agree with Compare's sign.
  EXPECT_EQ(left < right, c.sign < 0);
  EXPECT_EQ(left == right, c.sign == 0);
}

INSTANTIATE_TEST_SUITE_P(Pairs, LanguageCompareTest, testing::ValuesIn(kCompareCases));

// ---- file names

TEST(LanguageFileNameTest, FourLanguagesHaveFiles) {
  EXPECT_STREQ(ns_qorlib::LanguageFileName(0), "language_english.txt");
  EXPECT_STREQ(ns_qorlib::LanguageFileName(1), "language_romana.txt");
  EXPECT_STREQ(ns_qorlib::LanguageFileName(2), "language_deutsch.txt");
  EXPECT_STREQ(ns_qorlib::LanguageFileName(3), "language_arabic.txt");
  // Numbers outside 0 to 3 have no file and give a null pointer.
  EXPECT_EQ(ns_qorlib::LanguageFileName(-1), nullptr);
  EXPECT_EQ(ns_qorlib::LanguageFileName(4), nullptr);
}

}  // namespace
