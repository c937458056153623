// pixbrook-batch driven through its command line, with the real plugins of the application tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "outputformat/Outputformat.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

namespace {

std::string AppDir() {
  const char* dir = std::getenv("PXB_APP_DIR");
  return dir != nullptr ? dir : PXB_APP_DIR_BUILD;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A 24-bit bottom-up bitmap of one colour.
void WriteBitmap(const std::string& path, int width, int height) {
  int rowSize = (width * 3 + 3) / 4 * 4;
  int dataSize = rowSize * height;
  std::string file(54 + dataSize, '\0');
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  file[26] = 1;
  file[28] = 24;
  for (int i = 54; i < 54 + dataSize; ++i) file[i] = static_cast<char>(0x80);
  std::ofstream(path, std::ios::binary) << file;
}

class BatchTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "/pxbbatchXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
    fs::create_directories(dir_ + "in/sub");
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Result {
    int exitCode;
    std::string out;
    std::string err;
  };

  Result Batch(const std::string& arguments) {
    std::string command = "cd " + Quote(dir_) + " && PIXBROOK_HOME=" + Quote(dir_ + "home") + " " +
                          Quote(AppDir() + "/pixbrook-batch") + " " + arguments + " >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    auto read = [&](const char* name) {
      std::ifstream file(dir_ + name);
      std::stringstream s;
      s << file.rdbuf();
      return s.str();
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("out.txt"), read("err.txt")};
  }

  // A format that shrinks to half size and saves a bitmap into dir_/out.
  std::string HalfSizeBitmapFormat(const std::string& name, bool picasa = false) {
    PXBOutputFormat format;
    format.SetOutputDirectory((dir_ + "out").c_str());
    format.SetLogFile((dir_ + name + ".log").c_str(), 1);
    if (picasa) format.SetPicasaUpload(1, "someone@example.org", "hunter2");
    PXBOperation resize(kOperationResize, "Process - Resize", "");
    resize.AddSection("Prepare - Process - Resize");
    resize.AddInt("Width", 50);
    resize.AddInt("Height", 50);
    resize.AddInt("Percentage", 1);
    format.AddOrReplaceOperation(resize);
    format.AddOrReplaceOperation(PXBOperation(kOperationSaveBitmap, "Save - Save Bitmap", ""));
    std::string path = dir_ + name + ".pbf";
    EXPECT_EQ(format.Save(path.c_str()), 0);
    return path;
  }

  std::string dir_;
};

// Usage errors end with 2 and say what is wrong.
struct UsageCase {
  const char* arguments;
  const char* message;
};

class BatchUsageTest : public BatchTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(BatchUsageTest, BadUsageExitsWithTwo) {
  Result result = Batch(GetParam().arguments);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr(GetParam().message));
}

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

TEST_F(BatchTest, ConvertsAFolderTreeAndSummarises) {
  WriteBitmap(dir_ + "in/a.bmp", 40, 20);
  WriteBitmap(dir_ + "in/sub/b.BMP", 10, 10);
  std::ofstream(dir_ + "in/notes.txt") << "not an image";
  std::string format = HalfSizeBitmapFormat("half");
  Result result = Batch("--format " + Quote(format) + " in");
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(fs::exists(dir_ + "out/a.bmp"));
  EXPECT_TRUE(fs::exists(dir_ + "out/b.bmp"));
  EXPECT_EQ(fs::file_size(dir_ + "out/a.bmp"), 54u + 20 * 10 * 4);  // 32-bit pixels, half size
  EXPECT_THAT(result.out, HasSubstr("pairs: 2, succeeded: 2, failed: 0"));
  EXPECT_THAT(result.out, HasSubstr("Conversion finished"));
}

TEST_F(BatchTest, FailedPairsGiveExitOneAndTheRunGoesOn) {
  WriteBitmap(dir_ + "in/good.bmp", 8, 8);
  std::ofstream(dir_ + "in/broken.bmp") << "BM garbage";
  std::string format = HalfSizeBitmapFormat("half");
  Result result = Batch("--quiet --format " + Quote(format) + " in/good.bmp in/broken.bmp nothere.bmp");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("no such file or folder: nothere.bmp"));
  EXPECT_THAT(result.out, HasSubstr("succeeded: 1, failed: 1"));
  EXPECT_THAT(result.out, Not(HasSubstr("Conversion started")));  // --quiet
  EXPECT_TRUE(fs::exists(dir_ + "out/good.bmp"));
}

TEST_F(BatchTest, ListFilesChooseSourcesAndActiveFormats) {
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  WriteBitmap(dir_ + "in/b.bmp", 8, 8);
  std::ofstream(dir_ + "list.pbl") << dir_ << "in/b.bmp\r\n";
  std::string active = HalfSizeBitmapFormat("active");
  std::string inactive = HalfSizeBitmapFormat("inactive");
  std::ofstream(dir_ + "formats.pbl") << "[Formats]\nEntry Count=2\n[0]\nPXB File=" << active
                                      << "\nActive=1\n[1]\nPXB File=" << inactive << "\nActive=0\n";
  Result result = Batch("FILES=list.pbl Formats=formats.pbl");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("pairs: 1,"));
  EXPECT_TRUE(fs::exists(dir_ + "out/b.bmp"));
  EXPECT_FALSE(fs::exists(dir_ + "out/a.bmp"));
  EXPECT_TRUE(fs::exists(dir_ + "inactive.log"));  // every listed format's log is prepared
}

TEST_F(BatchTest, UploadRequestsAreListedWithoutThePassword) {
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  std::string format = HalfSizeBitmapFormat("up", true);
  Result result = Batch("--format " + Quote(format) + " in/a.bmp");
  EXPECT_THAT(result.out, HasSubstr("not uploaded (Google Picasa Web Albums, account someone@example.org)"));
  EXPECT_THAT(result.out + result.err, Not(HasSubstr("hunter2")));
}

TEST_F(BatchTest, LanguageChoosesTheStatusTexts) {
  WriteBitmap(dir_ + "in/a.bmp", 8, 8);
  std::string format = HalfSizeBitmapFormat("half");
  Result english = Batch("--single-processor --language 0 --format " + Quote(format) + " in");
  Result german = Batch("--single-processor --language 2 --format " + Quote(format) + " in");
  EXPECT_EQ(german.exitCode, 0);
  EXPECT_NE(english.out.substr(9, 20), german.out.substr(9, 20));  // after the time stamp
}

}  // namespace
