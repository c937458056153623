/*
 * Tests IniDocument, which parses INI text with Windows-style lookup rules and edits it in place
 * while keeping untouched bytes, and IniFile, which binds the same operations to a path on disk.
 * Most suites are parameterized: a table of cases runs through one test body, and a PrintTo
 * overload names each case in failure output. The sections cover lookups, line-end styles, number
 * parsing and formatting, edits compared byte for byte, refused writes, round trips, random and
 * NUL-laden input, and files in a ScopedTempDir. The last two tests replace a file while readers
 * run, and let two writers that spell the path differently share one file.
 */
#include "platform/inifile.h"

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "temp_dir.h"

namespace pxb {
namespace {

using ::pxb::testing::ListDirectory;
using ::pxb::testing::ReadBytes;
using ::pxb::testing::ScopedTempDir;
using ::pxb::testing::WriteBytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using std::string_view_literals::operator""sv;

// ---------------------------------------------------------------------------------------------
// Looking up values

constexpr std::string_view kLookupText =
    "; leading comment\r\n"
    "orphan=before any section\r\n"
    "[General]\r\n"
    "Name=Pixbrook\r\n"
    "  Spaced Key  =   spaced value   \r\n"
    "\tTabbed\t=\tvalue\t\r\n"
    "Quoted=\"  keep inner blanks  \"\r\n"
    "HalfQuote=\"open\r\n"
    "OneQuote=\"\r\n"
    "EmptyQuotes=\"\"\r\n"
    "Empty=\r\n"
    "Equals=a=b=c\r\n"
    "; Commented=yes\r\n"
    "#Hashed=yes\r\n"
    "no equals sign here\r\n"
    "name=second occurrence\r\n"
    "[ Padded Section ]\r\n"
    "k=padded\r\n"
    "[general]\r\n"
    "Name=second section\r\n"
    "OnlyInSecond=x\r\n"
    "[Other] trailing text\r\n"
    "k=other\r\n"
    "[Unclosed\r\n"
    "inside=still other\r\n";

// One row of the lookup table: the section and key as passed to the reads, and the value they must
// yield.
struct LookupCase {
  const char* section;
  const char* key;
  std::optional<std::string> expected;  // nullopt: the key reads as missing.
};

// gtest finds this overload by argument-dependent lookup and prints it instead of the raw struct
// bytes when a case fails.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << "[" << c.section << "] " << c.key; }

class IniLookupTest : public ::testing::TestWithParam<LookupCase> {};

// ReadString and KeyExists must agree on every row. The "<default>" sentinel tells a missing key
// from an empty one, so "Empty=" must read as "" and still exist.
TEST_P(IniLookupTest, FindsValueByWindowsRules) {
  const LookupCase& c = GetParam();
  IniDocument doc = IniDocument::Parse(kLookupText);
  EXPECT_EQ(doc.ReadString(c.section, c.key, "<default>"), c.expected.value_or("<default>"));
  EXPECT_EQ(doc.KeyExists(c.section, c.key), c.expected.has_value());
}

// Names match case-insensitively after trimming blanks and tabs. Values are trimmed unless wrapped
// in a matching quote pair, which is stripped and keeps the inner blanks. Only the first '='
// splits. Lines starting with ';' or '#', or without '=', define no key. Keys above any header
// belong to no section, not even "". Only the first of same-named sections is searched. "[Other]
// trailing text" still names Other, but "[Unclosed" is no header, so the lines after it stay in
// Other.
INSTANTIATE_TEST_SUITE_P(
    Lookups, IniLookupTest,
    ::testing::Values(
        LookupCase{"General", "Name", "Pixbrook"}, LookupCase{"GENERAL", "name", "Pixbrook"},
        LookupCase{"  general\t", " NAME ", "Pixbrook"},  // First key wins over "name=".
        LookupCase{"General", "Spaced Key", "spaced value"},
        LookupCase{"general", "spaced KEY", "spaced value"},
        LookupCase{"General", "Tabbed", "value"},
        LookupCase{"General", "Quoted", "  keep inner blanks  "},
        LookupCase{"General", "HalfQuote", "\"open"}, LookupCase{"General", "OneQuote", "\""},
        LookupCase{"General", "EmptyQuotes", ""}, LookupCase{"General", "Empty", ""},
        LookupCase{"General", "Equals", "a=b=c"}, LookupCase{"General", "Commented", std::nullopt},
        LookupCase{"General", "; Commented", std::nullopt},
        LookupCase{"General", "#Hashed", std::nullopt},
        LookupCase{"General", "no equals sign here", std::nullopt},
        LookupCase{"General", "OnlyInSecond", std::nullopt},  // Only the first section counts.
        LookupCase{"Padded Section", "k", "padded"}, LookupCase{"PADDED section", "K", "padded"},
        LookupCase{"Other", "k", "other"},
        LookupCase{"Other", "inside", "still other"},  // "[Unclosed" starts no section.
        LookupCase{"Unclosed", "inside", std::nullopt},
        LookupCase{"General", "orphan", std::nullopt}, LookupCase{"", "orphan", std::nullopt},
        LookupCase{"Missing", "Name", std::nullopt}, LookupCase{"General", "", std::nullopt}));

// Duplicate spellings of a section or key are merged into the first one seen. A "[]" header and
// keys above the first header add nothing to either list.
TEST(IniDocumentTest, SectionsAndKeysListFirstSpellingOnce) {
  IniDocument doc = IniDocument::Parse(
      "top=1\r\n[A]\r\nx=1\r\nX=2\r\n; c=3\r\ny=3\r\n[b]\r\n[a]\r\nz=1\r\n[B]\r\n[]\r\nq=1\r\n");
  // "[a]" folds into "A" and "[B]" into "b", and "[]" contributes no name.
  EXPECT_THAT(doc.Sections(), ElementsAre("A", "b"));
  // The ';' comment line is skipped, "X" duplicates "x", and "z" sits under the second "[a]",
  // which lookups never reach.
  EXPECT_THAT(doc.Keys("a"), ElementsAre("x", "y"));
  // Neither "[b]" nor "[B]" holds a key, yet the section still exists.
  EXPECT_THAT(doc.Keys("B"), IsEmpty());
  EXPECT_THAT(doc.Keys("missing"), IsEmpty());
  EXPECT_TRUE(doc.SectionExists("B"));
  EXPECT_FALSE(doc.SectionExists("missing"));
  // The "[]" header does not create a section named "".
  EXPECT_FALSE(doc.SectionExists(""));
}

// ---------------------------------------------------------------------------------------------
// Line ends

struct LineEndCase {
  // Names the generated test, so each value must be unique and a valid identifier.
  const char* name;
  std::string text;
  std::string after_write;  // After WriteString("Paths", "Temp", "/tmp").
};

void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class IniLineEndTest : public ::testing::TestWithParam<LineEndCase> {};

// Parsing must not rewrite a single byte, reads must not depend on the line-end style, and the
// inserted line must follow the style already in the file.
TEST_P(IniLineEndTest, ReadsAlikeAndKeepsTheFileStyle) {
  const LineEndCase& c = GetParam();
  IniDocument doc = IniDocument::Parse(c.text);
  EXPECT_EQ(doc.Text(), c.text);
  EXPECT_EQ(doc.ReadString("Paths", "Input", ""), "/data/in");
  EXPECT_EQ(doc.ReadString("Paths", "Output", ""), "/data/out");
  EXPECT_EQ(doc.ReadInteger("Flags", "Verbose", -1), 1);
  EXPECT_THAT(doc.Sections(), UnorderedElementsAre("Paths", "Flags"));

  ASSERT_TRUE(doc.WriteString("Paths", "Temp", "/tmp"));
  EXPECT_EQ(doc.Text(), c.after_write);
}

// CrLf, Lf and LoneCr each keep their one style. Mixed gets "\n", which is the file's first line
// end. NoFinalLineEnd gets a "\r\n" closing its last line before the new key. The BOM stays in
// front and does not hide the first header. In each case Temp lands after Output, before any blank
// line.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, IniLineEndTest,
    ::testing::Values(
        LineEndCase{
            "CrLf",
            "[Paths]\r\nInput = /data/in\r\nOutput=/data/out\r\n\r\n[Flags]\r\nVerbose=1\r\n",
            "[Paths]\r\nInput = /data/in\r\nOutput=/data/out\r\nTemp=/tmp\r\n\r\n[Flags]\r\n"
            "Verbose=1\r\n"},
        LineEndCase{
            "Lf", "[Paths]\nInput = /data/in\nOutput=/data/out\n\n[Flags]\nVerbose=1\n",
            "[Paths]\nInput = /data/in\nOutput=/data/out\nTemp=/tmp\n\n[Flags]\nVerbose=1\n"},
        LineEndCase{
            "LoneCr", "[Paths]\rInput = /data/in\rOutput=/data/out\r\r[Flags]\rVerbose=1\r",
            "[Paths]\rInput = /data/in\rOutput=/data/out\rTemp=/tmp\r\r[Flags]\rVerbose=1\r"},
        LineEndCase{"Mixed", "[Paths]\nInput = /data/in\r\nOutput=/data/out\r[Flags]\r\nVerbose=1",
                    "[Paths]\nInput = /data/in\r\nOutput=/data/out\rTemp=/tmp\n[Flags]\r\n"
                    "Verbose=1"},
        LineEndCase{"NoFinalLineEnd",
                    "[Flags]\r\nVerbose=1\r\n[Paths]\r\nInput=/data/in\r\nOutput=/data/out",
                    "[Flags]\r\nVerbose=1\r\n[Paths]\r\nInput=/data/in\r\nOutput=/data/out\r\n"
                    "Temp=/tmp\r\n"},
        LineEndCase{
            "Utf8Bom",
            "\xEF\xBB\xBF[Paths]\r\nInput=/data/in\r\nOutput=/data/out\r\n[Flags]\r\nVerbose=1\r\n",
            "\xEF\xBB\xBF[Paths]\r\nInput=/data/in\r\nOutput=/data/out\r\nTemp=/tmp\r\n"
            "[Flags]\r\nVerbose=1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Numbers

IniDocument DocWithValue(std::string_view value) {
  // Wraps the value as the only key, so each number case parses exactly the given text as "[n] v".
  return IniDocument::Parse("[n]\r\nv=" + std::string(value) + "\r\n");
}

struct IntegerCase {
  const char* text;
  std::optional<int32_t> expected;  // nullopt: unreadable, the default comes back.
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IniIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

// Each row reads the same key twice with different defaults.
TEST_P(IniIntegerTest, ParsesOrGivesDefault) {
  IniDocument doc = DocWithValue(GetParam().text);
  // Two defaults, so a parser that returns some fixed value on failure cannot pass by chance.
  EXPECT_EQ(doc.ReadInteger("n", "v", -777), GetParam().expected.value_or(-777));
  EXPECT_EQ(doc.ReadInteger("n", "v", 555), GetParam().expected.value_or(555));
}

// Accepted: an optional sign, leading zeros, "0x", "0X" or "$" hex prefixes, and surrounding
// quotes. A sign may come before a hex prefix ("-0x10" is -16) but not after it ("0x-1"). The
// result must fit in int32, so "0x80000000" fails rather than wrapping to a negative number. Any
// stray character, inner blank, second sign, missing digits, decimal point or exponent makes the
// whole value fall back to the default.
INSTANTIATE_TEST_SUITE_P(
    Integers, IniIntegerTest,
    ::testing::Values(IntegerCase{"0", 0}, IntegerCase{"42", 42}, IntegerCase{"-42", -42},
                      IntegerCase{"+7", 7}, IntegerCase{"007", 7}, IntegerCase{"\" 13 \"", 13},
                      IntegerCase{"0x1F", 31}, IntegerCase{"0X1f", 31}, IntegerCase{"$ff", 255},
                      IntegerCase{"$7FFFFFFF", 2147483647}, IntegerCase{"-0x10", -16},
                      IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", INT32_MIN},
                      IntegerCase{"2147483648", std::nullopt},
                      IntegerCase{"-2147483649", std::nullopt},
                      IntegerCase{"0x80000000", std::nullopt},
                      IntegerCase{"99999999999999999999999", std::nullopt},
                      IntegerCase{"", std::nullopt}, IntegerCase{"abc", std::nullopt},
                      IntegerCase{"12abc", std::nullopt}, IntegerCase{"1 2", std::nullopt},
                      IntegerCase{"- 5", std::nullopt}, IntegerCase{"--5", std::nullopt},
                      IntegerCase{"+-5", std::nullopt}, IntegerCase{"0x", std::nullopt},
                      IntegerCase{"$", std::nullopt}, IntegerCase{"0x1G", std::nullopt},
                      IntegerCase{"0x-1", std::nullopt}, IntegerCase{"1.5", std::nullopt},
                      IntegerCase{"1e3", std::nullopt}, IntegerCase{"-", std::nullopt}));

struct BoolCase {
  const char* text;
  std::optional<bool> expected;
};

void PrintTo(const BoolCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IniBoolTest : public ::testing::TestWithParam<BoolCase> {};

// Booleans read as integers: nonzero is true and zero is false. Text that is not an integer gives
// the default.
TEST_P(IniBoolTest, NonzeroIntegerIsTrue) {
  IniDocument doc = DocWithValue(GetParam().text);
  EXPECT_EQ(doc.ReadBool("n", "v", true), GetParam().expected.value_or(true));
  EXPECT_EQ(doc.ReadBool("n", "v", false), GetParam().expected.value_or(false));
}

// "yes" and "true" are not accepted. "4294967296" is 2^32, outside int32, so it falls back to the
// default instead of being cut down to 0, which would read as false.
INSTANTIATE_TEST_SUITE_P(
    Bools, IniBoolTest,
    ::testing::Values(BoolCase{"1", true}, BoolCase{"0", false}, BoolCase{"-1", true},
                      BoolCase{"2", true}, BoolCase{"0x0", false}, BoolCase{"$10", true},
                      BoolCase{"yes", std::nullopt}, BoolCase{"true", std::nullopt},
                      BoolCase{"", std::nullopt}, BoolCase{"4294967296", std::nullopt}));

// A missing key and a missing section both return the caller's default from every typed read.
TEST(IniDocumentTest, MissingKeysReadAsDefaults) {
  IniDocument doc = IniDocument::Parse("[n]\r\nv=1\r\n");
  EXPECT_EQ(doc.ReadInteger("n", "missing", 9), 9);
  EXPECT_EQ(doc.ReadBool("missing", "v", true), true);
  EXPECT_EQ(doc.ReadFloat("n", "missing", 2.5), 2.5);
  EXPECT_EQ(doc.ReadString("n", "missing", "def"), "def");
}

struct FloatCase {
  const char* text;
  std::optional<double> expected;
};

void PrintTo(const FloatCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IniFloatTest : public ::testing::TestWithParam<FloatCase> {};

// Both defaults are uncommon values, so a parser that failed by returning 0 or -1 would be caught.
TEST_P(IniFloatTest, ParsesPointOrCommaOrGivesDefault) {
  IniDocument doc = DocWithValue(GetParam().text);
  EXPECT_EQ(doc.ReadFloat("n", "v", -7.75), GetParam().expected.value_or(-7.75));
  EXPECT_EQ(doc.ReadFloat("n", "v", 1234.5), GetParam().expected.value_or(1234.5));
}

// Either a point or a comma may act as the decimal separator, including in front of an exponent.
// Mixing both ("1.000,5") or repeating one ("1,2,3", "1.2.3") is rejected. Hex text and "1e999",
// which exceeds the double range, also give the default.
INSTANTIATE_TEST_SUITE_P(
    Floats, IniFloatTest,
    ::testing::Values(FloatCase{"1.5", 1.5}, FloatCase{"1,5", 1.5}, FloatCase{"-0.25", -0.25},
                      FloatCase{"-0,25", -0.25}, FloatCase{"+3.5", 3.5}, FloatCase{"42", 42.0},
                      FloatCase{"0.1", 0.1}, FloatCase{"1e3", 1000.0}, FloatCase{"2,5E-1", 0.25},
                      FloatCase{".5", 0.5}, FloatCase{"\" 6.5 \"", 6.5},
                      FloatCase{"", std::nullopt}, FloatCase{"abc", std::nullopt},
                      FloatCase{"1.5x", std::nullopt}, FloatCase{"1.000,5", std::nullopt},
                      FloatCase{"1,2,3", std::nullopt}, FloatCase{"1.2.3", std::nullopt},
                      FloatCase{"+-1", std::nullopt}, FloatCase{"1 .5", std::nullopt},
                      FloatCase{"0x10", std::nullopt}, FloatCase{"1e999", std::nullopt}));

struct FloatWriteCase {
  double value;
  const char* text;
};

void PrintTo(const FloatWriteCase& c, std::ostream* os) { *os << c.text; }

class IniFloatWriteTest : public ::testing::TestWithParam<FloatWriteCase> {};

// memcmp compares bit patterns, so the check demands the exact same double back, which is stricter
// than a near match. A fresh document writes CRLF.
TEST_P(IniFloatWriteTest, WritesShortestTextThatReadsBackExactly) {
  IniDocument doc;
  ASSERT_TRUE(doc.WriteFloat("n", "v", GetParam().value));
  EXPECT_EQ(doc.Text(), "[n]\r\nv=" + std::string(GetParam().text) + "\r\n");
  double back = IniDocument::Parse(doc.Text()).ReadFloat("n", "v", -1);
  EXPECT_EQ(std::memcmp(&back, &GetParam().value, sizeof(double)), 0) << back;
}

// Whole numbers are written without a fraction ("100"). Large and tiny values use an exponent with
// an explicit sign ("1e+21"). 1.0 / 3.0 needs all 16 digits to come back exactly, while 0.1 needs
// only one.
INSTANTIATE_TEST_SUITE_P(
    FloatWrites, IniFloatWriteTest,
    ::testing::Values(FloatWriteCase{2.5, "2.5"}, FloatWriteCase{100.0, "100"},
                      FloatWriteCase{0.1, "0.1"}, FloatWriteCase{-0.25, "-0.25"},
                      FloatWriteCase{1.0 / 3.0, "0.3333333333333333"},
                      FloatWriteCase{1e21, "1e+21"}, FloatWriteCase{5e-324, "5e-324"},
                      FloatWriteCase{1.7976931348623157e308, "1.7976931348623157e+308"}));

// Restores the C locale of the process when the test ends, however it ends.
class ScopedCLocale {
 public:
  // setlocale with nullptr only queries the locale. The returned text is copied because a later
  // setlocale call may overwrite the buffer it points to.
  ScopedCLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {}
  // Runs on GTEST_SKIP and on failed assertions too, so no later test inherits the comma locale.
  ~ScopedCLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

 private:
  std::string previous_;
};

TEST(IniDocumentTest, NumbersIgnoreACommaLocale) {
  ScopedCLocale restore;
  bool comma_locale = false;
  // Installed locale names differ between systems, so several spellings are tried. The first one
  // whose decimal point is "," is kept.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
    if (std::setlocale(LC_ALL, name) != nullptr &&
        std::string_view(std::localeconv()->decimal_point) == ",") {
      comma_locale = true;
      break;
    }
  }
  if (!comma_locale) GTEST_SKIP() << "no locale with a decimal comma is installed";

  // Written text must use a point and no digit grouping, and reads must accept both separators,
  // whatever the process locale says.
  IniDocument doc;
  ASSERT_TRUE(doc.WriteFloat("n", "f", 2.5));
  ASSERT_TRUE(doc.WriteInteger("n", "i", 1234567));
  EXPECT_EQ(doc.Text(), "[n]\r\nf=2.5\r\ni=1234567\r\n");
  EXPECT_EQ(DocWithValue("1.25").ReadFloat("n", "v", 0), 1.25);
  EXPECT_EQ(DocWithValue("1,25").ReadFloat("n", "v", 0), 1.25);
}

// WriteInteger takes the full 64-bit range. The integer table shows that ReadInteger returns the
// default for anything outside int32, so these extremes do not read back. Bools are written as 1
// and 0, and keys are appended in call order.
TEST(IniDocumentTest, IntegerWritesCoverTheInt64Range) {
  IniDocument doc;
  ASSERT_TRUE(doc.WriteInteger("n", "min", INT64_MIN));
  ASSERT_TRUE(doc.WriteInteger("n", "max", INT64_MAX));
  ASSERT_TRUE(doc.WriteBool("n", "yes", true));
  ASSERT_TRUE(doc.WriteBool("n", "no", false));
  EXPECT_EQ(doc.Text(),
            "[n]\r\nmin=-9223372036854775808\r\nmax=9223372036854775807\r\nyes=1\r\nno=0\r\n");
}

// ---------------------------------------------------------------------------------------------
// Changing documents

struct EditCase {
  const char* name;
  std::string before;
  // Returns the edited method's own bool result, so failure reporting is checked along with the
  // text.
  std::function<bool(IniDocument&)> edit;
  bool expected_result;
  // The whole expected text, so any change outside the edited line also fails.
  std::string after;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class IniEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(IniEditTest, ChangesOnlyWhatItConcerns) {
  const EditCase& c = GetParam();
  IniDocument doc = IniDocument::Parse(c.before);
  EXPECT_EQ(c.edit(doc), c.expected_result);
  EXPECT_EQ(doc.Text(), c.after);
}

// Mixes a comment line ending in a lone "\n" among CRLF lines, spaces around '=', a quoted value
// with trailing blanks, and a blank line before [Other], so each edit shows what it keeps.
const char kSettings[] =
    "; Pixbrook settings\r\n"
    "[Window]\r\n"
    "Width = 800\r\n"
    "; height in pixels\n"
    "height=600\r\n"
    "Unknown=keep me\r\n"
    "Path = \"old\"   \r\n"
    "\r\n"
    "[Other]\r\n"
    "Height=1\r\n";

// Updates keep the key's original spelling and the spacing around '=', and replace everything
// after it, old quotes and trailing blanks included. New keys go just after the last key line of
// the first matching section, ahead of comments, stray lines and blank lines. A new section is
// added after exactly one blank line, using the file's line end. DeleteKey clears duplicates in
// the first section only. EraseSection drops every same-named section with its comments and the
// blank line before it. Nothing matched gives false.
INSTANTIATE_TEST_SUITE_P(
    Edits, IniEditTest,
    ::testing::Values(
        EditCase{"UpdateKeepsEveryOtherLine", kSettings,
                 [](IniDocument& d) { return d.WriteInteger("window", "HEIGHT", 768); }, true,
                 "; Pixbrook settings\r\n[Window]\r\nWidth = 800\r\n; height in pixels\n"
                 "height=768\r\nUnknown=keep me\r\nPath = \"old\"   \r\n\r\n[Other]\r\n"
                 "Height=1\r\n"},
        EditCase{"UpdateKeepsSpacingAroundEquals", kSettings,
                 [](IniDocument& d) { return d.WriteString("Window", "width", "1024"); }, true,
                 "; Pixbrook settings\r\n[Window]\r\nWidth = 1024\r\n; height in pixels\n"
                 "height=600\r\nUnknown=keep me\r\nPath = \"old\"   \r\n\r\n[Other]\r\n"
                 "Height=1\r\n"},
        EditCase{"UpdateReplacesQuotesAndTrailingBlanks", kSettings,
                 [](IniDocument& d) { return d.WriteString("Window", "Path", "new"); }, true,
                 "; Pixbrook settings\r\n[Window]\r\nWidth = 800\r\n; height in pixels\n"
                 "height=600\r\nUnknown=keep me\r\nPath = new\r\n\r\n[Other]\r\nHeight=1\r\n"},
        EditCase{"NewKeyGoesAfterLastKeyBeforeBlankLines",
                 "[A]\r\nx=1\r\n; note\r\nstray line\r\n\r\n[B]\r\ny=2\r\n",
                 [](IniDocument& d) { return d.WriteString("a", "z", "3"); }, true,
                 "[A]\r\nx=1\r\nz=3\r\n; note\r\nstray line\r\n\r\n[B]\r\ny=2\r\n"},
        EditCase{"NewKeyInSectionWithoutKeysGoesAfterHeader", "[A]\r\n\r\n[B]\r\n",
                 [](IniDocument& d) { return d.WriteString("A", "z", "3"); }, true,
                 "[A]\r\nz=3\r\n\r\n[B]\r\n"},
        EditCase{"NewKeyGoesIntoFirstOfSameNamedSections", "[A]\r\nx=1\r\n[a]\r\ny=2\r\n",
                 [](IniDocument& d) { return d.WriteString("A", "y", "5"); }, true,
                 "[A]\r\nx=1\r\ny=5\r\n[a]\r\ny=2\r\n"},
        EditCase{"UpdateChangesOnlyFirstOfDuplicateKeys", "[A]\r\nx=1\r\nX=2\r\n",
                 [](IniDocument& d) { return d.WriteString("A", "x", "9"); }, true,
                 "[A]\r\nx=9\r\nX=2\r\n"},
        EditCase{"NewSectionFollowsAnEmptyLine", "[A]\r\nx=1\r\n",
                 [](IniDocument& d) { return d.WriteString("B", "y", "2"); }, true,
                 "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
        EditCase{"NewSectionAfterTrailingBlankLineAddsNoOther", "[A]\r\nx=1\r\n\r\n",
                 [](IniDocument& d) { return d.WriteString("B", "y", "2"); }, true,
                 "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
        EditCase{"NewSectionAfterMissingFinalLineEnd", "[A]\r\nx=1",
                 [](IniDocument& d) { return d.WriteString("B", "y", "2"); }, true,
                 "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
        EditCase{"NewSectionInLfFileUsesLf", "; only LF\n[A]\nx=1\n",
                 [](IniDocument& d) { return d.WriteString("B", "y", "2"); }, true,
                 "; only LF\n[A]\nx=1\n\n[B]\ny=2\n"},
        EditCase{"EmptyDocumentGetsCrLf", "",
                 [](IniDocument& d) { return d.WriteString("  New\t", " key ", "v"); }, true,
                 "[New]\r\nkey=v\r\n"},
        EditCase{"ValueThatWouldLoseBlanksIsQuoted", "[A]\r\nx=1\r\n",
                 [](IniDocument& d) { return d.WriteString("A", "x", " padded "); }, true,
                 "[A]\r\nx=\" padded \"\r\n"},
        EditCase{"BomIsKept", "\xEF\xBB\xBF[A]\r\nx=1\r\n",
                 [](IniDocument& d) { return d.WriteString("A", "x", "2"); }, true,
                 "\xEF\xBB\xBF[A]\r\nx=2\r\n"},
        EditCase{"DeleteKeyRemovesOnlyItsLine", "[A]\r\nx=1\r\n; c\r\ny=2\r\n[B]\r\nx=3\r\n",
                 [](IniDocument& d) { return d.DeleteKey("a", "X"); }, true,
                 "[A]\r\n; c\r\ny=2\r\n[B]\r\nx=3\r\n"},
        EditCase{"DeleteKeyRemovesDuplicatesInFirstSection", "[A]\r\nx=1\r\nX=2\r\n[a]\r\nx=3\r\n",
                 [](IniDocument& d) { return d.DeleteKey("A", "x"); }, true,
                 "[A]\r\n[a]\r\nx=3\r\n"},
        EditCase{"DeleteMissingKeyChangesNothing", "[A]\r\nx=1\r\n",
                 [](IniDocument& d) { return d.DeleteKey("A", "y"); }, false, "[A]\r\nx=1\r\n"},
        EditCase{"DeleteKeyInMissingSectionChangesNothing", "[A]\r\nx=1\r\n",
                 [](IniDocument& d) { return d.DeleteKey("B", "x"); }, false, "[A]\r\nx=1\r\n"},
        EditCase{"EraseSectionRemovesItsCommentsAndBlankLines",
                 "[A]\r\nx=1\r\n\r\n[B]\r\n; about b\r\ny=2\r\n\r\n[C]\r\nz=3\r\n",
                 [](IniDocument& d) { return d.EraseSection("b"); }, true,
                 "[A]\r\nx=1\r\n\r\n[C]\r\nz=3\r\n"},
        EditCase{"EraseLastSectionUndoesItsAppend", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
                 [](IniDocument& d) { return d.EraseSection("B"); }, true, "[A]\r\nx=1\r\n"},
        EditCase{"EraseSectionRemovesEverySameNamedSection", "[A]\r\nx=1\r\n[B]\r\n[a]\r\ny=2\r\n",
                 [](IniDocument& d) { return d.EraseSection("A"); }, true, "[B]\r\n"},
        EditCase{"EraseMissingSectionChangesNothing", "[A]\r\nx=1\r\n",
                 [](IniDocument& d) { return d.EraseSection("B"); }, false, "[A]\r\nx=1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A section, key and value that WriteString must refuse.
struct InvalidWriteCase {
  const char* section;
  const char* key;
  const char* value;
};

void PrintTo(const InvalidWriteCase& c, std::ostream* os) {
  *os << "[" << c.section << "] " << c.key << "=" << c.value;
}

class IniInvalidWriteTest : public ::testing::TestWithParam<InvalidWriteCase> {};

// Such names or values would come back different, or corrupt the lines around them.
TEST_P(IniInvalidWriteTest, IsRefusedWithoutChange) {
  const InvalidWriteCase& c = GetParam();
  // A valid starting document, so any change made by a refused write would show in the text.
  const std::string before = "[s]\r\nk=old\r\n";
  IniDocument doc = IniDocument::Parse(before);
  EXPECT_FALSE(doc.WriteString(c.section, c.key, c.value));
  EXPECT_EQ(doc.Text(), before);
}

// Refused: a section that is empty or blank-only, or contains ']' or a line break. A key that is
// empty, contains '=' or a CR, or starts with ';', '#' or '['. A value containing a CR or LF.
INSTANTIATE_TEST_SUITE_P(
    InvalidWrites, IniInvalidWriteTest,
    ::testing::Values(InvalidWriteCase{"", "k", "v"}, InvalidWriteCase{" \t", "k", "v"},
                      InvalidWriteCase{"a]b", "k", "v"}, InvalidWriteCase{"s\n", "k", "v"},
                      InvalidWriteCase{"s", "", "v"}, InvalidWriteCase{"s", "a=b", "v"},
                      InvalidWriteCase{"s", ";k", "v"}, InvalidWriteCase{"s", "#k", "v"},
                      InvalidWriteCase{"s", "[k", "v"}, InvalidWriteCase{"s", "k\r", "v"},
                      InvalidWriteCase{"s", "k", "line\nbreak"},
                      InvalidWriteCase{"s", "k", "cr\r"}));

class IniRoundTripTest : public ::testing::TestWithParam<std::string> {};

// Every value goes through two paths, an append to an empty document and an update of a line
// followed by another key. After reparsing, the value must read back unchanged and "next" must
// survive.
TEST_P(IniRoundTripTest, WrittenValueReadsBackUnchanged) {
  const std::string& value = GetParam();
  IniDocument appended;
  ASSERT_TRUE(appended.WriteString("s", "k", value));
  IniDocument updated = IniDocument::Parse("[s]\r\nk=old\r\nnext=1\r\n");
  ASSERT_TRUE(updated.WriteString("s", "k", value));

  for (const IniDocument* doc : {&appended, &updated}) {
    EXPECT_EQ(IniDocument::Parse(doc->Text()).ReadString("s", "k", "<default>"), value);
  }
  EXPECT_EQ(IniDocument::Parse(updated.Text()).ReadString("s", "next", ""), "1");
}

// Covers values that need quoting (outer blanks, existing quotes, a lone quote), text that looks
// like a comment or a header, and the empty string. The last value gets an explicit length of 10
// so the NUL and "inside" stay in the string.
INSTANTIATE_TEST_SUITE_P(RoundTrips, IniRoundTripTest,
                         ::testing::Values("plain", "  leading", "trailing  ", "\tboth\t",
                                           "\"quoted\"", "\"", "\"\"", "\"half", "", "a=b",
                                           "; not a comment", "[not a section]",
                                           "UTF-8 \xC3\xBC \xE2\x9C\x93",
                                           std::string("nul\0inside", 10)));

// ---------------------------------------------------------------------------------------------
// Hostile input

class IniGarbageTest : public ::testing::TestWithParam<uint32_t> {};

// Fixed seeds keep each run repeatable. Whatever 64 KiB of random bytes form, parsing must keep
// them verbatim, and a write into a fresh section must read back after reparsing.
TEST_P(IniGarbageTest, RandomBytesParseKeepAndReadAsDefaults) {
  std::mt19937 random(GetParam());
  std::string bytes(64 * 1024, '\0');
  // Only the low 8 bits of each 32-bit draw are used, one byte per draw.
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);

  IniDocument doc = IniDocument::Parse(bytes);
  EXPECT_EQ(doc.Text(), bytes);
  // The probe section name is long enough that random bytes are not expected to form its header.
  EXPECT_EQ(doc.ReadString("pixbrook-check", "key", "dflt"), "dflt");
  EXPECT_EQ(doc.ReadInteger("pixbrook-check", "key", 17), 17);
  EXPECT_FALSE(doc.SectionExists("pixbrook-check"));
  doc.Sections();  // Must not crash on whatever headers the bytes happen to form.

  // The write must succeed even when unterminated headers or stray bytes come before the end.
  ASSERT_TRUE(doc.WriteString("pixbrook-check", "key", "value"));
  IniDocument reparsed = IniDocument::Parse(doc.Text());
  EXPECT_EQ(reparsed.ReadString("pixbrook-check", "key", "dflt"), "value");
}

INSTANTIATE_TEST_SUITE_P(Seeds, IniGarbageTest, ::testing::Values(1u, 2u, 3u, 42u, 2024u));

// NUL bytes are ordinary characters: they must neither end the text early nor match anything but
// themselves.
TEST(IniDocumentTest, NulBytesNeitherTruncateNorMatch) {
  // Built from a string_view literal so the embedded NULs are kept. Construction from a plain char
  // pointer would stop at the first one.
  const std::string text("[A]\0junk\r\nx=1\0\r\n[B\0C]\r\ny=2\r\n\0\0\0=3\r\nz=4"sv);
  IniDocument doc = IniDocument::Parse(text);
  EXPECT_EQ(doc.Text(), text);
  // The value is "1" followed by a NUL, which is kept as part of it.
  EXPECT_EQ(doc.ReadString("A", "x", ""), std::string("1\0", 2));
  // That trailing NUL makes the integer unreadable, so the default comes back.
  EXPECT_EQ(doc.ReadInteger("A", "x", 5), 5);
  // The header names the three bytes B, NUL, C, so plain "B" finds nothing.
  EXPECT_EQ(doc.ReadString("B", "y", "none"), "none");
  EXPECT_EQ(doc.ReadString(std::string("B\0C", 3), "y", "none"), "2");
  // The line whose key is three NULs does not end the section, and "z=4" is read even without a
  // final line end.
  EXPECT_EQ(doc.ReadInteger(std::string("B\0C", 3), "z", 0), 4);
}

// ---------------------------------------------------------------------------------------------
// Files on disk

class IniFileTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for every test, so each test gets its own directory.
  ScopedTempDir temp_;
};

// The first write creates the file with CRLF. "Scale" joins the existing [Output] after "Quality",
// even though [Flags] was added before it.
TEST_F(IniFileTest, WritesCreateCrLfFile) {
  IniFile file(temp_.File("new.ini"));
  std::string error;
  ASSERT_TRUE(file.WriteString("Output", "Format", "png", &error)) << error;
  ASSERT_TRUE(file.WriteInteger("Output", "Quality", 90, &error)) << error;
  ASSERT_TRUE(file.WriteBool("Flags", "Overwrite", true, &error)) << error;
  ASSERT_TRUE(file.WriteFloat("Output", "Scale", 0.5, &error)) << error;
  EXPECT_EQ(ReadBytes(file.path()),
            "[Output]\r\nFormat=png\r\nQuality=90\r\nScale=0.5\r\n\r\n[Flags]\r\nOverwrite=1\r\n");
  EXPECT_EQ(file.ReadInteger("output", "quality", 0), 90);
  EXPECT_TRUE(file.ReadBool("FLAGS", "overwrite", false));
  EXPECT_EQ(file.ReadFloat("Output", "Scale", 0), 0.5);
  EXPECT_THAT(file.Sections(), ElementsAre("Output", "Flags"));
  EXPECT_THAT(file.Keys("Output"), ElementsAre("Format", "Quality", "Scale"));
}

// The hand-written LF file keeps its comment, its unknown key and its LF ends. Deleting the only
// key in [Log] leaves the header. Erasing the section then removes the header and the blank line
// before it.
TEST_F(IniFileTest, WritesKeepTheRestOfAnExistingFile) {
  const std::string path = temp_.File("existing.ini");
  WriteBytes(path, "# written by hand\n[Job]\nInput = ~/photos\nmystery=42\n\n[Log]\nLevel=2\n");
  IniFile file(path);
  ASSERT_TRUE(file.WriteString("job", "input", "/srv/photos"));
  ASSERT_TRUE(file.WriteInteger("Job", "Threads", 2));
  ASSERT_TRUE(file.DeleteKey("Log", "Level"));
  EXPECT_EQ(ReadBytes(path),
            "# written by hand\n[Job]\nInput = /srv/photos\nmystery=42\nThreads=2\n\n[Log]\n");
  ASSERT_TRUE(file.EraseSection("log"));
  EXPECT_EQ(ReadBytes(path),
            "# written by hand\n[Job]\nInput = /srv/photos\nmystery=42\n"
            "Threads=2\n");
}

// The IniFile exists before its file does. Each read sees the bytes on disk at that moment,
// without reopening.
TEST_F(IniFileTest, ReadsSeeEveryChangeOnDisk) {
  const std::string path = temp_.File("live.ini");
  IniFile file(path);
  EXPECT_EQ(file.ReadString("s", "k", "missing"), "missing");
  WriteBytes(path, "[s]\nk=first\n");
  EXPECT_EQ(file.ReadString("s", "k", ""), "first");
  WriteBytes(path, "[s]\nk=second\n");
  EXPECT_EQ(file.ReadString("s", "k", ""), "second");
  EXPECT_TRUE(file.KeyExists("S", "K"));
  EXPECT_TRUE(file.SectionExists("s"));
}

// Removals from an absent file report success and leave no file behind. Load of an absent file
// fails and leaves the text empty.
TEST_F(IniFileTest, RemovingFromMissingFileSucceedsWithoutCreatingIt) {
  IniFile file(temp_.File("absent.ini"));
  EXPECT_TRUE(file.DeleteKey("s", "k"));
  EXPECT_TRUE(file.EraseSection("s"));
  EXPECT_FALSE(std::filesystem::exists(file.path()));
  IniDocument doc;
  EXPECT_FALSE(doc.Load(file.path()));
  EXPECT_EQ(doc.Text(), "");
}

// A directory at the path makes loading fail, so the write must fail, name the path in its message
// and leave the directory and its contents alone.
TEST_F(IniFileTest, UnreadableTargetIsNotOverwritten) {
  const std::string path = temp_.File("settings.ini");
  std::filesystem::create_directory(path);
  std::filesystem::create_directory(path + "/keep");
  IniFile file(path);
  std::string error;
  EXPECT_FALSE(file.WriteString("s", "k", "v", &error));
  EXPECT_THAT(error, ::testing::HasSubstr(path));
  EXPECT_TRUE(std::filesystem::is_directory(path + "/keep"));
  IniDocument doc;
  EXPECT_FALSE(doc.Load(path));
}

// The rejection happens before the file is touched, so the bytes on disk stay exactly as written.
TEST_F(IniFileTest, InvalidWriteFailsWithMessageAndLeavesFile) {
  const std::string path = temp_.File("settings.ini");
  WriteBytes(path, "[s]\r\nk=old\r\n");
  IniFile file(path);
  std::string error;
  EXPECT_FALSE(file.WriteString("s", "k", "two\nlines", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadBytes(path), "[s]\r\nk=old\r\n");
}

// kSettings contains both LF and CRLF, so this also proves Save and Load do no line-end
// conversion.
TEST_F(IniFileTest, SaveAndLoadRoundTripBytes) {
  const std::string path = temp_.File("saved.ini");
  IniDocument doc = IniDocument::Parse(kSettings);
  std::string error;
  ASSERT_TRUE(doc.Save(path, &error)) << error;
  EXPECT_EQ(ReadBytes(path), kSettings);
  IniDocument loaded;
  ASSERT_TRUE(loaded.Load(path));
  EXPECT_EQ(loaded.Text(), kSettings);
}

// A value of 1 << 20 letters, cycling a to z, checks that no line-length limit cuts it. The key
// after it must still parse.
TEST_F(IniFileTest, MegabyteLineReadsWhole) {
  std::string value(1 << 20, '\0');
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('a' + i % 26);
  const std::string path = temp_.File("big.ini");
  WriteBytes(path, "[big]\r\nvalue=" + value + "\r\nafter=1\r\n");

  IniFile file(path);
  EXPECT_EQ(file.ReadString("big", "value", ""), value);
  EXPECT_EQ(file.ReadInteger("big", "after", 0), 1);

  std::string reversed(value.rbegin(), value.rend());
  // Reversing keeps the length but changes every byte, so a partial update would show.
  ASSERT_TRUE(file.WriteString("big", "value", reversed));
  EXPECT_EQ(file.ReadString("big", "value", ""), reversed);
  EXPECT_EQ(file.ReadInteger("big", "after", 0), 1);
}

// ---------------------------------------------------------------------------------------------
// Concurrency

constexpr int kVersionKeys = 200;

// Each key line is about 54 bytes, so 200 of them make a file over 10 KB. Every value begins with
// the version letter, which lets readers spot a mix of two versions.
std::string VersionText(char version) {
  std::string text = "[data]\r\nversion=" + std::string(1, version) + "\r\n";
  for (int i = 0; i < kVersionKeys; ++i) {
    text += "key" + std::to_string(i) + "=" + version + "-" + std::to_string(i) +
            "-padding-to-make-the-file-span-several-pages\r\n";
  }
  return text;
}

// The writer saves B and A alternately 300 times while four readers read. A single read must never
// see a default or a torn value, a snapshot must come from one version only, and no temporary file
// may be left in the directory.
TEST_F(IniFileTest, ReadersSeeOnlyWholeVersionsWhileWriterReplacesFile) {
  const std::string path = temp_.File("shared.ini");
  const IniDocument versions[] = {IniDocument::Parse(VersionText('A')),
                                  IniDocument::Parse(VersionText('B'))};
  ASSERT_TRUE(versions[0].Save(path));

  std::atomic<bool> done{false};
  std::atomic<int> bad_reads{0};
  std::atomic<int> reads{0};
  std::mutex failure_mutex;
  std::string first_failure;
  // The count is atomic. Only the first message is kept, under the mutex, so several threads can
  // report at once.
  auto record_failure = [&](std::string what) {
    bad_reads++;
    std::lock_guard<std::mutex> lock(failure_mutex);
    if (first_failure.empty()) first_failure = std::move(what);
  };

  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    // Capturing r by value gives each reader its own key sequence. The round == 0 condition makes
    // every reader finish at least one round, even if the writer is already done.
    readers.emplace_back([&, r] {
      IniFile file(path);
      for (int round = 0; !done.load() || round == 0; ++round) {
        // One key through the per-read interface...
        const std::string key = "key" + std::to_string((round * 7 + r) % kVersionKeys);
        std::string value = file.ReadString("data", key, "<default>");
        // rfind with position 0 tests only the start of the string, which makes it a prefix check.
        if (value.rfind("A-", 0) != 0 && value.rfind("B-", 0) != 0) {
          record_failure(key + " read as " + value);
        }
        // ...and every key of one snapshot, which must all come from the same version.
        IniDocument snapshot = file.Snapshot();
        std::string version = snapshot.ReadString("data", "version", "<default>");
        if (version != "A" && version != "B") record_failure("version read as " + version);
        for (int i = 0; i < kVersionKeys; ++i) {
          std::string expected =
              version + "-" + std::to_string(i) + "-padding-to-make-the-file-span-several-pages";
          std::string got = snapshot.ReadString("data", "key" + std::to_string(i), "<default>");
          if (got != expected) {
            record_failure("key" + std::to_string(i) + " read as " + got + " in version " +
                           version);
            break;
          }
        }
        reads++;
      }
    });
  }

  bool all_saved = true;
  std::thread writer([&] {
    // all_saved comes last in the && so every Save still runs after a failure. Only this thread
    // writes it, and it is read after join.
    for (int i = 1; i <= 300; ++i) all_saved = versions[i % 2].Save(path) && all_saved;
    // Set after the last save, so readers stop only once the file has settled.
    done = true;
  });
  writer.join();
  for (std::thread& reader : readers) reader.join();

  EXPECT_TRUE(all_saved);
  EXPECT_EQ(bad_reads.load(), 0) << first_failure;
  // Each of the four readers completes round 0 before checking done, which guarantees at least 4
  // reads.
  EXPECT_GE(reads.load(), 4);
  EXPECT_EQ(ListDirectory(temp_.path()), std::set<std::string>{"shared.ini"});
}

// Each write loads, changes and saves the whole file. Without a lock shared by both writers, one
// save could overwrite a key the other had just added.
TEST_F(IniFileTest, ConcurrentWritersLoseNoUpdate) {
  constexpr int kWrites = 200;
  const std::string path = temp_.File("counters.ini");
  // The second writer spells the path differently; both must still share one lock.
  const std::string other_spelling = temp_.path() + "/./counters.ini";

  std::atomic<int> failed_writes{0};
  auto write_keys = [&](std::string file_path, std::string prefix) {
    IniFile file(std::move(file_path));
    for (int i = 0; i < kWrites; ++i) {
      if (!file.WriteInteger("data", prefix + std::to_string(i), i * 3 + 1)) failed_writes++;
    }
  };
  std::thread first(write_keys, path, "a");
  std::thread second(write_keys, other_spelling, "b");
  first.join();
  second.join();

  EXPECT_EQ(failed_writes.load(), 0);
  IniDocument doc = IniFile(path).Snapshot();
  // 200 keys from each of the two writers: any lost update shows as fewer than 400.
  EXPECT_EQ(doc.Keys("data").size(), 2u * kWrites);
  for (int i = 0; i < kWrites; ++i) {
    const std::string number = std::to_string(i);
    // Adding a char to a std::string gives, for example, "a5". Key 5 must hold 5 * 3 + 1 = 16.
    EXPECT_EQ(doc.ReadInteger("data", 'a' + number, -1), i * 3 + 1) << i;
    EXPECT_EQ(doc.ReadInteger("data", 'b' + number, -1), i * 3 + 1) << i;
  }
}

}  // namespace
}  // namespace pxb
