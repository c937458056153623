// pixbrook-batch with inputs that other programs and accidents produce: logs pointing at inputs,
// formats that cannot run, names with control characters, missing companion files.
#include "batch_support.h"

using testing::HasSubstr;
using testing::Not;

namespace pxb::batchtest {
namespace {

class BatchInputsTest : public BatchTest {
 protected:
  // A format saving bitmaps into out/ whose log is `log`.
  std::string FormatWithLog(const std::string& name, const std::string& log) {
    PXBOutputFormat format;
    format.SetOutputDirectory((dir_ + "out").c_str());
    // The log path is stored exactly as given, so the parameterized cases can aim it at inputs,
    // folders, devices or FIFOs.
    format.SetLogFile(log.c_str(), 1);
    format.AddOrReplaceOperation(PXBOperation(kOperationSaveBitmap, "Save - Save Bitmap", ""));
    std::string path = dir_ + name + ".pbf";
    // EXPECT rather than ASSERT: a failed save is reported, but the path is still returned and the
    // test goes on.
    EXPECT_EQ(format.Save(path.c_str()), 0);
    return path;
  }
};

// A log that would destroy an input, or cannot be a log at all, is refused: the run goes on
// without it, says why, and ends with status 1.
struct LogCase {
  const char* name;
  // Absolute entries such as /dev/full are used as they are.
  const char* log;  // relative to the scratch folder; "<format>" names the format file itself
  // Only this fragment of the console message is checked, so the wording before it may change.
  const char* reason;
};

class BatchLogTest : public BatchInputsTest, public testing::WithParamInterface<LogCase> {};

TEST_P(BatchLogTest, RefusesTheLogAndConvertsAnyway) {
  const LogCase& c = GetParam();
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  // The list file uses CRLF line endings, like the list files the program reads elsewhere.
  std::ofstream(dir_ + "list.pbl") << dir_ << "in/a.bmp\r\n";
  // Made for every case so that the AFolder case finds a folder at that name; the other cases
  // ignore it.
  fs::create_directories(dir_ + "folder.log");
  // Resolves the case's log to a full path. "<format>" becomes dir_ + "f.pbf", "/dev/full" stays
  // as it is, and "in/a.bmp" becomes dir_ + "in/a.bmp".
  std::string log = std::string(c.log) == "<format>" ? dir_ + "f.pbf"
                    : c.log[0] == '/'                 ? std::string(c.log)
                                                      : dir_ + c.log;
  std::string format = FormatWithLog("f", log);
  // Snapshots of every input, taken before the run, prove afterwards that the refused log never
  // wrote into any of them.
  std::string sourceBefore = Read("in/a.bmp");
  std::string formatBefore = Read("f.pbf");
  std::string listBefore = Read("list.pbl");
  Result result = Batch("--quiet --format " + Quote(format) + " files=list.pbl");
  EXPECT_EQ(result.exitCode, 1) << result.err;
  // The message must name the full log path, so a user can tell which setting was refused.
  EXPECT_THAT(result.err, HasSubstr("log file " + log));
  EXPECT_THAT(result.err, HasSubstr(c.reason));
  // The conversion itself must still happen even though the log was refused.
  EXPECT_TRUE(fs::exists(dir_ + "out/a.bmp"));
  EXPECT_EQ(Read("in/a.bmp"), sourceBefore);
  EXPECT_EQ(Read("f.pbf"), formatBefore);
  EXPECT_EQ(Read("list.pbl"), listBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, BatchLogTest,
    testing::Values(LogCase{"ASource", "in/a.bmp", "is an input of this run"},
                    LogCase{"TheFormatItself", "<format>", "is an input of this run"},
                    LogCase{"TheListFile", "list.pbl", "is an input of this run"},
                    LogCase{"AFolder", "folder.log", "is a folder"},
                    LogCase{"ADevice", "/dev/full", "is not a regular file"},
                    LogCase{"AMissingFolder", "nowhere/run.log", "No such file or directory"}),
    [](const testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

TEST_F(BatchInputsTest, AFifoAsLogNeitherBlocksNorIsUsed) {
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  // Opening a FIFO for writing blocks until a reader appears, so a run that tried to log into it
  // would hang instead of finishing with status 1.
  ASSERT_EQ(mkfifo((dir_ + "pipe.log").c_str(), 0600), 0);
  std::string format = FormatWithLog("f", dir_ + "pipe.log");
  Result result = Batch("--quiet --format " + Quote(format) + " in/a.bmp");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("is not a regular file"));
  EXPECT_TRUE(fs::exists(dir_ + "out/a.bmp"));
}

// A format that cannot run is named, and its pairs fail.
struct FormatCase {
  const char* name;
  const char* definition;
  const char* reason;
};

class BatchBrokenFormatTest : public BatchInputsTest,
                              public testing::WithParamInterface<FormatCase> {};

TEST_P(BatchBrokenFormatTest, IsNamedAndFailsItsPairs) {
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  // The format file is written by hand because a saved PXBOutputFormat could not hold these broken
  // definitions; each case appends its own lines after the output folder.
  std::ofstream(dir_ + "broken.pbf") << "[FormatData]\r\nOutputDirectory=" << dir_ << "out\r\n"
                                     << GetParam().definition;
  // The format is named relative to the scratch folder, yet the message checked below must show
  // its full path.
  Result result = Batch("--quiet --format broken.pbf in/a.bmp");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("format " + dir_ + "broken.pbf: " + GetParam().reason));
  // The pair of the broken format and a.bmp is counted as one failure, not silently skipped.
  EXPECT_THAT(result.out, HasSubstr("succeeded: 0, failed: 1"));
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, BatchBrokenFormatTest,
    testing::Values(
        FormatCase{"NoCount", "", "not a format file"},
        FormatCase{"Negative", "OperationCount=-5\r\n", "OperationCount=-5 is not a number"},
        FormatCase{"Text", "OperationCount=abc\r\n", "OperationCount=abc is not a number"},
        FormatCase{"Overflow", "OperationCount=99999999999\r\n", "OperationCount=99999999999"},
        FormatCase{"NoOperations", "OperationCount=2\r\n", "none of its operations can be read"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Each run names one good format and one missing file; the good format still converts a.bmp, but
// the missing file alone makes the exit status 1.
TEST_F(BatchInputsTest, MissingFormatAndOptionsFilesBesideGoodOnesFailTheRun) {
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  std::string format = FormatWithLog("f", "");
  Result missingFormat = Batch("--quiet --format " + Quote(format) + " --format gone.pbf in/a.bmp");
  EXPECT_EQ(missingFormat.exitCode, 1);
  EXPECT_THAT(missingFormat.err, HasSubstr("no such format file: gone.pbf"));
  Result missingOptions = Batch("--quiet --format " + Quote(format) + " options=gone.ini in/a.bmp");
  EXPECT_EQ(missingOptions.exitCode, 1);
  EXPECT_THAT(missingOptions.err, HasSubstr("no such options file: gone.ini"));
  EXPECT_TRUE(fs::exists(dir_ + "out/a.bmp"));
}

TEST_F(BatchInputsTest, ControlCharactersInNamesCannotForgeLogLines) {
  // The newline inside the file name would start a new log line if it were written raw.
  std::string name = "in/two\nlines.bmp";
  WriteBitmap(dir_ + name, 8, 8);
  std::string format = FormatWithLog("f", dir_ + "run.log");
  // A missing list entry whose name holds an escape character, so its failure message also passes
  // through the escaping.
  std::ofstream(dir_ + "list.pbl") << dir_ << "in/gone\x1b[2J.bmp\r\n";
  // No --quiet here, so that the console output is produced and can be checked for raw control
  // characters.
  Result result = Batch("--format " + Quote(format) + " files=list.pbl " + Quote(name));
  std::string log = Read("run.log");
  // The newline appears in the log as the four characters \x0a.
  EXPECT_THAT(log, HasSubstr("two\\x0alines.bmp"));
  // Walks the log line by line; every line must begin with "0x", so a raw newline from a name
  // would start a line that fails the check. A trailing newline sets start to log.size() and ends
  // the loop.
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find('\n', start);
    EXPECT_EQ(log.compare(start, 2, "0x"), 0) << log.substr(start, end - start);
    start = end == std::string::npos ? log.size() : end + 1;
  }
  EXPECT_THAT(result.out, Not(HasSubstr("two\nlines")));
  // The escape byte must reach neither output stream, whichever stream the missing list entry is
  // reported on.
  EXPECT_THAT(result.out + result.err, Not(HasSubstr("\x1b")));
}

// A FIFO in place of any text file the run reads is refused at once, never waited on.
struct FifoCase {
  const char* name;
  const char* fifo;       // relative to the scratch folder
  const char* arguments;  // after the format and the picture
  // Only the settings case expects 0, because a settings FIFO only makes the run fall back to
  // defaults.
  int exitCode;
  const char* message;
};

class BatchFifoTest : public BatchInputsTest, public testing::WithParamInterface<FifoCase> {};

TEST_P(BatchFifoTest, IsRefusedAtOnceWithItsName) {
  const FifoCase& c = GetParam();
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  // Needed for the nested settings path; for the other cases the parent is the scratch folder
  // itself.
  fs::create_directories(fs::path(dir_ + c.fifo).parent_path());
  ASSERT_EQ(mkfifo((dir_ + c.fifo).c_str(), 0600), 0);
  std::string format = FormatWithLog("f", "");
  Result result = Batch("--quiet --format " + Quote(format) + " in/a.bmp " + c.arguments);
  // A run that waited on the FIFO would never return here, so reaching the checks at all is part
  // of the test.
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  EXPECT_THAT(result.err, HasSubstr(c.message));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BatchFifoTest,
    testing::Values(
        FifoCase{"Format", "fifo.pbf", "--format fifo.pbf", 1, "format file fifo.pbf: is not a regular file"},
        FifoCase{"FormatList", "fifo.pbl", "formats=fifo.pbl", 1, "cannot read format list fifo.pbl"},
        FifoCase{"SourceList", "fifo.pbl", "files=fifo.pbl", 1, "cannot read list file fifo.pbl"},
        FifoCase{"Options", "fifo.ini", "options=fifo.ini", 1, "options file fifo.ini: is a FIFO"},
        FifoCase{"Settings", "home/settings/pixbrook.ini", "", 0, "pixbrook.ini: is a FIFO; the defaults are used"}),
    [](const testing::TestParamInfo<FifoCase>& info) { return std::string(info.param.name); });

TEST_F(BatchInputsTest, AMissingLanguageFileIsNamedOnceAndEnglishIsUsed) {
  // A copy of the application tree without the Romanian texts.
  fs::copy(AppDir(), dir_ + "app", fs::copy_options::recursive);
  // The --language 1 run below looks for exactly this file, as the expected message shows.
  fs::remove(dir_ + "app/language_romana.txt");
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  std::string format = FormatWithLog("f", "");
  // Run through the shell rather than Batch so that the copied binary, which lacks the language
  // file, is used; output goes to files in the scratch folder because std::system does not capture
  // it.
  std::string command = "cd " + Quote(dir_) + " && PIXBROOK_HOME=" + Quote(dir_ + "home") + " " +
                        Quote(dir_ + "app/pixbrook-batch") + " --language 1 --format " +
                        Quote(format) + " in/a.bmp >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  // WEXITSTATUS is meaningful only after WIFEXITED is true.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string err = Read("err.txt");
  EXPECT_THAT(err, HasSubstr("language file " + dir_ + "app/language_romana.txt cannot be read; "
                             "English texts are used"));
  // HasSubstr above proves at least one mention; equal first and last positions prove there is no
  // second one.
  EXPECT_EQ(err.find("language file"), err.rfind("language file"));  // once
  EXPECT_THAT(Read("out.txt"), HasSubstr("Conversion finished"));
}

}  // namespace
}  // namespace pxb::batchtest
