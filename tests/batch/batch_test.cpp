// pixbrook-batch driven through its command line, with the real plugins of the application tree.
#include "batch_support.h"

using testing::HasSubstr;
using testing::Not;

namespace pxb::batchtest {
namespace {

// Usage errors end with 2 and say what is wrong.
struct UsageCase {
  // Command line that Batch receives, split as a shell would split it.
  const char* arguments;
  // Text that must appear somewhere in standard error, not the whole message.
  const char* message;
};

// Combines the BatchTest fixture with a parameter so that each UsageCase runs as its own test.
class BatchUsageTest : public BatchTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(BatchUsageTest, BadUsageExitsWithTwo) {
  // Each case fails while reading its arguments, so none of them needs input files in the scratch
  // folder.
  Result result = Batch(GetParam().arguments);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr(GetParam().message));
}

// The cases cover an unknown option, an out-of-range language, an option with no value, a missing
// format, and a format file that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BatchUsageTest,
    testing::Values(UsageCase{"--frobnicate", "unknown option --frobnicate"},
                    UsageCase{"--language 9 in", "--language takes 0, 1, 2 or 3"},
                    UsageCase{"--format", "--format needs a value"},
                    UsageCase{"in", "no output format"},
                    UsageCase{"--format missing.pbf in", "no such format file: missing.pbf"}));

TEST_F(BatchTest, HelpDescribesTheArguments) {
  Result result = Batch("--help");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.out, HasSubstr("files=LIST.pbl"));
}

// The folder tree is walked recursively: the upper-case extension in a subfolder is still picked
// up, and the text file is skipped without counting as a failure.
TEST_F(BatchTest, ConvertsAFolderTreeAndSummarises) {
  WriteBitmap(dir_ + "in/a.bmp", 40, 20);
  WriteBitmap(dir_ + "in/sub/b.BMP", 10, 10);
  std::ofstream(dir_ + "in/notes.txt") << "not an image";
  std::string format = HalfSizeBitmapFormat("half");
  Result result = Batch("--format " + Quote(format) + " in");
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(fs::exists(dir_ + "out/a.bmp"));
  // Sources from subfolders are written flat into out, and the extension comes out in lower case.
  EXPECT_TRUE(fs::exists(dir_ + "out/b.bmp"));
  // 40 x 20 halves to 20 x 10, so 200 pixels of 4 bytes each give 800 bytes after the 54-byte
  // header: 854 in all.
  EXPECT_EQ(fs::file_size(dir_ + "out/a.bmp"), 54u + 20 * 10 * 4);  // 32-bit pixels, half size
  EXPECT_THAT(result.out, HasSubstr("pairs: 2, succeeded: 2, failed: 0"));
  EXPECT_THAT(result.out, HasSubstr("Conversion finished"));
}

// Covers three kinds of input: one good bitmap, one whose header is broken, and one path that does
// not exist.
TEST_F(BatchTest, FailedPairsGiveExitOneAndTheRunGoesOn) {
  WriteBitmap(dir_ + "in/good.bmp", 8, 8);
  std::ofstream(dir_ + "in/broken.bmp") << "BM garbage";
  std::string format = HalfSizeBitmapFormat("half");
  Result result = Batch("--quiet --format " + Quote(format) + " in/good.bmp in/broken.bmp nothere.bmp");
  EXPECT_EQ(result.exitCode, 1);
  // The missing path is reported as an error but does not count as a pair, so the summary shows
  // one success and one failure.
  EXPECT_THAT(result.err, HasSubstr("no such file or folder: nothere.bmp"));
  EXPECT_THAT(result.out, HasSubstr("succeeded: 1, failed: 1"));
  EXPECT_THAT(result.out, Not(HasSubstr("Conversion started")));  // --quiet
  EXPECT_TRUE(fs::exists(dir_ + "out/good.bmp"));
}

TEST_F(BatchTest, ListFilesChooseSourcesAndActiveFormats) {
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  WriteBitmap(dir_ + "in/b.bmp", 8, 8);
  // The list holds an absolute path and ends with a CRLF line break, so the line ending must be
  // stripped before the path is used.
  std::ofstream(dir_ + "list.pbl") << dir_ << "in/b.bmp\r\n";
  std::string active = HalfSizeBitmapFormat("active");
  std::string inactive = HalfSizeBitmapFormat("inactive");
  // Both entries point at real format files, so only the Active flag can keep the second one from
  // running.
  std::ofstream(dir_ + "formats.pbl") << "[Formats]\nEntry Count=2\n[0]\nPXB File=" << active
                                      << "\nActive=1\n[1]\nPXB File=" << inactive << "\nActive=0\n";
  // Key names are given in mixed case, so FILES= and Formats= must match case-insensitively.
  Result result = Batch("FILES=list.pbl Formats=formats.pbl");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("pairs: 1,"));
  EXPECT_TRUE(fs::exists(dir_ + "out/b.bmp"));
  EXPECT_FALSE(fs::exists(dir_ + "out/a.bmp"));
  EXPECT_FALSE(fs::exists(dir_ + "inactive.log"));  // only formats that run open their logs
}

TEST_F(BatchTest, UploadRequestsAreListedWithoutThePassword) {
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  // The second argument of HalfSizeBitmapFormat makes this format carry an upload request.
  std::string format = HalfSizeBitmapFormat("up", true);
  Result result = Batch("--format " + Quote(format) + " in/a.bmp");
  EXPECT_THAT(result.out, HasSubstr("not uploaded (Google Picasa Web Albums, account someone@example.org)"));
  // Both streams are searched, so the secret from the format file must not show up in either one.
  EXPECT_THAT(result.out + result.err, Not(HasSubstr("hunter2")));
}

TEST_F(BatchTest, LanguageChoosesTheStatusTexts) {
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  std::string format = HalfSizeBitmapFormat("half");
  Result english = Batch("--single-processor --language 0 --format " + Quote(format) + " in");
  Result german = Batch("--single-processor --language 2 --format " + Quote(format) + " in");
  EXPECT_EQ(german.exitCode, 0);
  // Both runs use one processor and the same input, so only the language can change the 20
  // characters compared here.
  EXPECT_NE(english.out.substr(9, 20), german.out.substr(9, 20));  // after the time stamp
}

}  // namespace
}  // namespace pxb::batchtest
