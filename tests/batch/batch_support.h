// The fixture of the pixbrook-batch tests: a scratch folder, the program run through a shell with
// its own settings home, and small generated pictures and formats.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "outputformat/Outputformat.h"

namespace pxb::batchtest {

namespace fs = std::filesystem;

inline std::string AppDir() {
  const char* dir = std::getenv("PXB_APP_DIR");
  return dir != nullptr ? dir : PXB_APP_DIR_BUILD;
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A 24-bit bottom-up bitmap of one colour.
inline void WriteBitmap(const std::string& path, int width, int height) {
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
    dir_ = fs::path(pattern).lexically_normal().string() + "/";
    fs::create_directories(dir_ + "in/sub");
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Result {
    int exitCode;
    std::string out;
    std::string err;
  };

  Result Batch(const std::string& arguments) { return Run(arguments, ""); }

  // Root reads and writes every folder, so a test of refused access runs the program as the
  // unprivileged user 65534 there. The scratch folder is opened to that user as its owner has it
  // (a folder locked by the test stays locked). False when this user cannot reach the program
  // from here (a build below a private folder): the test has nothing to show then.
  bool CanRunUnprivileged() {
    if (geteuid() != 0) return true;
    std::string probe = std::string(kUnprivileged) + Quote(AppDir() + "/pixbrook-batch") +
                        " --help >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
  }
  Result BatchUnprivileged(const std::string& arguments) {
    if (geteuid() != 0) return Batch(arguments);
    if (std::system(("chmod -R go=u " + Quote(dir_)).c_str()) != 0) ADD_FAILURE() << "chmod failed";
    return Run(arguments, kUnprivileged);
  }

 private:
  static constexpr char kUnprivileged[] = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

  Result Run(const std::string& arguments, const std::string& prefix) {
    std::string command = "cd " + Quote(dir_) + " && PIXBROOK_HOME=" + Quote(dir_ + "home") + " " +
                          prefix + Quote(AppDir() + "/pixbrook-batch") + " " + arguments +
                          " >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    auto read = [&](const char* name) {
      std::ifstream file(dir_ + name);
      std::stringstream s;
      s << file.rdbuf();
      return s.str();
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("out.txt"), read("err.txt")};
  }

 protected:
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

  std::string Read(const std::string& name) {
    std::ifstream file(dir_ + name, std::ios::binary);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
  }

  std::string dir_;
};

}  // namespace pxb::batchtest
