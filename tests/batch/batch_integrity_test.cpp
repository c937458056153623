// What pixbrook-batch reports when things go wrong: a failure is never counted, logged or exited
// as a success, its reason is named, and no good file is lost.
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <functional>
#include <thread>

#include "batch_support.h"

using testing::HasSubstr;
using testing::Not;

namespace pxb::batchtest {
namespace {

class BatchIntegrityTest : public BatchTest {
 protected:
  // A format writing into `out` (relative to the scratch folder), with a log beside it.
  struct FormatSpec {
    // Relative to the scratch folder unless it begins with '/'.
    std::string out = "out";
    std::vector<PXBOperation> operations;
    int32_t outputMode = kOneToOne;
    int32_t existingFiles = kExistingOverwrite;
  };

  std::string Format(const std::string& name, const FormatSpec& spec) {
    PXBOutputFormat format;
    // Resolves the output folder: "out" becomes dir_ + "out", "/x" stays "/x", and an empty value
    // stays empty.
    std::string out = spec.out.empty() || spec.out[0] == '/' ? spec.out : dir_ + spec.out;
    format.SetOutputDirectory(out.c_str());
    // The log is named after the format, so Format("f", ...) logs into f.log, which the tests read
    // back.
    format.SetLogFile((dir_ + name + ".log").c_str(), 1);
    format.SetOutputMode(spec.outputMode);
    format.SetExistingFiles(spec.existingFiles);
    for (const PXBOperation& operation : spec.operations) format.AddOrReplaceOperation(operation);
    std::string path = dir_ + name + ".pbf";
    EXPECT_EQ(format.Save(path.c_str()), 0);
    return path;
  }

  static PXBOperation SaveBitmap() {
    return PXBOperation(kOperationSaveBitmap, "Save - Save Bitmap", "");
  }
  // The value is stored in the GIF options section only; the one-to-one and many-to-one tests show
  // that the format's own output mode decides the number of files whatever this value says.
  static PXBOperation SaveGif(int32_t optionsOutputMode) {
    PXBOperation save(kOperationSaveGif, "Save - Save GIF", "");
    save.AddSection("Save - GIF");
    save.AddInt("OutputMode", optionsOutputMode);
    return save;
  }
  // With Percentage set, 50 means half size, so 40x40 becomes 20x20 and 600x400 becomes 300x200,
  // which the size checks below rely on.
  static PXBOperation HalfSize() {
    PXBOperation resize(kOperationResize, "Process - Resize", "");
    resize.AddSection("Prepare - Process - Resize");
    resize.AddInt("Width", 50);
    resize.AddInt("Height", 50);
    resize.AddInt("Percentage", 1);
    return resize;
  }

