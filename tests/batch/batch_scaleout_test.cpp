// pixbrook-batch for scripts and clusters: output names from a template, the folder structure
// kept below the output folder, --if-exists, shares of the sources (--shard) and the results
// file (--json), all through the command line.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "tests/batch/batch_support.h"

namespace pxb::batchtest {
namespace {

using testing::HasSubstr;

// ScaleOutTest extends the scratch-folder fixture with helpers that write a format file, list what
// a run wrote, and set environment variables for the program. Every test below builds its format
// through Format, so output lands in dir_ + spec.out.
class ScaleOutTest : public BatchTest {
 protected:
  // The defaults describe a one-to-one format that saves a bitmap into dir_/out, with no template
  // and no kept folders. Callers use designated initializers, which must follow the field order
  // here, so reordering these fields breaks those calls.
  struct FormatSpec {
    std::string out = "out";
    int32_t operation = kOperationSaveBitmap;
    const char* saver = "Save - Save Bitmap";
    bool halfSize = false;
    // An empty template means no template: outputs keep their source names, and the saved format
    // carries no "NameTemplate" key, as WithoutKeepFoldersEverythingLandsInTheOutputFolder checks.
    std::string nameTemplate = "";
    bool keepFolders = false;
    int32_t outputMode = kOneToOne;
  };

  // Writes the format to dir_/name.pbf, with its log at dir_/name.log, and returns that path for
  // --format. A failed save is recorded as a test failure, but the path is still returned.
  std::string Format(const std::string& name, const FormatSpec& spec) {
    PXBOutputFormat format;
    format.SetOutputDirectory((dir_ + spec.out).c_str());
    format.SetLogFile((dir_ + name + ".log").c_str(), 1);
    format.SetOutputMode(spec.outputMode);
    format.SetNameTemplate(spec.nameTemplate);
    format.SetKeepFolders(spec.keepFolders);
    // The resize is added before the saver, so the saved picture is the shrunk one.
    // NameTemplateTest relies on this to get 10 x 5 from a 20 x 10 source.
    if (spec.halfSize) {
      PXBOperation resize(kOperationResize, "Process - Resize", "");
      resize.AddSection("Prepare - Process - Resize");
      resize.AddInt("Width", 50);
      resize.AddInt("Height", 50);
      resize.AddInt("Percentage", 1);
      format.AddOrReplaceOperation(resize);
    }
    format.AddOrReplaceOperation(PXBOperation(spec.operation, spec.saver, ""));
    std::string path = dir_ + name + ".pbf";
    EXPECT_EQ(format.Save(path.c_str()), 0);
    return path;
  }

  // Every file below dir_/folder, as paths relative to it, sorted.
  std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> names;
    // A folder the run never created gives an empty list, so a test can expect {} where nothing
    // was written.
    if (!fs::exists(dir_ + folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ + folder)) {
      if (entry.is_regular_file()) {
        names.push_back(fs::relative(entry.path(), dir_ + folder).string());
      }
    }
    // Sorting is by byte, so " (2)" sorts before ".bmp" because a space comes before a dot. That
    // is why listings put "photo (2).bmp" ahead of "photo.bmp".
    std::sort(names.begin(), names.end());
    return names;
  }

