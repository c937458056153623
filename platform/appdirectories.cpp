/*
 * Resolves the writable root in this order: PIXBROOK_HOME when set and non-empty, then the program
 * directory when it is writable, and otherwise "pixbrook/" below $XDG_DATA_HOME or below
 * $HOME/.local/share. Every stored folder ends in "/", so the accessors can append names directly.
 */
#include "platform/appdirectories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/filesystem.h"

namespace pxb {

namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

bool MakeDirectories(const std::string& path) {
  // Creates each prefix that ends just before a '/' and then the whole path. For "/a/b/" that
  // means "/a", "/a/b" and "/a/b/". Starting at 1 skips the empty prefix before a leading slash.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also returned when a plain file sits at a prefix, so this final check decides the
  // result.
  return IsDirectory(path);
}

}  // namespace

std::string AppDirectories::ExecutableDirectory() {
  std::vector<char> buffer(4096);
  // readlink does not end the buffer with a terminator, so only the n bytes it returns are used;
  // on failure the current directory "./" stands in.
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "./";
  std::string path(buffer.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

AppDirectories AppDirectories::Resolve(const std::string& programDirectory) {
  AppDirectories dirs;
  dirs.program_ = WithSlash(programDirectory);
  if (const char* home = std::getenv("PIXBROOK_HOME"); home != nullptr && *home != '\0') {
    dirs.writable_ = WithSlash(home);
  } else if (access(dirs.program_.c_str(), W_OK) == 0) {
    dirs.writable_ = dirs.program_;
  } else {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* userHome = std::getenv("HOME");
    // XDG_DATA_HOME counts only when it is absolute. When HOME is unset too, /tmp is used as the
    // home directory.
    std::string base = data != nullptr && *data == '/'
                           ? std::string(data)
                           : std::string(userHome != nullptr ? userHome : "/tmp") + "/.local/share";
    dirs.writable_ = WithSlash(base) + "pixbrook/";
  }
  return dirs;
}

bool AppDirectories::CreateWritableFolders() const {
  bool ok = true;
  // ok is evaluated after MakeDirectories, so a failure does not stop the remaining folders from
  // being tried.
  for (const std::string& dir : {Formats(), Settings(), Updates()}) ok = MakeDirectories(dir) && ok;
  return ok;
}

}  // namespace pxb