  // Returns the entry names of a folder in sorted order, or nothing if the folder does not exist,
  // so comparisons do not depend on directory iteration order.
  std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(dir_ + folder)) return names;
    for (const auto& entry : fs::directory_iterator(dir_ + folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  bool NoTemporariesIn(const std::string& folder) {
    for (const std::string& name : Listing(folder)) {
      // rfind with position 0 is a prefix test: it matches only names that begin with .pxbtmp-.
      if (name.rfind(".pxbtmp-", 0) == 0) return false;
    }
    return true;
  }
};

// ---- a pair whose save or processing step fails is a failure with its reason

struct FailureCase {
  const char* name;
  // Prepares the scratch folder and returns the format file to run on in/a.bmp.
  std::function<std::string(BatchIntegrityTest&, const std::string& dir)> prepare;
  const char* logReason;      // in the log's ERROR line
  const char* missingOutput;  // relative to the scratch folder: must not exist afterwards
};

// Re-exports the protected helpers as public, so the case lambdas can reach them through a cast of
// the fixture they receive.
class BatchFailureTest : public BatchIntegrityTest,
                         public testing::WithParamInterface<FailureCase> {
 public:
  using BatchIntegrityTest::Format;
  using BatchIntegrityTest::HalfSize;
  using BatchIntegrityTest::SaveBitmap;
};

TEST_P(BatchFailureTest, CountsLogsAndExitsAsAFailure) {
  const FailureCase& c = GetParam();
  WriteBitmap(dir_ + "in/a.bmp", 40, 20);
  // Permission cases need an ordinary user, because root ignores file mode bits and the read-only
  // folder would still be written.
  if (!CanRunUnprivileged()) GTEST_SKIP() << "the program cannot be run as an ordinary user here";
  std::string format = c.prepare(*this, dir_);
  Result result = BatchUnprivileged("--quiet --format " + Quote(format) + " in/a.bmp");
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_THAT(result.out, HasSubstr("succeeded: 0, failed: 1"));
  std::string log = Read("f.log");
  EXPECT_THAT(log, HasSubstr("ERROR - "));
  EXPECT_THAT(log, HasSubstr(c.logReason));
  EXPECT_THAT(log, Not(HasSubstr("success - saved to")));
  EXPECT_THAT(result.err, HasSubstr(dir_ + "in/a.bmp: "));  // named on the console with --quiet
  EXPECT_THAT(result.err, HasSubstr(c.logReason));
  // is_regular_file rather than exists, because in the folder case out/a.bmp does exist, as a
  // folder.
  EXPECT_FALSE(fs::is_regular_file(dir_ + c.missingOutput));
  EXPECT_TRUE(NoTemporariesIn("out"));
}

// Builds a grayscale step with a given Algorithm value; the failure case passes 6, a value the run
// refuses.
PXBOperation Grayscale(int32_t algorithm) {
  PXBOperation gray(kOperationGrayscale, "Process - Grayscale", "");
  gray.AddSection("Process - Grayscale");
  gray.AddInt("Algorithm", algorithm);
  return gray;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFailureTest,
    testing::Values(FailureCase{"NameTakenByAFolder",
                                [](BatchIntegrityTest& t, const std::string& dir) {
                                  fs::create_directories(dir + "out/a.bmp");
                                  return static_cast<BatchFailureTest&>(t).Format(
                                      "f", {.operations = {BatchFailureTest::SaveBitmap()}});
                                },
                                "Is a directory", "out/a.bmp"},
                    FailureCase{"ReadOnlyFolder",
                                [](BatchIntegrityTest& t, const std::string& dir) -> std::string {
                                  fs::create_directories(dir + "out");
                                  // Mode 0555 leaves the folder readable and enterable but not
                                  // writable, so creating a.bmp inside it fails.
                                  chmod((dir + "out").c_str(), 0555);
                                  return static_cast<BatchFailureTest&>(t).Format(
                                      "f", {.operations = {BatchFailureTest::SaveBitmap()}});
                                },
                                "Permission denied", "out/a.bmp"},
                    FailureCase{"GrayscaleRuleRefused",
                                [](BatchIntegrityTest& t, const std::string&) {
                                  return static_cast<BatchFailureTest&>(t).Format(
                                      "f", {.operations = {Grayscale(6),
                                                           BatchFailureTest::SaveBitmap()}});
                                },
                                "Process - Grayscale failed", "out/a.bmp"},
                    FailureCase{"ShrinkAlgorithmRefused",
                                [](BatchIntegrityTest& t, const std::string&) {
                                  PXBOperation resize = BatchFailureTest::HalfSize();
                                  // A second section inside the same resize operation carries the
                                  // shrink setting that the run refuses.
                                  resize.AddSection("Process - Resize");
                                  resize.AddInt("Shrink Algorithm", 7);
                                  return static_cast<BatchFailureTest&>(t).Format(
                                      "f",
                                      {.operations = {resize, BatchFailureTest::SaveBitmap()}});
                                },
                                "Process - Resize failed", "out/a.bmp"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(BatchIntegrityTest, AFullFileSystemFailsTheSaveAndKeepsNoPartialFile) {
  // A file-size limit stands in for a full disk: the write fails in the same place.
  WriteBitmap(dir_ + "in/a.bmp", 200, 200);
  // The log lives outside the size limit's reach only in size: the ERROR line is short enough to
  // be written under it.
  std::string format = Format("f", {.operations = {SaveBitmap()}});
  // The limit (in 512-byte blocks) lets the program start but not write the 160 KB picture.
  std::string command = "cd " + Quote(dir_) +
                        " && (ulimit -f 64; PIXBROOK_HOME=" + Quote(dir_ + "home") + " " +
                        Quote(AppDir() + "/pixbrook-batch") + " --quiet --format " + Quote(format) +
                        " in/a.bmp >out.txt 2>err.txt)";
  // Created beforehand so that the failure comes from writing the picture, not from making the
  // folder.
  fs::create_directories(dir_ + "out");
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << Read("err.txt");
  EXPECT_THAT(Read("f.log"), HasSubstr("ERROR - cannot save"));
  // "File too large" is the text of EFBIG, the error a write past the file-size limit returns.
  EXPECT_THAT(Read("err.txt"), HasSubstr("File too large"));
  EXPECT_FALSE(fs::exists(dir_ + "out/a.bmp"));
  EXPECT_TRUE(NoTemporariesIn("out"));
}

TEST_F(BatchIntegrityTest, ANameThatFitsAlsoFitsWhileItIsWritten) {
  // 246 + 4 = 250 bytes, within the usual 255-byte limit on one name, but a temporary name that
  // added a prefix like .pxbtmp- and a process id to it would pass that limit.
  std::string name = std::string(246, 'n') + ".bmp";  // 250 bytes
  WriteBitmap(dir_ + "in/" + name, 8, 8);
  std::string format = Format("f", {.operations = {SaveBitmap()}});
  Result result = Batch("--quiet --format " + Quote(format) + " in/" + name);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(dir_ + "out/" + name));
}

// ---- collecting into one file is decided by the format alone

TEST_F(BatchIntegrityTest, OneFilePerPictureWhateverTheGifOptionsSay) {
  for (const char* n : {"a", "b", "c"}) WriteBitmap(dir_ + "in/" + n + ".bmp", 8, 8);
  // GIF options ask for one file, but the format says one-to-one, so three GIFs are expected.
  std::string format = Format("f", {.operations = {SaveGif(1)}, .outputMode = kOneToOne});
  Result result = Batch("--quiet --format " + Quote(format) + " in");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Listing("out"), (std::vector<std::string>{"a.gif", "b.gif", "c.gif"}));
}

TEST_F(BatchIntegrityTest, ManyToOneWritesOneAnimationWithEveryWorker) {
  for (const char* n : {"a", "b", "c"}) WriteBitmap(dir_ + "in/" + n + ".bmp", 8, 8);
  // GIF options ask for separate files, but the format says many-to-one, so only a.gif, named
  // after the first picture, is expected.
  std::string format = Format("f", {.operations = {SaveGif(0)}, .outputMode = kManyToOne});
  // The same check runs with one worker and with the default number, since collecting pictures
  // across workers is where a lost file would show.
  for (const char* workers : {"--single-processor", ""}) {
    fs::remove_all(dir_ + "out");
    Result result = Batch(std::string("--quiet ") + workers + " --format " + Quote(format) +
                          " in/a.bmp in/b.bmp in/c.bmp");
    EXPECT_EQ(result.exitCode, 0) << workers << result.err;
    EXPECT_EQ(Listing("out"), std::vector<std::string>{"a.gif"}) << workers;
    // Every path the log calls saved exists.
    std::string log = Read("f.log");
    EXPECT_THAT(log, HasSubstr("success - saved to " + dir_ + "out/a.gif"));
    for (size_t at = log.find("saved to "); at != std::string::npos;
         at = log.find("saved to ", at + 1)) {
      // Takes the text from just after "saved to " (9 characters) to the end of its line. For
      // "success - saved to /s/out/a.gif\n" that gives "/s/out/a.gif".
      std::string path = log.substr(at + 9, log.find('\n', at) - at - 9);
      EXPECT_TRUE(fs::exists(path)) << path;
    }
  }
}

// ---- no output of a run replaces another output or a source of the run

TEST_F(BatchIntegrityTest, SameNamesFromTwoFoldersBothSurvive) {
  fs::create_directories(dir_ + "in/a");
  fs::create_directories(dir_ + "in/b");
  WriteBitmap(dir_ + "in/a/x.bmp", 10, 10);
  WriteBitmap(dir_ + "in/b/x.bmp", 20, 20);
  std::string format = Format("f", {.operations = {SaveBitmap()}});
  for (const char* workers : {"--single-processor", ""}) {
    fs::remove_all(dir_ + "out");
    Result result = Batch(std::string("--quiet ") + workers + " --format " + Quote(format) +
                          " in/a/x.bmp in/b/x.bmp");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // List order decides, so one worker and two give the same names.
    ASSERT_EQ(Listing("out"), (std::vector<std::string>{"x (2).bmp", "x.bmp"})) << workers;
    // Bitmap size is 54 header bytes plus 4 bytes a pixel: 54 + 400 = 454 for 10x10, against 54 +
    // 1600 = 1654 for 20x20, so the sizes tell the two pictures apart.
    EXPECT_EQ(fs::file_size(dir_ + "out/x.bmp"), 54u + 10 * 10 * 4) << workers;
    EXPECT_EQ(fs::file_size(dir_ + "out/x (2).bmp"), 54u + 20 * 20 * 4) << workers;
    EXPECT_THAT(Read("f.log"),
                HasSubstr("renamed - " + dir_ + "out/x.bmp is written by another picture"));
  }
}

struct ExistingCase {
  const char* name;
  // Written into the format as its existing-files setting: 0, 1 and 2 in the cases below.
  int32_t setting;
  std::vector<std::string> listing;
  bool oldKept;
  // Empty means the log is not checked.
  const char* logLine;
};

class BatchExistingFilesTest : public BatchIntegrityTest,
                               public testing::WithParamInterface<ExistingCase> {};

TEST_P(BatchExistingFilesTest, FollowsTheFormatSetting) {
  const ExistingCase& c = GetParam();
  WriteBitmap(dir_ + "in/x.bmp", 10, 10);
  fs::create_directories(dir_ + "out");
  // Text that no converted bitmap can equal, so reading it back shows whether the old file
  // survived.
  std::ofstream(dir_ + "out/x.bmp") << "older file";
  std::string format = Format("f", {.operations = {SaveBitmap()}, .existingFiles = c.setting});
  Result result = Batch("--quiet --format " + Quote(format) + " in/x.bmp");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Listing("out"), c.listing);
  EXPECT_EQ(Read("out/x.bmp") == "older file", c.oldKept);
  if (*c.logLine != '\0') {
    EXPECT_THAT(Read("f.log"), HasSubstr(c.logLine));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BatchExistingFilesTest,
    testing::Values(ExistingCase{"Overwrite", 0, {"x.bmp"}, false, ""},
                    ExistingCase{"Skip", 1, {"x.bmp"}, true, "skipped - "},
                    ExistingCase{"Rename", 2, {"x (2).bmp", "x.bmp"}, true, "renamed - "}),
    [](const testing::TestParamInfo<ExistingCase>& info) { return std::string(info.param.name); });

TEST_F(BatchIntegrityTest, ASourceIsNeverOverwritten) {
  WriteBitmap(dir_ + "in/x.bmp", 40, 40);
  std::string original = Read("in/x.bmp");
  // The output folder is the source folder itself, so the saved a.bmp would land on its own
  // source.
  std::string format = Format("f", {.out = "in", .operations = {HalfSize(), SaveBitmap()}});
  Result result = Batch("--quiet --format " + Quote(format) + " in/x.bmp");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Read("in/x.bmp"), original);
  // The halved picture goes to the new name: 20x20 gives 54 + 1600 = 1654 bytes.
  EXPECT_EQ(fs::file_size(dir_ + "in/x (2).bmp"), 54u + 20 * 20 * 4);
  EXPECT_THAT(Read("f.log"), HasSubstr("is a source picture of this run"));
}

// ---- damaged, disguised and missing sources

TEST_F(BatchIntegrityTest, ABitmapCutShortConvertsButIsNamedAsDamaged) {
  WriteBitmap(dir_ + "in/cut.bmp", 40, 40);
  std::string bytes = Read("in/cut.bmp");
  // Keeps only the first half of the bytes, header included, so the picture can still be decoded.
  std::ofstream(dir_ + "in/cut.bmp", std::ios::binary | std::ios::trunc)
      << bytes.substr(0, bytes.size() / 2);
  std::string format = Format("f", {.operations = {SaveBitmap()}});
  Result result = Batch("--quiet --format " + Quote(format) + " in/cut.bmp");
  // Status 1 even though an output is written, because damage is reported as a failure of the run.
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_THAT(result.err, HasSubstr(dir_ + "in/cut.bmp: damaged: "));
  EXPECT_THAT(result.out, HasSubstr("damaged files: 1"));
  EXPECT_THAT(Read("f.log"), HasSubstr("WARNING - damaged file " + dir_ + "in/cut.bmp"));
  EXPECT_TRUE(fs::exists(dir_ + "out/cut.bmp"));
}

TEST_F(BatchIntegrityTest, ContentDecidesWhenTheNameLies) {
  WriteBitmap(dir_ + "in/photo.gif", 10, 10);  // a bitmap under a GIF name
  std::string format = Format("f", {.operations = {SaveBitmap()}});
  Result result = Batch("--quiet --format " + Quote(format) + " in/photo.gif");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Saved as photo.bmp with bitmap content: 54 + 10 * 10 * 4 = 454 bytes.
  EXPECT_EQ(fs::file_size(dir_ + "out/photo.bmp"), 54u + 10 * 10 * 4);
}

TEST_F(BatchIntegrityTest, MissingSourcesAreNamedAndFailTheRun) {
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  // One entry that exists and one that does not, so the good entry is shown to be converted
  // anyway.
  std::ofstream(dir_ + "list.pbl") << dir_ << "in/a.bmp\r\n" << dir_ << "in/gone.bmp\r\n";
  std::string format = Format("f", {.operations = {SaveBitmap()}});
  Result result = Batch("--quiet --format " + Quote(format) + " files=list.pbl nothere.bmp");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr(dir_ + "in/gone.bmp: no such file (listed in list.pbl)"));
  EXPECT_THAT(result.err, HasSubstr("no such file or folder: nothere.bmp"));
  EXPECT_TRUE(fs::exists(dir_ + "out/a.bmp"));
}

TEST_F(BatchIntegrityTest, AFolderThatCannotBeReadFailsTheRun) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "the program cannot be run as an ordinary user here";
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  fs::create_directories(dir_ + "in/locked");
  // Mode 0 means an ordinary user can neither list nor enter the folder.
  chmod((dir_ + "in/locked").c_str(), 0);
  std::string format = Format("f", {.operations = {SaveBitmap()}});
  Result result = BatchUnprivileged("--quiet --format " + Quote(format) + " in");
  // Restored right after the run, before any check, so the scratch folder is fully readable again.
  chmod((dir_ + "in/locked").c_str(), 0755);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("cannot read folder " + dir_ + "in/locked: Permission denied"));
  EXPECT_TRUE(fs::exists(dir_ + "out/a.bmp"));
}