  // Sets environment variables for the programs a test starts, and removes them afterwards.
  class Environment {
   public:
    // Variables are set in the map's key order. The program sees them because Batch starts it
    // through std::system, which inherits this process's environment.
    explicit Environment(const std::map<std::string, std::string>& values) {
      for (const auto& [name, value] : values) {
        names_.push_back(name);
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    // Each name is unset on destruction, whatever value it held before construction.
    ~Environment() {
      for (const std::string& name : names_) unsetenv(name.c_str());
    }

   private:
    std::vector<std::string> names_;
  };
};

// ---- names

struct NameCase {
  const char* name;
  const char* nameTemplate;
  std::vector<std::string> sources;  // bitmaps of 20 x 10 below in/
  // Every file below out/ after the run, sorted as Tree returns it.
  std::vector<std::string> listing;
};

class NameTemplateTest : public ScaleOutTest, public testing::WithParamInterface<NameCase> {};

TEST_P(NameTemplateTest, NamesEveryOutput) {
  const NameCase& c = GetParam();
  // TZ=UTC turns the file time into a fixed calendar day on any host, so "{date}" expands to
  // 2021-03-04 rather than a neighbouring day in a distant time zone.
  Environment utc(std::map<std::string, std::string>{{"TZ", "UTC"}});
  std::string arguments;
  for (const std::string& source : c.sources) {
    WriteBitmap(dir_ + "in/" + source, 20, 10);
    // 2021-03-04 12:00:00 UTC, for {date} of a file without EXIF.
    struct timespec times[2] = {{1614859200, 0}, {1614859200, 0}};
    // Both access and modification times are set, and the FileDate case expects the output name to
    // carry this day.
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "in/" + source).c_str(), times, 0), 0);
    arguments += " in/" + source;
  }
  // halfSize makes the Size case name its output from the saved 10 x 5 picture, not the 20 x 10
  // source.
  std::string format = Format("f", {.halfSize = true});
  // The template is quoted for the shell so braces and spaces reach the program unchanged. Sources
  // follow as relative paths, since Batch runs inside dir_.
  Result result =
      Batch("--quiet --format " + Quote(format) + " --name " + Quote(c.nameTemplate) + arguments);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Tree("out"), c.listing);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, NameTemplateTest,
    testing::Values(
        // The size is the saved picture's: half of 20 x 10.
        NameCase{"Size", "{name}_{width}x{height}", {"a.bmp"}, {"a_10x5.bmp"}},
        NameCase{"RunningNumber", "{n}-{name}", {"a.bmp", "b.bmp"}, {"1-a.bmp", "2-b.bmp"}},
        NameCase{"Extension", "{name}-{ext}", {"a.bmp"}, {"a-bmp.bmp"}},
        NameCase{"FileDate", "{date} {name}", {"a.bmp"}, {"2021-03-04 a.bmp"}},
        // Two pictures asking for one name: the run never replaces its own output.
        NameCase{"SameNameTwice", "photo", {"a.bmp", "b.bmp"}, {"photo (2).bmp", "photo.bmp"}},
        NameCase{"SameSizeTwice", "{width}", {"a.bmp", "b.bmp"}, {"10 (2).bmp", "10.bmp"}},
        NameCase{"DotsInside", "{name}.v2", {"a.bmp"}, {"a.v2.bmp"}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A JPEG with an APP1 "Exif" block: IFD0 points at the EXIF IFD, whose entries (all
// DateTimeOriginal, ASCII, 20 bytes) point at the date text.
struct ExifCase {
  const char* name;
  uint16_t entries;     // the EXIF IFD's entry count as written (only one entry follows)
  uint32_t dateOffset;  // where the entry says the text is; 44 is where it is
  const char* date;
  const char* expected;  // the output's name
};

class ExifDateTest : public ScaleOutTest, public testing::WithParamInterface<ExifCase> {};

TEST_P(ExifDateTest, DateComesFromExifOrElseFromTheFile) {
  const ExifCase& c = GetParam();
  Environment utc(std::map<std::string, std::string>{{"TZ", "UTC"}});
  WriteBitmap(dir_ + "in/shot.bmp", 8, 8);
  // The batch program itself turns a bitmap into a JPEG in dir_/jpeg, so the test gets a valid
  // JPEG without carrying its bytes.
  std::string toJpeg = Format("j", {.out = "jpeg", .operation = kOperationSaveJpeg,
                                    .saver = "Save - Save JPEG"});
  ASSERT_EQ(Batch("--quiet --format " + Quote(toJpeg) + " in/shot.bmp").exitCode, 0);
  std::string jpeg = Read("jpeg/shot.jpg");
  // More than two bytes are needed because the APP1 block is spliced in after the first two and
  // the rest of the file follows it.
  ASSERT_GT(jpeg.size(), 2u);
  // These are little-endian writers, matching the "II" byte order that the TIFF header declares.
  auto u16 = [](int v) {
    return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
  };
  auto u32 = [&](uint32_t v) { return u16(v & 0xffff) + u16(v >> 16); };
  std::string tiff("II*\0\x08\0\0\0", 8);
  // IFD0 is 18 bytes: a 2-byte count, one 12-byte entry and a 4-byte next-IFD offset of 0. So 8 +
  // 18 = 26 is where its entry points.
  tiff += u16(1) + u16(0x8769) + u16(4) + u32(1) + u32(26) + u32(0);          // IFD0 at 8
  // The EXIF IFD is also 18 bytes, so the text starts at 26 + 18 = 44. Only c.entries and
  // c.dateOffset vary between cases.
  tiff += u16(c.entries) + u16(0x9003) + u16(2) + u32(20) + u32(c.dateOffset) + u32(0);  // at 26
  // 19 characters plus a NUL fill the 20 bytes the entry declares, and every case's date is
  // exactly 19 characters long.
  tiff += std::string(c.date, 19) + std::string(1, '\0');                   // at 44
  std::string segment = std::string("Exif\0\0", 6) + tiff;
  // The JPEG length field counts its own two bytes: 6 + 64 bytes of TIFF data gives 70, written as
  // 72, high byte first.
  int length = static_cast<int>(segment.size()) + 2;
  std::string app1 = std::string("\xff\xe1") + static_cast<char>(length >> 8) +
                     static_cast<char>(length & 0xff) + segment;
  std::string photo = dir_ + "in/shot.jpg";
  std::ofstream(photo, std::ios::binary) << jpeg.substr(0, 2) + app1 + jpeg.substr(2);
  // 2021-03-04 12:00:00 UTC
  struct timespec times[2] = {{1614859200, 0}, {1614859200, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);

  // Format "f" saves a bitmap, so the output ends in ".bmp" while {name} gives "shot". {date}
  // comes from EXIF when the block is usable, and from the file time set above otherwise.
  Result result = Batch("--quiet --format " + Quote(Format("f", {})) + " --name '{date}_{name}'" +
                        " in/shot.jpg");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Tree("out"), (std::vector<std::string>{c.expected}));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ExifDateTest,
    testing::Values(
        ExifCase{"DateTaken", 1, 44, "2019:07:14 10:20:30", "2019-07-14_shot.bmp"},
        // Whatever the block gets wrong, the file's date stands in.
        ExifCase{"NoClock", 1, 44, "0000:00:00 00:00:00", "2021-03-04_shot.bmp"},
        ExifCase{"NotADate", 1, 44, "yesterday at noon  ", "2021-03-04_shot.bmp"},
        ExifCase{"TextPastTheEnd", 1, 0xfffffff0, "2019:07:14 10:20:30", "2021-03-04_shot.bmp"},
        ExifCase{"MoreEntriesThanBytes", 0xffff, 44, "2019:07:14 10:20:30",
                 "2021-03-04_shot.bmp"}),
    [](const testing::TestParamInfo<ExifCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  const char* nameTemplate;
  const char* message;
};

class RefusedTemplateTest : public ScaleOutTest,
                            public testing::WithParamInterface<RefusedCase> {};

// On the command line, a bad template ends the run with exit 2 before the log is opened or the
// output folder is made.
TEST_P(RefusedTemplateTest, OnTheCommandLineStopsBeforeAnyFile) {
  const RefusedCase& c = GetParam();
  WriteBitmap(dir_ + "in/a.bmp", 4, 4);
  Result result = Batch("--format " + Quote(Format("f", {})) + " --name " +
                        Quote(c.nameTemplate) + " in/a.bmp");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr(c.message));
  EXPECT_FALSE(fs::exists(dir_ + "out"));
  EXPECT_FALSE(fs::exists(dir_ + "f.log"));
}

TEST_P(RefusedTemplateTest, InAFormatFailsEveryPictureOfIt) {
  const RefusedCase& c = GetParam();
  // Format stores an empty template as no template, so this case has nothing to refuse when it
  // comes from a format.
  if (*c.nameTemplate == '\0') GTEST_SKIP() << "an empty template in a format keeps the names";
  WriteBitmap(dir_ + "in/a.bmp", 4, 4);
  Result result = Batch("--format " + Quote(Format("f", {.nameTemplate = c.nameTemplate})) +
                        " in/a.bmp");
  // Here the template is read with the format, so the run starts and then fails its picture with
  // exit 1. The reason goes to stderr and to the format's log, and nothing is saved.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("cannot name its files: "));
  EXPECT_THAT(result.err, HasSubstr(c.message));
  EXPECT_THAT(Read("f.log"), HasSubstr("ERROR - the format " + dir_ + "f.pbf cannot name its "
                                       "files: "));
  EXPECT_EQ(Tree("out"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedTemplateTest,
    testing::Values(
        RefusedCase{"Parent", "../{name}", "may not hold a folder separator"},
        RefusedCase{"Absolute", "/tmp/{name}", "may not hold a folder separator"},
        RefusedCase{"Backslash", "a\\b", "may not hold a folder separator"},
        RefusedCase{"OnlyDots", "..", "names a folder, not a file"},
        RefusedCase{"Unknown", "{name}-{size}", "unknown placeholder {size}"},
        RefusedCase{"Unclosed", "{name", "\"{\" without its pair"},
        RefusedCase{"ControlByte", "a\tb", "control character"},
        RefusedCase{"Empty", "", "--name needs a template"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A name that only turns out empty for one picture fails that picture and no other.
TEST_F(ScaleOutTest, AnEmptyExpandedNameFailsThatPictureOnly) {
  // {ext} of "a.bmp" gives "bmp", so that picture is saved as bmp.bmp. The hidden file's empty
  // name fails on its own, and exit 1 marks a run with a failed picture.
  WriteBitmap(dir_ + "in/.bmp", 4, 4);  // a hidden file: its name has no extension
  WriteBitmap(dir_ + "in/a.bmp", 4, 4);
  Result result =
      Batch("--format " + Quote(Format("f", {})) + " --name '{ext}' in/.bmp in/a.bmp");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr(dir_ + "in/.bmp: cannot name the output file: the name "
                                    "template gives an empty name"));
  EXPECT_EQ(Tree("out"), (std::vector<std::string>{"bmp.bmp"}));
  EXPECT_THAT(Read("f.log"), HasSubstr("ERROR - cannot name the output file: the name template "
                                       "gives an empty name"));
}

// ---- folders

struct FolderCase {
  const char* name;
  bool byFormat;  // the format's "KeepFolders" instead of --keep-folders
  // Set in the format in every case, and also passed as --name when the run uses --keep-folders.
  // An empty value means no template.
  const char* nameTemplate;
  std::vector<std::string> listing;
};

class KeepFoldersTest : public ScaleOutTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(KeepFoldersTest, MirrorsTheScannedFolders) {
  const FolderCase& c = GetParam();
  // in/a/b must be made here. in/sub comes from BatchTest::SetUp, and WriteBitmap writes through
  // std::ofstream, which creates no folders.
  fs::create_directories(dir_ + "in/a/b");
  fs::create_directories(dir_ + "single");
  WriteBitmap(dir_ + "in/top.bmp", 4, 4);
  WriteBitmap(dir_ + "in/a/b/deep.bmp", 4, 4);
  WriteBitmap(dir_ + "in/sub/mid.bmp", 4, 4);
  WriteBitmap(dir_ + "single/alone.bmp", 4, 4);  // added on its own: lands in the output folder
  std::string format = Format("f", {.nameTemplate = c.nameTemplate, .keepFolders = c.byFormat});
  // "in" is scanned as a folder, so paths below it are mirrored. single/alone.bmp is named
  // directly, so it has no path below a scanned folder.
  std::string arguments = "--quiet --format " + Quote(format) + " in single/alone.bmp";
  // The setting comes either from the option or from the format, never from both in one case.
  if (!c.byFormat) arguments += " --keep-folders";
  if (*c.nameTemplate != '\0' && !c.byFormat) arguments += std::string(" --name ") + c.nameTemplate;
  Result result = Batch(arguments);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // In the WithTemplate listing, "x-alone.bmp" comes after "sub/x-mid.bmp" because 'x' sorts after
  // 's'.
  EXPECT_EQ(Tree("out"), c.listing);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, KeepFoldersTest,
    testing::Values(FolderCase{"Option", false, "", {"a/b/deep.bmp", "alone.bmp", "sub/mid.bmp",
                                                     "top.bmp"}},
                    FolderCase{"Format", true, "", {"a/b/deep.bmp", "alone.bmp", "sub/mid.bmp",
                                                    "top.bmp"}},
                    FolderCase{"WithTemplate", false, "x-{name}",
                               {"a/b/x-deep.bmp", "sub/x-mid.bmp", "x-alone.bmp", "x-top.bmp"}}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST_F(ScaleOutTest, WithoutKeepFoldersEverythingLandsInTheOutputFolder) {
  fs::create_directories(dir_ + "in/a/b");
  WriteBitmap(dir_ + "in/a/b/deep.bmp", 4, 4);
  WriteBitmap(dir_ + "in/top.bmp", 4, 4);
  // Without kept folders, both pictures from the scanned tree go flat into out/.
  EXPECT_EQ(Batch("--quiet --format " + Quote(Format("f", {})) + " in").exitCode, 0);
  EXPECT_EQ(Tree("out"), (std::vector<std::string>{"deep.bmp", "top.bmp"}));
  // A format that uses neither setting is written as formats were before them.
  EXPECT_THAT(Read("f.pbf"), testing::Not(HasSubstr("NameTemplate")));
  EXPECT_THAT(Read("f.pbf"), testing::Not(HasSubstr("KeepFolders")));
}

// ---- existing files

struct ExistsCase {
  const char* mode;
  std::vector<std::string> listing;
  bool oldKept;
  const char* logLine;
};

class IfExistsTest : public ScaleOutTest, public testing::WithParamInterface<ExistsCase> {};

// Each mode decides what happens to out/x.bmp, which already holds text before the run.
TEST_P(IfExistsTest, OverridesTheFormatSetting) {
  const ExistsCase& c = GetParam();
  WriteBitmap(dir_ + "in/x.bmp", 4, 4);
  fs::create_directories(dir_ + "out");
  // The file holds plain text, not a bitmap, so the check can tell the old file from a new output
  // by content alone.
  std::ofstream(dir_ + "out/x.bmp") << "older file";
  Result result = Batch("--quiet --format " + Quote(Format("f", {})) + " --if-exists " + c.mode +
                        " in/x.bmp");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Tree("out"), c.listing);
  // For rename, the old file keeps its name and the new picture takes "x (2).bmp".
  EXPECT_EQ(Read("out/x.bmp") == "older file", c.oldKept);
  EXPECT_THAT(Read("f.log"), HasSubstr(c.logLine));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, IfExistsTest,
    testing::Values(ExistsCase{"overwrite", {"x.bmp"}, false, "success - saved to"},
                    ExistsCase{"skip", {"x.bmp"}, true, "skipped - "},
                    ExistsCase{"rename", {"x (2).bmp", "x.bmp"}, true, "renamed - "}),
    [](const testing::TestParamInfo<ExistsCase>& info) { return std::string(info.param.mode); });

// ---- bad values

struct UsageCase {
  const char* name;
  const char* arguments;
  const char* message;
};

class ScaleOutUsageTest : public ScaleOutTest, public testing::WithParamInterface<UsageCase> {};

// Every case exits 2 and leaves neither out/ nor r.json, which shows the options are checked
// before any picture is read.
TEST_P(ScaleOutUsageTest, IsRefusedBeforeAnyFileIsTouched) {
  const UsageCase& c = GetParam();
  WriteBitmap(dir_ + "in/a.bmp", 4, 4);
  Result result = Batch("--format " + Quote(Format("f", {})) + " " + c.arguments + " in/a.bmp");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr(c.message));
  EXPECT_FALSE(fs::exists(dir_ + "out"));
  EXPECT_FALSE(fs::exists(dir_ + "r.json"));
}

// In ShardPastCount, a count of 3 allows shard numbers 0 to 2 only, so 3/3 is out of range.
INSTANTIATE_TEST_SUITE_P(
    Values, ScaleOutUsageTest,
    testing::Values(
        UsageCase{"IfExistsUnknown", "--if-exists keep", "--if-exists takes overwrite, skip or"},
        UsageCase{"ShardPastCount", "--shard 3/3", "the shard number must be 0 to 2, not \"3\""},
        UsageCase{"ShardZeroCount", "--shard 0/0", "the shard count must be a number from 1"},
        UsageCase{"ShardWords", "--shard one/two", "the shard count must be a number"},
        UsageCase{"ShardNoSlash", "--shard 2", "expected K/N"},
        UsageCase{"ShardAutoNoScheduler", "--shard auto",
                  "needs a Kubernetes Indexed Job (JOB_COMPLETION_INDEX) or a Slurm job array"},
        UsageCase{"ShardAutoBadCount", "--shard auto/x", "the shard count must be a number"},
        UsageCase{"JsonNoFolder", "--json nowhere/r.json", "no such folder nowhere/"},
        UsageCase{"JsonIsFolder", "--json in", "--json in: is a folder"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// Many to One collects every picture into one output, so splitting the sources across shards is
// refused with exit 2 before any output exists.
TEST_F(ScaleOutTest, AManyToOneFormatRefusesShards) {
  WriteBitmap(dir_ + "in/a.bmp", 4, 4);
  std::string format = Format("f", {.operation = kOperationSaveGif, .saver = "Save - Save GIF",
                                    .outputMode = kManyToOne});
  Result result = Batch("--format " + Quote(format) + " --shard 0/2 in");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr("collects every picture into one file (Many to One), which "
                                    "shards cannot split"));
  EXPECT_FALSE(fs::exists(dir_ + "out"));
}

// ---- shards and results

class ShardTest : public ScaleOutTest {
 protected:
  // Five names in four folders give 20 sources, with widths 4 to 8 so pictures differ. in/sub
  // stays empty.
  void SetUp() override {
    ScaleOutTest::SetUp();
    for (const char* folder : {"in/a", "in/a/b", "in/c"}) fs::create_directories(dir_ + folder);
    for (int i = 0; i < 5; ++i) {
      for (const char* folder : {"in/", "in/a/", "in/a/b/", "in/c/"}) {
        sources_.push_back(std::string(folder) + "p" + std::to_string(i) + ".bmp");
        WriteBitmap(dir_ + sources_.back(), 4 + i, 4);
      }
    }
  }
  // The "path" of every entry of a results file.
  std::vector<std::string> ResultPaths(const std::string& json) {
    std::vector<std::string> paths;
    // Scans for each {"path": " opener. Its length is 10, so start is the first character of the
    // path, which runs to the next quote. Searching again from at + 1 moves past the current
    // match.
    for (size_t at = json.find("{\"path\": \""); at != std::string::npos;
         at = json.find("{\"path\": \"", at + 1)) {
      size_t start = at + 10;
      paths.push_back(json.substr(start, json.find('"', start) - start));
    }
    return paths;
  }
  // Paths relative to dir_, in creation order.
  std::vector<std::string> sources_;
};

TEST_F(ShardTest, ShardsTogetherWriteWhatOneRunWrites) {
  // Both formats number outputs with {n}. The parts tree equals the whole one only if each shard's
  // numbers match those of a single run over all sources.
  std::string whole = Format("whole", {.out = "whole", .nameTemplate = "{n}-{name}"});
  std::string parts = Format("parts", {.out = "parts", .nameTemplate = "{n}-{name}"});
  ASSERT_EQ(Batch("--quiet --keep-folders --format " + Quote(whole) + " in").exitCode, 0);
  // A multiset, so a source reported by two shards shows up twice and fails the comparison.
  std::multiset<std::string> seen;
  for (int k = 0; k < 3; ++k) {
    std::string json = "r" + std::to_string(k) + ".json";
    Result result = Batch("--quiet --keep-folders --format " + Quote(parts) + " --shard " +
                          std::to_string(k) + "/3 --json " + json + " in");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(Read(json), HasSubstr("\"shard\": \"" + std::to_string(k) + "/3\""));
    for (const std::string& path : ResultPaths(Read(json))) seen.insert(path);
  }
  // This guards against two empty trees comparing equal.
  ASSERT_EQ(Tree("whole").size(), sources_.size());
  EXPECT_EQ(Tree("parts"), Tree("whole"));
  // Every source in exactly one shard.
  std::multiset<std::string> expected;
  // Results name sources by absolute path, so the expected entries are prefixed with dir_.
  for (const std::string& source : sources_) expected.insert(dir_ + source);
  EXPECT_EQ(seen, expected);
}

TEST_F(ShardTest, TheSplitDependsOnThePathBelowTheFolderOnly) {
  // Both runs use the same format and shard 1/3; only the scanned folder's name changes between
  // them.
  std::string format = Format("f", {.out = "one"});
  ASSERT_EQ(Batch("--quiet --format " + Quote(format) + " --shard 1/3 --json r1.json in").exitCode,
            0);
  fs::rename(dir_ + "in", dir_ + "moved");
  ASSERT_EQ(
      Batch("--quiet --format " + Quote(format) + " --shard 1/3 --json r2.json moved").exitCode, 0);
  std::vector<std::string> first = ResultPaths(Read("r1.json"));
  std::vector<std::string> second = ResultPaths(Read("r2.json"));
  // Rewriting the prefix makes the lists equal only if the same relative paths fell into shard 1
  // both times.
  for (std::string& path : first) path.replace(0, (dir_ + "in").size(), dir_ + "moved");
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  // An empty share would make the two lists equal trivially.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

struct AutoCase {
  const char* name;
  std::map<std::string, std::string> environment;
  const char* shard;     // the argument
  const char* expected;  // the shard the results file names, or the message of exit 2
  // True when the run must exit 2 with expected in stderr.
  bool refused;
};

class ShardAutoTest : public ShardTest, public testing::WithParamInterface<AutoCase> {};

TEST_P(ShardAutoTest, ReadsTheScheduler) {
  const AutoCase& c = GetParam();
  // The variables are set for this case only and are unset when environment goes out of scope.
  Environment environment(c.environment);
  Result result = Batch("--quiet --format " + Quote(Format("f", {})) + " --shard " + c.shard +
                        " --json r.json in");
  // A refused run must leave neither a results file nor an output folder.
  if (c.refused) {
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr(c.expected));
    EXPECT_FALSE(fs::exists(dir_ + "r.json"));
    EXPECT_FALSE(fs::exists(dir_ + "out"));
    return;
  }
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(Read("r.json"), HasSubstr(std::string("\"shard\": \"") + c.expected + "\""));
}

// In SlurmFromOne, task id 5 minus the minimum 4 gives shard 1 of 3. SlurmGap has no minimum, so
// id 9 falls outside 0 to 2.
INSTANTIATE_TEST_SUITE_P(
    Schedulers, ShardAutoTest,
    testing::Values(
        AutoCase{"KubernetesCountVariable",
                 {{"JOB_COMPLETION_INDEX", "1"}, {"PIXBROOK_SHARD_COUNT", "3"}}, "auto", "1/3", false},
        AutoCase{"KubernetesCountArgument", {{"JOB_COMPLETION_INDEX", "2"}}, "auto/4", "2/4", false},
        AutoCase{"SlurmFromOne",
                 {{"SLURM_ARRAY_TASK_ID", "5"},
                  {"SLURM_ARRAY_TASK_COUNT", "3"},
                  {"SLURM_ARRAY_TASK_MIN", "4"}},
                 "auto", "1/3", false},
        AutoCase{"SlurmFromZero",
                 {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, "auto", "0/2", false},
        AutoCase{"KubernetesWithoutCount", {{"JOB_COMPLETION_INDEX", "0"}}, "auto",
                 "JOB_COMPLETION_INDEX is set, but not the number of shards", true},
        AutoCase{"KubernetesIndexPastCount",
                 {{"JOB_COMPLETION_INDEX", "3"}, {"PIXBROOK_SHARD_COUNT", "3"}}, "auto",
                 "JOB_COMPLETION_INDEX=3: the shard number must be 0 to 2", true},
        AutoCase{"SlurmGap",
                 {{"SLURM_ARRAY_TASK_ID", "9"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, "auto",
                 "SLURM_ARRAY_TASK_ID=9: the shard number must be 0 to 2", true}),
    [](const testing::TestParamInfo<AutoCase>& info) { return std::string(info.param.name); });

// Three sources get three statuses: good converts, bad fails to load, and kept is skipped because
// out/kept.bmp exists and --if-exists skip is given. One failure makes the exit code 1.
TEST_F(ScaleOutTest, ResultsNameOutputsStatusesAndReasons) {
  WriteBitmap(dir_ + "in/good.bmp", 4, 4);
  // Begins with "BM" but holds no header past it.
  std::ofstream(dir_ + "in/bad.bmp") << "BM but nothing else";
  WriteBitmap(dir_ + "in/kept.bmp", 4, 4);
  fs::create_directories(dir_ + "out");
  std::ofstream(dir_ + "out/kept.bmp") << "older file";
  Result result = Batch("--quiet --format " + Quote(Format("f", {})) +
                        " --if-exists skip --json r.json in/good.bmp in/bad.bmp in/kept.bmp");
  EXPECT_EQ(result.exitCode, 1);
  std::string json = Read("r.json");
  // Without --shard, the results file carries null for the shard.
  EXPECT_THAT(json, HasSubstr("\"shard\": null"));
  // The full entry is matched, key order and separators included, so changing the writer's layout
  // breaks this check.
  EXPECT_THAT(json, HasSubstr("{\"path\": \"" + dir_ + "in/good.bmp\", \"relative\": \"good.bmp\""
                              ", \"outputs\": [\"" + dir_ + "out/good.bmp\"], \"status\": "
                              "\"converted\", \"reason\": \"\"}"));
  EXPECT_THAT(json, HasSubstr("{\"path\": \"" + dir_ + "in/bad.bmp\", \"relative\": \"bad.bmp\""
                              ", \"outputs\": [], \"status\": \"failed\", \"reason\": \""));
  EXPECT_THAT(json, HasSubstr("{\"path\": \"" + dir_ + "in/kept.bmp\", \"relative\": \"kept.bmp\""
                              ", \"outputs\": [], \"status\": \"skipped\", \"reason\": \"" +
                              dir_ + "out/kept.bmp exists and is kept\"}"));
  EXPECT_EQ(Read("out/kept.bmp"), "older file");
  // Written whole under a temporary name first: nothing else is left beside it.
  std::vector<std::string> left;
  // Any file in dir_ whose name contains "r.json", such as a temporary beside it, would be listed
  // here.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    if (entry.path().filename().string().find("r.json") != std::string::npos) {
      left.push_back(entry.path().filename().string());
    }
  }
  EXPECT_EQ(left, std::vector<std::string>{"r.json"});
}

TEST_F(ScaleOutTest, ResultsEscapeWhatJsonCannotHoldAsItIs) {
  // The name holds a double quote, a backslash, the control byte 0x01 and a lone 0xff byte, which
  // is not valid UTF-8.
  std::string odd = "in/say \"hi\"\\\x01\xff.bmp";
  WriteBitmap(dir_ + odd, 4, 4);
  Result result = Batch("--quiet --format " + Quote(Format("f", {})) + " --json r.json in");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(Read("r.json"),
              HasSubstr("\"relative\": \"say \\\"hi\\\"\\\\\\u0001\\ufffd.bmp\""));
}

}  // namespace
}  // namespace pxb::batchtest
