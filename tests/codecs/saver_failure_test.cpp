// Savers meeting a file system that refuses them: each fails with its code and the system's reason
// on the image, and leaves neither the output nor its temporary file behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/codecs/codec_test_support.h"

namespace codec_test {
namespace {

namespace fs = std::filesystem;

struct Saver {
  const char* library;
  const char* function;
  const char* extension;
};

constexpr Saver kSavers[] = {
    {"jpegfx.so", "Save - Save JPEG", ".jpg"},
    {"pngfx.so", "Save - Save PNG", ".png"},
    {"tifffx.so", "Save - Save TIFF", ".tif"},
    {"webpfx.so", "Save - Save WebP", ".webp"},
    {"heiffx.so", "Save - Save AVIF", ".avif"},
    {"heiffx.so", "Save - Save HEIC", ".heic"},
};

// "jpegfx", or "heiffx_avif" for a library with more than one saver.
std::string SaverName(const Saver& saver) {
  std::string name = LibraryStem(saver.library);
  return name == "heiffx" ? name + "_" + (saver.extension + 1) : name;
}

// Noise compresses badly, so every format writes well beyond a stdio buffer.
std::unique_ptr<qor_Image64bitRGB> NoisePicture() {
  return MakeImage(256, 256, [](uint32_t x, uint32_t y) {
    uint32_t v = (x * 7919u + y * 104729u) * 2654435761u;
    return ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                     static_cast<uint8_t>(v >> 8));
  });
}

// What a save left in its folder, apart from `ignored`.
std::vector<std::string> Leftovers(const std::string& folder, const std::string& ignored = "") {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (name != ignored) names.push_back(name);
  }
  return names;
}

// The outcome of one save, as text that can cross from a child process: "<code>\n<reason>\n" and
// one line per leftover file; "skip\n<why>" when the situation could not be made.
std::string Describe(int32_t result, const qor_Image& image,
                     const std::vector<std::string>& leftovers) {
  std::string text = std::to_string(result) + "\n" + FailureReason(image) + "\n";
  for (const std::string& name : leftovers) text += name + "\n";
  return text;
}

// Runs `body` in a child process, for situations that change the process (limits, mounts);
// returns what it wrote.
std::string InChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "skip\nno pipe";
  pid_t child = fork();
  if (child < 0) return "skip\nno fork";
  if (child == 0) {
    close(pipeFds[0]);
    std::string text = body();
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(pipeFds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return text;
}

// A small tmpfs over `folder`, filled to the last block, in a mount namespace of the calling
// (child) process. False when the system allows neither a namespace nor the mount.
bool MountFullFileSystem(const std::string& folder) {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (unshare(CLONE_NEWNS) != 0) {
    // Without privileges, a user namespace of our own may mount a tmpfs.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  // Keep the mount from reaching the namespace of the test program.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
  FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
  if (filler == nullptr) return false;
  std::vector<char> block(4096, 'f');
  setvbuf(filler, nullptr, _IONBF, 0);
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
  }
  std::fclose(filler);
  return true;
}

struct Situation {
  const char* name;
  int32_t result;
  int error;  // whose strerror text the reason names
  // Saves `picture` under a name in `folder` in the situation; the outcome as Describe gives it.
  std::string (*save)(const Saver& saver, const std::string& folder, qor_Image& picture);
};

const Situation kSituations[] = {
    {"name_taken_by_a_folder", kCannotCreate, EISDIR,
     [](const Saver& saver, const std::string& folder, qor_Image& picture) {
       std::string taken = std::string("photo") + saver.extension;
       fs::create_directory(folder + "/" + taken);
       int32_t result = SaveWith(saver.library, saver.function, folder + "/photo", picture);
       if (!fs::is_directory(folder + "/" + taken) || !fs::is_empty(folder + "/" + taken)) {
         return std::string("the folder was touched\n");
       }
       return Describe(result, picture, Leftovers(folder, taken));
     }},
    {"read_only_folder", kCannotCreate, EACCES,
     [](const Saver& saver, const std::string& folder, qor_Image& picture) {
       if (geteuid() == 0) return std::string("skip\nroot ignores permissions");
       chmod(folder.c_str(), 0555);
       int32_t result = SaveWith(saver.library, saver.function, folder + "/photo", picture);
       std::string text = Describe(result, picture, Leftovers(folder));
       chmod(folder.c_str(), 0755);
       return text;
     }},
    {"full_file_system", kCannotWrite, ENOSPC,
     [](const Saver& saver, const std::string& folder, qor_Image& picture) {
       return InChild([&] {
         if (!MountFullFileSystem(folder)) return std::string("skip\ncannot mount a tmpfs");
         int32_t result = SaveWith(saver.library, saver.function, folder + "/photo", picture);
         return Describe(result, picture, Leftovers(folder, "filler"));
       });
     }},
    // The file-size limit of the process stands in for a quota: writes beyond it fail.
    {"file_size_limit", kCannotWrite, EFBIG,
     [](const Saver& saver, const std::string& folder, qor_Image& picture) {
       return InChild([&] {
         signal(SIGXFSZ, SIG_IGN);
         rlimit limit{4096, 4096};
         if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("skip\nno file-size limit");
         int32_t result = SaveWith(saver.library, saver.function, folder + "/photo", picture);
         return Describe(result, picture, Leftovers(folder));
       });
     }},
};

class SaverFailureTest : public ::testing::TestWithParam<std::tuple<Saver, Situation>> {};

TEST_P(SaverFailureTest, FailsWithTheSystemsReasonAndLeavesNothing) {
  const auto& [saver, situation] = GetParam();
  TempDir dir;
  fs::create_directory(dir.File("out"));
  auto picture = NoisePicture();
  std::string text = situation.save(saver, dir.File("out"), *picture);
  if (text.rfind("skip\n", 0) == 0) GTEST_SKIP() << text.substr(5);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  ASSERT_GE(lines.size(), 2u) << text;
  EXPECT_EQ(lines[0], std::to_string(situation.result)) << text;
  EXPECT_NE(lines[1].find(std::strerror(situation.error)), std::string::npos) << lines[1];
  // Neither the output nor a temporary file of it.
  EXPECT_EQ(lines.size(), 2u) << text;
}

INSTANTIATE_TEST_SUITE_P(Savers, SaverFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kSavers),
                                            ::testing::ValuesIn(kSituations)),
                         [](const auto& info) {
                           return SaverName(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).name;
                         });

class SaverNameTest : public ::testing::TestWithParam<Saver> {};

// The temporary file's name is short, so a name that only just fits the file system still saves.
TEST_P(SaverNameTest, NameOfTwoHundredAndFiftyBytesSaves) {
  TempDir dir;
  auto picture = MakeImage(8, 8, Pattern8);
  std::string stem(250 - std::strlen(GetParam().extension), 'n');
  std::string target = dir.File(stem + GetParam().extension);
  ASSERT_EQ(SaveWith(GetParam().library, GetParam().function, dir.File(stem), *picture), kOk)
      << FailureReason(*picture);
  EXPECT_EQ(FailureReason(*picture), "");
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{stem + GetParam().extension});
}

INSTANTIATE_TEST_SUITE_P(Savers, SaverNameTest, ::testing::ValuesIn(kSavers),
                         [](const auto& info) { return SaverName(info.param); });

}  // namespace
}  // namespace codec_test