// ---- a memory budget keeps huge pictures from taking all memory together

TEST_F(BatchIntegrityTest, APictureOverTheMemoryBudgetFailsWithThatReason) {
  fs::create_directories(dir_ + "home/settings");
  // A budget of 4 MB set through the user settings file that the run reads under home/settings.
  std::ofstream(dir_ + "home/settings/pixbrook.ini") << "[Conversion]\r\nMemory Budget MB=4\r\n";
  // 800 * 800 * 8 = 5,120,000 bytes, over 4 MB on its own, so this picture can never fit.
  WriteBitmap(dir_ + "in/big.bmp", 800, 800);     // 5 MB at 8 bytes a pixel
  // 400 * 400 * 8 = 1,280,000 bytes each, so both fit within the budget and must not be failed
  // because of the big one.
  WriteBitmap(dir_ + "in/small1.bmp", 400, 400);  // 1.3 MB each: they take turns
  WriteBitmap(dir_ + "in/small2.bmp", 400, 400);
  std::string format = Format("f", {.operations = {SaveBitmap()}});
  Result result = Batch("--quiet --format " + Quote(format) + " in");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("more than the memory budget of 4 MB"));
  EXPECT_EQ(Listing("out"), (std::vector<std::string>{"small1.bmp", "small2.bmp"}));
}

