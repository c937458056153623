/*
 * These tests drive PXBConversionRun against a probe plugin loaded once per suite from
 * PROBE_PLUGIN_DIR. Each test gets its own temp folder. There it writes source files that hold a
 * size such as "64x48" (or fail/throw) and format files (.pbf) built with PXBOutputFormat, where
 * every step logs to one shared record file. A run is started and then polled with Tick until it
 * ends. The tests then read the probe's record lines (key=value words), each format's log file,
 * and the status lines, where Text renders every message number as "<n>".
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "conversion/conversionrun.h"
#include "outputformat/Outputformat.h"
#include "pluginhost/pluginregistry.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Reads the probe's record and splits each line into its words.
std::vector<std::string> Lines(const std::string& path) {
  // A missing file yields an empty list. Lines keep their text whole, and Field picks words out of
  // them.
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// Looks for " key=", so the first word of a line is never matched, and "dst" does not match
// "dstid=". Example: in "x src=64x48 dst=32x24", key "dst" gives "32x24". A missing key gives "".
std::string Field(const std::string& line, const std::string& key) {
  size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  // The +2 skips the leading space and the '='. When no space follows, npos - start takes the rest
  // of the line.
  size_t start = at + key.size() + 2;
  return line.substr(start, line.find(' ', start) - start);
}

class ConversionTest : public testing::Test {
 protected:
  // One registry is shared by the whole suite. It is scanned once here and freed in
  // TearDownTestSuite.
  static void SetUpTestSuite() {
    registry_ = new PXBPluginRegistry();
    registry_->Scan(PROBE_PLUGIN_DIR, nullptr, "");
  }
  static void TearDownTestSuite() { delete registry_; }

  void SetUp() override {
    // IndexOf is negative when the probe's loader is missing, so every test stops early in that
    // case.
    ASSERT_GE(registry_->IndexOf("Load - Probe"), 0) << "the probe plugin was not found";
    std::string pattern = testing::TempDir() + "/pxbconvXXXXXX";
    // mkdtemp rewrites the XXXXXX in the buffer in place, so pattern becomes the created folder's
    // path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
    record_ = dir_ + "record.txt";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A source file of the probe loader holding "<width>x<height>" (or fail/throw).
  PXBSourceFile Source(const std::string& name, const std::string& content) {
    fs::create_directories(dir_ + "in");
    std::ofstream(dir_ + "in/" + name) << content;
    return PXBSourceFile::FromPath(dir_ + "in/" + name);
  }

  // index sets the run order of the operations (see the index-order test). name is the plugin
  // function that the step calls.
  struct Step {
    int32_t index;
    const char* name;
    std::string prepare;  // lines of the "Prepare - <name>" section
    std::string probe;    // extra lines of the "Probe" section
  };

  // Each step gets a Probe section that points Log at the shared record file, followed by its
  // extra lines, and then the step's own "Prepare - <name>" section. An empty output leaves the
  // format without an output folder.
  std::string Format(const std::string& fileName, const std::vector<Step>& steps,
                     int32_t outputMode = 0, const std::string& output = "out",
                     bool picasa = false) {
    PXBOutputFormat format;
    format.SetOutputDirectory(output.empty() ? "" : (dir_ + output).c_str());
    format.SetLogFile((dir_ + fileName + ".log").c_str(), 1);
    format.SetOutputMode(outputMode);
    if (picasa) format.SetPicasaUpload(1, "user", "secret");
    for (const Step& step : steps) {
      PXBOperation operation(step.index, step.name, "");
      operation.AddSection("Probe");
      operation.AddValue("Log", record_.c_str());
      std::istringstream extra(step.probe);
      for (std::string line; std::getline(extra, line);) operation.AddLine(line.c_str());
      operation.AddSection((std::string("Prepare - ") + step.name).c_str());
      std::istringstream prepare(step.prepare);
      for (std::string line; std::getline(prepare, line);) operation.AddLine(line.c_str());
      format.AddOrReplaceOperation(operation);
    }
    std::string path = dir_ + fileName + ".pbf";
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(format.Save(path.c_str()), 0);
    return path;
  }

  // Runs to the end and returns the status lines.
  std::vector<std::string> Run(PXBConversionRun& run, const std::vector<PXBSourceFile>& files,
                               const std::vector<std::string>& formats, uint32_t workers = 1) {
    // One zero entry per worker. The size of this list sets how many workers the run uses.
    std::vector<uint32_t> processors(workers, 0);
    EXPECT_EQ(run.StartOn(files, formats, formats, processors),
              PXBConversionRun::StartResult::kStarted);
    std::vector<std::string> lines;
    // Polls for at most 6000 × 5 ms, about 30 seconds. A run that is still going after that fails
    // the expectation below.
    for (int i = 0; i < 6000 && run.Running(); ++i) {
      for (auto& line : run.Tick()) lines.push_back(line);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(run.Running()) << "the run did not end";
    return lines;
  }

  // Message 221 becomes "<221>", so status lines can be matched by message number and the text
  // that follows it.
  static std::string Text(int number) { return "<" + std::to_string(number) + ">"; }

  PXBConversionRun NewRun() { return PXBConversionRun(*registry_, &Text, dir_ + "loadoptions.ini"); }

  static inline PXBPluginRegistry* registry_ = nullptr;
  std::string dir_;
  std::string record_;
};

// Slice(n, i, k) gives worker i the range [floor(n·i/k), floor(n·(i+1)/k)). For 10 files on 3
// workers that is 0–3, 3–6 and 6–10. For 1 file on 2 workers, worker 0 gets the empty range 0–0.
TEST_F(ConversionTest, SlicesFollowTheFloorRule) {
  EXPECT_EQ(PXBConversionRun::Slice(10, 0, 3), std::make_pair(0u, 3u));
  EXPECT_EQ(PXBConversionRun::Slice(10, 1, 3), std::make_pair(3u, 6u));
  EXPECT_EQ(PXBConversionRun::Slice(10, 2, 3), std::make_pair(6u, 10u));
  EXPECT_EQ(PXBConversionRun::Slice(1, 0, 2), std::make_pair(0u, 0u));
}

// Destination sizes from the prepare section, with the percentage and aspect rules.
struct PrepareCase {
  const char* source;
  const char* prepare;
  const char* destination;
};

class PrepareTest : public ConversionTest, public testing::WithParamInterface<PrepareCase> {};

// A single Process step on a single source must leave exactly one record line.
TEST_P(PrepareTest, SizesTheDestination) {
  PXBConversionRun run = NewRun();
  std::string format = Format("f", {{65010, "Process - A", GetParam().prepare, ""}});
  Run(run, {Source("a.probe", GetParam().source)}, {format});
  std::vector<std::string> lines = Lines(record_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Field(lines[0], "dst"), GetParam().destination);
}

// Worked cases. 801 wide at 50% gives 400, and Height=0 keeps the aspect, 600·400/801 = 299.6,
// floored to 299. Width=200 gives 600·200/800 = 150. Height=60 gives 80. A 1x1000 source at
// Height=1 would be 0 wide and is raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PrepareTest,
    testing::Values(PrepareCase{"800x600", "Percentage=1\nWidth=50\nHeight=0", "400x300"},
                    PrepareCase{"801x600", "Percentage=1\nWidth=50\nHeight=0", "400x299"},
                    PrepareCase{"800x600", "Width=200\nHeight=0", "200x150"},
                    PrepareCase{"800x600", "Width=0\nHeight=60", "80x60"},
                    PrepareCase{"800x600", "", "800x600"},          // defaults: the source's size
                    PrepareCase{"800x600", "Width=0\nHeight=0", "800x600"},  // not a resize
                    PrepareCase{"1x1000", "Width=0\nHeight=1", "1x1"}));  // never 0 wide

// Sizes that cannot be had fail the pair with the reason instead of wrapping around.
TEST_F(ConversionTest, ImpossiblePrepareSizesFailThePairWithTheReason) {
  PXBConversionRun run = NewRun();
  std::string negative = Format("negative", {{65010, "Process - A", "Width=-5\nHeight=10", ""}});
  // Percentage=1 with 70000 on a 70000x100 source gives 49000000 x 70000, a size that cannot be
  // had.
  std::string huge = Format("huge", {{65010, "Process - A", "Percentage=1\nWidth=70000\nHeight=70000", ""}});
  Run(run, {Source("a.probe", "70000x100")}, {negative, huge});
  EXPECT_EQ(run.Total().failed, 2u);
  EXPECT_THAT(Lines(dir_ + "negative.log"),
              testing::Contains(HasSubstr("[Prepare - Process - A] Width=-5 is negative")));
  EXPECT_THAT(Lines(dir_ + "huge.log"), testing::Contains(HasSubstr("49000000 x 70000 pixels")));
  // Both pairs fail before the step is called, so the probe records nothing.
  EXPECT_TRUE(Lines(record_).empty());  // the step never ran
}

TEST_F(ConversionTest, SkippedResizeAndAlternatingWorkImagesKeepTheLoadedImage) {
  PXBConversionRun run = NewRun();
  // The resize to 0x0 does nothing. The two A steps then write two separate work images: the first
  // A reads the loaded image and the second reads the first one's result.
  std::string first = Format("first", {{65010, "Process - Resize", "Width=0\nHeight=0", ""},
                                       {65020, "Process - A", "Width=10\nHeight=10", ""},
                                       {65030, "Process - A", "Width=20\nHeight=20", ""}});
  std::string second = Format("second", {{10, "Process - A", "Width=5\nHeight=5", ""}});
  Run(run, {Source("a.probe", "64x48")}, {first, second});
  std::vector<std::string> lines = Lines(record_);
  ASSERT_EQ(lines.size(), 3u);  // the resize to 0 x 0 was skipped
  std::string loaded = Field(lines[0], "srcid");
  EXPECT_EQ(Field(lines[0], "src"), "64x48");
  EXPECT_EQ(Field(lines[1], "srcid"), Field(lines[0], "dstid"));  // W1 feeds the next step
  EXPECT_NE(Field(lines[1], "dstid"), Field(lines[0], "dstid"));  // which writes W2
  EXPECT_NE(Field(lines[1], "dstid"), loaded);
  // The second format starts over from the loaded image, not from the last work image of the first
  // format.
  EXPECT_EQ(Field(lines[2], "srcid"), loaded);  // the next format starts from the loaded image
  EXPECT_EQ(Field(lines[2], "src"), "64x48");
  // The destination carries its source's items only: the loaded orientation, once.
  EXPECT_EQ(Field(lines[1], "items"), "1");
  EXPECT_EQ(Field(lines[2], "items"), "1");
}

TEST_F(ConversionTest, OperationsRunInIndexOrderAndSavesAreLogged) {
  PXBConversionRun run = NewRun();
  // The save is added first but has the higher index, so process A runs before it.
  std::string format = Format("f", {{65100, "Save - Probe", "", ""},
                                    {1010, "Process - A", "Width=3\nHeight=2", ""}});
  std::vector<std::string> status = Run(run, {Source("pic.probe", "8x8")}, {format});
  std::vector<std::string> lines = Lines(record_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("process A"));
  EXPECT_EQ(Field(lines[1], "size"), "3x2");  // the save got the processed image
  EXPECT_TRUE(fs::exists(dir_ + "out/pic.probeout"));

  std::vector<std::string> log = Lines(dir_ + "f.log");
  ASSERT_EQ(log.size(), 2u);
  // Each log line starts with a hex number, a date and a 12-hour time with am/pm, followed by the
  // message that is captured.
  std::regex stamp("^0x[0-9a-f]+ \\d\\d-\\d\\d-\\d\\d \\d\\d[ap]m:\\d\\d:\\d\\d: (.*)$");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(log[0], match, stamp)) << log[0];
  EXPECT_EQ(match[1].str(), "success - loaded " + dir_ + "in/pic.probe");
  ASSERT_TRUE(std::regex_match(log[1], match, stamp)) << log[1];
  EXPECT_EQ(match[1].str(), "success - saved to " + dir_ + "out/pic.probeout");

  // The status lines carry messages 221 and 225–228 with the file name, the counters and the
  // paths.
  EXPECT_THAT(status, testing::Contains(testing::EndsWith("<221>pic.probe")));
  EXPECT_THAT(status, testing::Contains(testing::EndsWith("<225>1<226>1<227>" + dir_ + "in/pic.probe")));
  EXPECT_THAT(status, testing::Contains(testing::EndsWith("<228>" + dir_ + "out/pic.probeout")));
  EXPECT_EQ(run.Total().succeeded, 1u);
}

TEST_F(ConversionTest, FailuresCountPerPairAndTheRunGoesOn) {
  PXBConversionRun run = NewRun();
  std::string good = Format("good", {{65100, "Save - Probe", "", ""}});
  std::string missing = Format("missing", {{10, "Process - Nothing", "", ""},
                                           {65100, "Save - Probe", "", ""}});
  std::string noFolder = Format("nofolder", {{65100, "Save - Probe", "", ""}}, 0, "");
  std::vector<std::string> status =
      Run(run,
          {Source("a.probe", "4x4"), Source("b.probe", "fail"), Source("c.probe", "throw"),
           Source("d.unknown", "4x4"), Source("e.probe", "2x2")},
          {good, missing, noFolder});
  // Five sources times three formats gives 15 pairs. Only a and e succeed, and only through the
  // good format.
  EXPECT_EQ(run.Total().total, 15u);
  EXPECT_EQ(run.Total().succeeded, 2u);  // a and e through the good format
  EXPECT_EQ(run.Total().failed, 13u);
  EXPECT_TRUE(fs::exists(dir_ + "out/e.probeout"));
  EXPECT_THAT(status, testing::Contains(HasSubstr("<223>" + dir_ + "in/d.unknown: no loader reads")));
  EXPECT_THAT(status, testing::Contains(HasSubstr("<223>" + dir_ + "in/b.probe: code 5")));
  EXPECT_THAT(Lines(dir_ + "good.log"),
              testing::Contains(HasSubstr("ERROR - failed loading " + dir_ + "in/b.probe")));
  EXPECT_THAT(Lines(dir_ + "missing.log"),
              testing::Contains(HasSubstr("ERROR - no plugin function Process - Nothing")));
  EXPECT_THAT(Lines(dir_ + "nofolder.log"),
              testing::Contains(HasSubstr("ERROR - the format has no output directory")));
  // No record line names any folder other than out/, so the missing and nofolder formats never
  // reached their save.
  for (const std::string& line : Lines(record_)) EXPECT_THAT(line, HasSubstr("/out/"));
}

TEST_F(ConversionTest, CollectingFormatGetsEveryFileInOrderAndOneClosingCall) {
  for (uint32_t workers : {1u, 2u}) {
    SCOPED_TRACE(workers);
    fs::remove(record_);
    PXBConversionRun run = NewRun();
    // In many-to-one mode the save is called once per file and then once more with a closing call.
    // The tag marks this format's record lines.
    std::string collect = Format("collect", {{65101, "Save - Probe", "", "Tag=collect"}}, kManyToOne);
    std::string plain = Format("plain", {{65100, "Save - Probe", "", "Mime=image/none"}});
    std::vector<PXBSourceFile> files;
    for (int i = 0; i < 7; ++i) files.push_back(Source("f" + std::to_string(i) + ".probe", "3x3"));
    // The failing file goes in before f6 so that it is not the last one. The collection still has
    // to go on to f6 and then close.
    files.insert(files.begin() + 6, Source("broken.probe", "fail"));  // not the last one
    Run(run, files, {collect, plain}, workers);

    std::vector<std::string> order, threads;
    for (const std::string& line : Lines(record_)) {
      if (Field(line, "tag") != "collect") continue;
      threads.push_back(Field(line, "thread"));
      // A closing record line starts with "close". Any other line has a five-character lead before
      // the path, and the path's stem gives the file name.
      if (line.rfind("close", 0) == 0) {
        order.push_back("close");
      } else {
        order.push_back(fs::path(line.substr(5, line.find(' ', 5) - 5)).stem());
      }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "f6", "close"}));
    // With two workers the collecting format's calls must still all come from one thread.
    EXPECT_EQ(std::set<std::string>(threads.begin(), threads.end()).size(), 1u);
    // The broken file fails once in each of the two formats.
    EXPECT_EQ(run.Total().failed, 2u);
  }
}

TEST_F(ConversionTest, CollectionIsClosedEvenWhenTheLastFileFails) {
  PXBConversionRun run = NewRun();
  std::string collect = Format("collect", {{65101, "Save - Probe", "", "Tag=collect"}}, kManyToOne);
  // The last file fails, yet the closing call must still follow a.
  Run(run, {Source("a.probe", "2x2"), Source("z.probe", "fail")}, {collect});
  std::vector<std::string> lines = Lines(record_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("close", 0), 0u);
}

TEST_F(ConversionTest, UploadRequestsFollowTheSaveResultAndMimeType) {
  PXBConversionRun run = NewRun();
  std::string upload = Format("up", {{65100, "Save - Probe", "", ""}}, 0, "out", true);
  // The three formats all ask for an upload. Only "up" qualifies: "none" reports the mime type
  // image/none, and "failing" has a save that returns 2.
  std::string none = Format("none", {{65100, "Save - Probe", "", "Mime=image/none"}}, 0, "o2", true);
  std::string failing = Format("failing", {{65100, "Save - Probe", "", "Result=2"}}, 0, "o3", true);
  std::vector<std::string> status = Run(run, {Source("a.probe", "2x2")}, {upload, none, failing});
  ASSERT_EQ(run.Uploads().size(), 1u);
  const PXBUploadRequest& request = run.Uploads()[0];
  EXPECT_EQ(request.site, 0);
  EXPECT_STREQ(request.path.CStr(), (dir_ + "out/a.probeout").c_str());
  EXPECT_STREQ(request.user.CStr(), "user");
  EXPECT_STREQ(request.password.CStr(), "secret");
  EXPECT_STREQ(request.mime.CStr(), "image/probe");
  EXPECT_THAT(status, testing::Contains(testing::EndsWith("<210>" + dir_ + "out/a.probeout")));
  // A 210 line with the uploaded path and a bare 209 line both appear in the status.
  EXPECT_THAT(status, testing::Contains(testing::EndsWith("<209>")));
}

TEST_F(ConversionTest, CancelStopsTheWorkersAndDropsUploads) {
  PXBConversionRun run = NewRun();
  std::string format = Format("f", {{65100, "Save - Probe", "", ""}}, 0, "out", true);
  std::vector<PXBSourceFile> files;
  for (int i = 0; i < 400; ++i) files.push_back(Source("f" + std::to_string(i) + ".probe", "300x300"));
  // 400 files on two workers, so the run is still going when it is paused and cancelled.
  ASSERT_EQ(run.StartOn(files, {format}, {format}, {0, 0}), PXBConversionRun::StartResult::kStarted);
  run.Pause();
  run.Cancel();  // a paused run is resumed so that its workers can stop
  std::vector<std::string> lines;
  for (int i = 0; i < 6000 && run.Running(); ++i) {
    for (auto& line : run.Tick()) lines.push_back(line);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(run.Running());
  // Fewer than all 400 pairs finished, and any uploads that were queued are dropped.
  EXPECT_LT(run.Total().succeeded + run.Total().failed, 400u);
  EXPECT_TRUE(run.Uploads().empty());
  EXPECT_THAT(lines, testing::Contains(testing::EndsWith("<214>")));
  EXPECT_THAT(lines, testing::Contains(testing::EndsWith("<216>")));
}

TEST_F(ConversionTest, NothingToDoStartsNothing) {
  PXBConversionRun run = NewRun();
  std::string format = Format("f", {{65100, "Save - Probe", "", ""}});
  // Start refuses an empty file list or an empty format list, and Tick then has nothing to report.
  EXPECT_EQ(run.Start({}, {format}, {format}, false), PXBConversionRun::StartResult::kNoFiles);
  EXPECT_EQ(run.Start({Source("a.probe", "1x1")}, {}, {}, false),
            PXBConversionRun::StartResult::kNoFormats);
  EXPECT_TRUE(run.Tick().empty());
}

TEST_F(ConversionTest, LogFilesAreEmptiedOnceBeforeTheRun) {
  std::string format = Format("f", {{65100, "Save - Probe", "", ""}});
  std::ofstream(dir_ + "f.log") << "old line\n";
  PXBConversionRun run = NewRun();
  // Two workers write to the same log. It is emptied once before the run, never per file, so both
  // files' two lines remain.
  Run(run, {Source("a.probe", "1x1"), Source("b.probe", "1x1")}, {format}, 2);
  std::vector<std::string> log = Lines(dir_ + "f.log");
  EXPECT_EQ(log.size(), 4u);  // loaded + saved for both files, and the old line is gone
}

// A run empties a log only when the definition file asks for it; without a number for the flag
// the earlier lines stay, though the editors show such a format's log as emptied.
struct LogFlagCase {
  const char* name;
  const char* line;  // in place of the "LogFileOverwrite=1" line the format was saved with
  bool emptied;
};

// Prints only the case name, so gtest reports a failing case by its name.
void PrintTo(const LogFlagCase& c, std::ostream* os) { *os << c.name; }

class ConversionLogFlagTest : public ConversionTest,
                              public testing::WithParamInterface<LogFlagCase> {};

TEST_P(ConversionLogFlagTest, EmptiesTheLogOnlyWhenTheFormatSaysSo) {
  const LogFlagCase& c = GetParam();
  std::string format = Format("f", {{65100, "Save - Probe", "", ""}});
  std::string text;
  {
    // The saved .pbf is read as bytes, because its lines end in CRLF and the replacement must
    // match "\r\n" exactly.
    std::ifstream in(format, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string saved = "LogFileOverwrite=1\r\n";
  size_t at = text.find(saved);
  ASSERT_NE(at, std::string::npos) << text;
  // Swaps the flag line for the case's line. The empty case removes the key entirely.
  text.replace(at, saved.size(), c.line);
  std::ofstream(format, std::ios::binary | std::ios::trunc) << text;
  std::ofstream(dir_ + "f.log") << "old line\n";

  PXBConversionRun run = NewRun();
  Run(run, {Source("a.probe", "1x1")}, {format});
  std::vector<std::string> log = Lines(dir_ + "f.log");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front() == "old line", !c.emptied);
  // One file gives a loaded line and a saved line, after the old line when it is kept.
  EXPECT_EQ(log.size(), c.emptied ? 2u : 3u);  // loaded + saved, after the old line if it stays
}

// The generator uses each case's name as the test name. gtest accepts only letters, digits and
// underscores here, and all four names fit.
INSTANTIATE_TEST_SUITE_P(
    Flags, ConversionLogFlagTest,
    testing::Values(LogFlagCase{"Set", "LogFileOverwrite=1\r\n", true},
                    LogFlagCase{"Cleared", "LogFileOverwrite=0\r\n", false},
                    LogFlagCase{"Missing", "", false},
                    LogFlagCase{"NoNumber", "LogFileOverwrite=yes\r\n", false}),
    [](const testing::TestParamInfo<LogFlagCase>& info) { return std::string(info.param.name); });

TEST_F(ConversionTest, ManyFilesOnTwoWorkersAddUp) {
  std::string format = Format("f", {{10, "Process - A", "Width=8\nHeight=8", ""},
                                    {65100, "Save - Probe", "", ""}});
  std::vector<PXBSourceFile> files;
  for (int i = 0; i < 500; ++i) files.push_back(Source("f" + std::to_string(i) + ".probe", "16x16"));
  PXBConversionRun run = NewRun();
  Run(run, files, {format}, 2);
  // All 500 files succeed and none fail, split across two workers.
  EXPECT_EQ(run.Total().succeeded, 500u);
  EXPECT_EQ(run.Total().failed, 0u);
}

}  // namespace
