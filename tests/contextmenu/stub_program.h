// A stand-in for the main program that records how the file manager started it, and the picture
// paths the tests select: names that a command line or a list file could get wrong.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/temp_dir.h"

namespace pxb::contextmenutest {

namespace fs = std::filesystem;

// A shell script at `programPath` that writes its arguments (NUL-separated) to
// <recordDir>/args and a copy of the files= list to <recordDir>/list, then waits while
// <recordDir>/hold exists and writes <recordDir>/done. Each record appears whole (renamed).
inline void WriteStubProgram(const std::string& programPath, const std::string& recordDir) {
  const std::string out = "'" + recordDir + "'";
  fs::create_directories(fs::path(programPath).parent_path());
  pxb::testing::WriteBytes(
      programPath,
      "#!/bin/sh\n"
      "out=" +
          out +
          "\n"
          "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > \"$out/args.tmp\"\n"
          "for a in \"$@\"; do\n"
          "  case \"$a\" in files=*) cp -- \"${a#files=}\" \"$out/list.tmp\" && mv "
          "\"$out/list.tmp\" \"$out/list\" ;; esac\n"
          "done\n"
          "mv \"$out/args.tmp\" \"$out/args\"\n"
          "n=0\n"
          "while [ -e \"$out/hold\" ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done\n"
          ": > \"$out/done\"\n");
  ASSERT_EQ(chmod(programPath.c_str(), 0755), 0);
}

inline bool WaitForFile(const std::string& path, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The arguments the stub received (without its own path); empty when it never ran.
inline std::vector<std::string> RecordedArguments(
    const std::string& recordDir, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  if (!WaitForFile(recordDir + "/args", limit)) return {};
  std::string bytes = pxb::testing::ReadBytes(recordDir + "/args");
  std::vector<std::string> arguments;
  for (size_t start = 0, end; start < bytes.size(); start = end + 1) {
    end = bytes.find('\0', start);
    arguments.push_back(bytes.substr(start, end - start));
  }
  return arguments;
}

// Selected items whose paths must reach the program whole. `listLine` is false where a line of a
// list file cannot carry the path (the program gets it as an argument instead).
struct SelectedPath {
  const char* what;
  std::string path;
  std::string mimeType;
  bool listLine = true;
};

inline std::vector<SelectedPath> SelectedPaths(const std::string& dir) {
  // Three folder levels, so that no single name goes over the 255 bytes a name may have.
  std::string deep = dir + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
  std::vector<SelectedPath> paths = {
      {"plain", dir + "/plain.jpg", "image/jpeg"},
      {"a folder", dir + "/a folder", "inode/directory"},
      {"spaces", dir + "/two  spaces .jpg", "image/jpeg"},
      {"quotes", dir + "/it's \"quoted\".jpg", "image/jpeg"},
      {"leading dash", dir + "/-rf.jpg", "image/jpeg"},
      {"shell and field codes", dir + "/$HOME `id` %F %% 100%;&|<>*?#~.jpg", "image/jpeg"},
      {"backslashes", dir + "/back\\slash\\\\n.jpg", "image/jpeg"},
      {"over 300 characters", deep + "/" + std::string(60, 'f') + ".jpg", "image/jpeg"},
      {"newline", dir + "/new\nline.jpg", "image/jpeg", false},
      {"carriage return", dir + "/carriage\rreturn.jpg", "image/jpeg", false},
      {"trailing space", dir + "/trailing.jpg ", "image/jpeg", false},
  };
  fs::create_directories(deep);
  for (const SelectedPath& selected : paths) {
    if (selected.mimeType == "inode/directory") {
      fs::create_directories(selected.path);
    } else {
      pxb::testing::WriteBytes(selected.path, "picture");
    }
  }
  return paths;
}

}  // namespace pxb::contextmenutest