// ---- signals end the run like a cancel

TEST_F(BatchIntegrityTest, SignalsEndTheRunWithoutPartialFiles) {
  // Forty pictures make the run long enough to be stopped while it is still writing.
  for (int i = 0; i < 40; ++i) WriteBitmap(dir_ + "in/p" + std::to_string(i) + ".bmp", 600, 400);
  std::string format = Format("f", {.operations = {HalfSize(), SaveBitmap()}});
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
    fs::remove_all(dir_ + "out");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Only async-signal-safe behaviour matters little here because the child calls exec at once;
      // _exit with 99 or 98 marks a failed chdir or exec without running the parent's exit
      // handlers.
      setenv("PIXBROOK_HOME", (dir_ + "home").c_str(), 1);
      if (chdir(dir_.c_str()) != 0) _exit(99);
      freopen("/dev/null", "w", stdout);
      std::string program = AppDir() + "/pixbrook-batch";
      execl(program.c_str(), program.c_str(), "--quiet", "--format", format.c_str(), "in",
            static_cast<char*>(nullptr));
      _exit(98);
    }
    // Wait for the first output, then stop the run.
    for (int waited = 0; waited < 600 && Listing("out").empty(); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The program must catch the signal and exit normally with 128 plus the signal number, not die
    // by it.
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_TRUE(NoTemporariesIn("out")) << signal;
    for (const std::string& name : Listing("out")) {
      // Each halved 600x400 picture is 300x200: 54 + 240000 = 240054 bytes, so any smaller file is
      // partial.
      EXPECT_EQ(fs::file_size(dir_ + "out/" + name), 54u + 300 * 200 * 4) << name;  // all whole
    }
  }
}

