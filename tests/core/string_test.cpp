/*
 * Tests qor_String and the file-name helpers built on it. Blocks are sized by one rule, the
 * smallest multiple of 8 above the text length, applied on construction, growth and shrinking; a
 * null or empty text holds no block yet reads as an empty string. Tests cover appends that alias
 * the string's own text, decimal formatting, unsigned byte comparison, trimming, slicing and
 * searching, and the rule that a failed allocation empties the string instead of reporting an
 * error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/qor_string.h"
#include "test_support.h"

using ns_qorlib::qor_String;

namespace {

// ---- allocation rule: the smallest multiple of 8 above the text length

struct BlockCase {
  const char* text;
  uint32_t capacity;
};

class StringBlockTest : public testing::TestWithParam<BlockCase> {};

TEST_P(StringBlockTest, BlockFollowsTheEightByteRule) {
  qor_String s(GetParam().text);
  EXPECT_EQ(s.Capacity(), GetParam().capacity);
  // A null text has no block, but CStr still reads as empty.
  EXPECT_STREQ(s.CStr(), GetParam().text == nullptr ? "" : GetParam().text);
}

// Worked cases: lengths 1 and 7 fit 8; length 8 also needs the NUL, so 16; length 16 gives 24;
// null and empty give 0.
INSTANTIATE_TEST_SUITE_P(Sizes, StringBlockTest,
                         testing::Values(BlockCase{nullptr, 0}, BlockCase{"", 0},
                                         BlockCase{"a", 8}, BlockCase{"1234567", 8},
                                         BlockCase{"12345678", 16},
                                         BlockCase{"123456789012345", 16},
                                         BlockCase{"1234567890123456", 24}));

TEST(StringTest, ReservedStringReadsEmptyAndNullHasNoBlock) {
  qor_String reserved = qor_String::New(20);
  EXPECT_EQ(reserved.Length(), 0u);
  // 24 is the smallest multiple of 8 above 20, though no text is written yet.
  EXPECT_EQ(reserved.Capacity(), 24u);
  EXPECT_STREQ(reserved.CStr(), "");
  qor_String none = qor_String::New(0);
  EXPECT_FALSE(none.HasBlock());
  EXPECT_FALSE(qor_String(static_cast<const char*>(nullptr)).HasBlock());
}

TEST(StringTest, AppendsGrowByTheRuleAndNeverShrink) {
  qor_String s;
  for (int i = 0; i < 20; ++i) s.Append('x');
  EXPECT_EQ(s.Length(), 20u);
  EXPECT_EQ(s.Capacity(), 24u);
  s.Assign("ab");
  EXPECT_EQ(s.Capacity(), 24u);  // the block is reused
  EXPECT_STREQ(s.CStr(), "ab");
}

TEST(StringTest, AppendingItselfDoesNotReadFreedMemory) {
  qor_String s("abcdefg");
  // The source here is the string's own block, which growth from 8 to 16 bytes replaces, yet the
  // result must hold both copies; the Assign below likewise passes a pointer 7 bytes into that
  // same block.
  s.Append(s);
  EXPECT_STREQ(s.CStr(), "abcdefgabcdefg");
  s.Assign(s.CStr() + 7);
  EXPECT_STREQ(s.CStr(), "abcdefg");
}

// ---- numbers

struct NumberCase {
  bool isSigned;
  int64_t value;
  const char* text;
};

class StringNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(StringNumberTest, AppendsDecimalText) {
  const NumberCase& c = GetParam();
  qor_String s("n=");
  if (c.isSigned) {
    s.Append(static_cast<int32_t>(c.value));
  } else {
    s.Append(static_cast<uint32_t>(c.value));
  }
  EXPECT_EQ(std::string(s.CStr()), std::string("n=") + c.text);
}

// -2147483647 - 1 builds the int32 minimum without writing a literal too large for int.
INSTANTIATE_TEST_SUITE_P(Values, StringNumberTest,
                         testing::Values(NumberCase{true, 0, "0"}, NumberCase{true, -15, "-15"},
                                         NumberCase{true, 2147483647, "2147483647"},
                                         NumberCase{true, -2147483647 - 1, "-2147483648"},
                                         NumberCase{false, 0, "0"},
                                         NumberCase{false, 4294967295u, "4294967295"}));

TEST(StringTest, ConcatenationLeavesOperandsUnchanged) {
  qor_String a("photo");
  qor_String b = a + ".bmp";
  // Left to right: a + -3 gives photo-3, then + 7 gives photo-37, and each + returns a new string.
  qor_String c = a + int32_t{-3} + uint32_t{7};
  EXPECT_STREQ(a.CStr(), "photo");
  EXPECT_STREQ(b.CStr(), "photo.bmp");
  EXPECT_STREQ(c.CStr(), "photo-37");
  EXPECT_STREQ((a + qor_String("!")).CStr(), "photo!");
}

// ---- Compare: unsigned bytes, shorter first, no case folding

struct CompareCase {
  const char* a;
  const char* b;
  int expected;
};

class StringCompareTest : public testing::TestWithParam<CompareCase> {};

TEST_P(StringCompareTest, ComparesUnsignedBytes) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(qor_String(c.a).Compare(qor_String(c.b)), c.expected);
  EXPECT_EQ(qor_String(c.b).Compare(qor_String(c.a)), -c.expected);
  EXPECT_EQ(qor_String(c.a).Equals(qor_String(c.b)), c.expected == 0);
}

// 0xE9 sorts after z because bytes compare unsigned; A (0x41) sorts before a (0x61); a proper
// prefix sorts first.
INSTANTIATE_TEST_SUITE_P(Pairs, StringCompareTest,
                         testing::Values(CompareCase{"abc", "abd", -1}, CompareCase{"ab", "abc", -1},
                                         CompareCase{"\xE9", "z", 1}, CompareCase{"ABC", "abc", -1},
                                         CompareCase{"", "", 0}, CompareCase{"", "a", -1},
                                         CompareCase{"same", "same", 0}));

// ---- pieces and transformations

TEST(StringTest, TrimRightRemovesExactlyFiveKindsOfBlank) {
  // Trims space, tab, CR, LF and form feed, and only from the end.
  EXPECT_STREQ(qor_String("name \t\r\n").TrimRight().CStr(), "name");
  EXPECT_STREQ(qor_String("name\f").TrimRight().CStr(), "name");
  EXPECT_STREQ(qor_String("    ").TrimRight().CStr(), "");
  EXPECT_STREQ(qor_String("name\v").TrimRight().CStr(), "name\v");  // vertical tab stays
  EXPECT_STREQ(qor_String(" lead").TrimRight().CStr(), " lead");
}

TEST(StringTest, ToLowerMapsOnlyAsciiLetters) {
  // Only A to Z change; bytes above 0x7F and @ and [, the neighbours of that range, stay.
  EXPECT_STREQ(qor_String("AbZ-\xC4\xD6@[").ToLower().CStr(), "abz-\xC4\xD6@[");
}

TEST(StringTest, LeftMidRightClipToTheText) {
  qor_String s("abc");
  // A start past the end gives an empty result; a count of -1 or one beyond the end takes the
  // rest; Left and Right clip their counts to the length.
  EXPECT_STREQ(s.Mid(5, 2).CStr(), "");
  EXPECT_STREQ(s.Mid(1, -1).CStr(), "bc");
  EXPECT_STREQ(s.Mid(1, 10).CStr(), "bc");
  EXPECT_STREQ(s.Right(10).CStr(), "abc");
  EXPECT_STREQ(s.Right(2).CStr(), "bc");
  EXPECT_STREQ(s.Left(10).CStr(), "abc");
  EXPECT_STREQ(s.Left(0).CStr(), "");
}

TEST(StringTest, SubFormsFollowTheCountRules) {
  qor_String s("abcdef");
  EXPECT_STREQ(qor_String::Sub(s, 2, -1).CStr(), "cdef");
  EXPECT_STREQ(qor_String::Sub(s, 2, 3).CStr(), "cde");
  // A count of 0 gives an empty string, as does a start equal to the length (6) or a null source.
  EXPECT_STREQ(qor_String::Sub(s, 2, 0).CStr(), "");
  EXPECT_STREQ(qor_String::Sub(s, 6, -1).CStr(), "");
  EXPECT_STREQ(qor_String::SubCString("abcdef", 4, 10).CStr(), "ef");
  EXPECT_STREQ(qor_String::SubCString(nullptr, 0, -1).CStr(), "");
}

TEST(StringTest, FindAndStartsWith) {
  qor_String s("*.jpg;*.jpeg;");
  EXPECT_EQ(s.Find(".jp"), 1);
  // Find returns the offset of the first match at or after from; an empty needle and a start past
  // the end both give -1.
  EXPECT_EQ(s.Find(".jp", 2), 7);
  EXPECT_EQ(s.Find(".png"), -1);
  EXPECT_EQ(s.Find(""), -1);
  EXPECT_EQ(s.Find(".jp", 100), -1);
  EXPECT_EQ(s.FindChar(';'), 5);
  EXPECT_EQ(s.FindChar(';', 6), 12);
  EXPECT_TRUE(s.StartsWith(""));
  EXPECT_TRUE(s.StartsWith("*.j"));
  EXPECT_FALSE(qor_String("*").StartsWith("*.j"));
}

TEST(StringTest, TruncateAndReserve) {
  qor_String s("abcdefghij");
  s.Truncate(4);
  EXPECT_STREQ(s.CStr(), "abcd");
  s.Truncate(100);  // clipped to the block
  EXPECT_EQ(s.Length(), s.Capacity() - 1);
  qor_String none;
  none.Truncate(3);
  EXPECT_FALSE(none.HasBlock());

  qor_String big;
  for (int i = 0; i < 300; ++i) big.Append('x');
  uint32_t before = big.Capacity();
  // Without the shrink flag a smaller request changes neither block nor text.
  big.Reserve(100, false);
  EXPECT_EQ(big.Capacity(), before);
  EXPECT_EQ(big.Length(), 300u);
  big.Reserve(100, true);  // 100 + 128 < 300: shrinks by the block rule
  // 300 characters sit in a 304-byte block; shrinking to 100 takes 104, the smallest multiple of 8
  // above 100, and cuts the text to 100.
  EXPECT_EQ(big.Capacity(), 104u);
  EXPECT_EQ(big.Length(), 100u);
}

// ---- out of memory: the string becomes empty, without a block and without an error

TEST(StringTest, AllocationFailureEmptiesTheString) {
  qor_String s("keep me");
  {
    AllocationLimitScope limit(64);
    std::string longText(100, 'y');
    // Growth for 107 characters fails under the limit scope; the string loses its old text and
    // block instead of keeping them.
    s.Append(longText.c_str());
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_FALSE(s.HasBlock());
    EXPECT_STREQ(s.CStr(), "");
    qor_String reserved = qor_String::New(1000);
    EXPECT_FALSE(reserved.HasBlock());
  }
  s.Append("again");
  EXPECT_STREQ(s.CStr(), "again");
}

// ---- file-name helpers

TEST(FileNameTest, ExtensionIsTextAfterTheLastPointAnywhere) {
  EXPECT_STREQ(ns_qorlib::FileExtension("/photos/image.JPG"), "JPG");
  // The last point is taken even inside a directory name, so the whole rest, separators included,
  // is returned.
  EXPECT_STREQ(ns_qorlib::FileExtension("C:\\photos.2010\\image"), "2010\\image");
  EXPECT_STREQ(ns_qorlib::FileExtension("/photos.2010/image"), "2010/image");
  // Without a point, the char form gives nullptr and the qor_String form an empty string.
  EXPECT_EQ(ns_qorlib::FileExtension("image"), nullptr);
  EXPECT_STREQ(ns_qorlib::FileExtension("a.tar.gz"), "gz");
  EXPECT_STREQ(ns_qorlib::FileExtension(qor_String("noext")).CStr(), "");
  EXPECT_STREQ(ns_qorlib::FileExtension(qor_String("x.png")).CStr(), "png");
}

TEST(FileNameTest, PathOfKeepsTheSeparator) {
  EXPECT_STREQ(ns_qorlib::FilePathOf("C:\\a\\b.jpg").CStr(), "C:\\a\\");
  EXPECT_STREQ(ns_qorlib::FilePathOf("/a/b.jpg").CStr(), "/a/");
  EXPECT_STREQ(ns_qorlib::FilePathOf("/a\\b/c.jpg").CStr(), "/a\\b/");
  EXPECT_STREQ(ns_qorlib::FilePathOf("b.jpg").CStr(), "");
}

TEST(FileNameTest, ChecksumXorsLittleEndianWordsFromTheSeed) {
  std::string path = testing::TempDir() + "/checksum.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20};  // one word, one short word
  std::fwrite(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  // The six bytes form the word 0x04030201 and a short last word with zero high bytes, 0x00002010,
  // each XORed into the seed.
  uint32_t expected = ns_qorlib::qor_FileChecksumSeed ^ 0x04030201u ^ 0x00002010u;
  EXPECT_EQ(std::string(ns_qorlib::FileChecksum(path.c_str()).CStr()), std::to_string(expected));
  std::remove(path.c_str());
  // Once the file is removed, the checksum is an empty string.
  EXPECT_STREQ(ns_qorlib::FileChecksum(path.c_str()).CStr(), "");
}

}  // namespace