TEST_F(BatchIntegrityTest, AClosedOutputPipeEndsTheRunLikeACancel) {
  for (int i = 0; i < 40; ++i) WriteBitmap(dir_ + "in/p" + std::to_string(i) + ".bmp", 300, 200);
  std::string format = Format("f", {.operations = {SaveBitmap()}});
  // head closes the pipe after one byte; PIPESTATUS[0] returns the program's status instead of
  // head's. No --quiet, so the program keeps writing into the closed pipe.
  std::string command =
      "cd " + Quote(dir_) + " && PIXBROOK_HOME=" + Quote(dir_ + "home") + " bash -c " +
      Quote(Quote(AppDir() + "/pixbrook-batch") + " --single-processor --format " + Quote(format) +
            " in | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}");
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
  EXPECT_TRUE(NoTemporariesIn("out"));
  for (const std::string& name : Listing("out")) {
    EXPECT_EQ(fs::file_size(dir_ + "out/" + name), 54u + 300 * 200 * 4) << name;  // all whole
  }
}

TEST_F(BatchIntegrityTest, TheNextSaveClearsTemporariesOfAKilledRunOnly) {
  // A child that exits at once and is reaped leaves a process id that no running process holds.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  fs::create_directories(dir_ + "out");
  // A temporary named with that dead process id, the kind a killed run would leave behind.
  std::string stale = ".pxbtmp-" + std::to_string(gone) + "-abcdef";
  std::ofstream(dir_ + "out/" + stale) << "half a picture";
  // Names that look similar but do not carry a process id in that form; they must be left alone.
  std::ofstream(dir_ + "out/.pxbtmp-notes") << "somebody else's";
  std::ofstream(dir_ + "out/.x.bmp.Ab12Cd") << "somebody else's";
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  std::string format = Format("f", {.operations = {SaveBitmap()}});
  Result result = Batch("--quiet --format " + Quote(format) + " in/a.bmp");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Sorted order puts names starting with '.' before a.bmp; the stale temporary is the only entry
  // gone.
  EXPECT_EQ(Listing("out"), (std::vector<std::string>{".pxbtmp-notes", ".x.bmp.Ab12Cd", "a.bmp"}));
}

}  // namespace
}  // namespace pxb::batchtest
