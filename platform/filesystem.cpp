/*
 * Answers path questions through a single stat wrapper, treating an empty path or a failed stat as
 * "nothing there"; only NameTaken uses lstat, so a dangling link counts as a taken name.
 */
#include "platform/filesystem.h"

#include <sys/stat.h>

namespace pxb {

namespace {

// stat() of a path, or nothing; an empty path is nothing without asking the system.
std::optional<struct stat> StatOf(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  std::optional<struct stat> info = StatOf(path);
  return info && S_ISREG(info->st_mode);
}

bool IsDirectory(const std::string& path) {
  std::optional<struct stat> info = StatOf(path);
  return info && S_ISDIR(info->st_mode);
}

bool PathExists(const std::string& path) { return StatOf(path).has_value(); }

bool NameTaken(const std::string& path) {
  struct stat info {};
  // lstat examines the last link itself without following it, so a link counts even when its
  // target is missing.
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  std::optional<struct stat> info = StatOf(path);
  if (!info) return std::nullopt;
  // The device and inode pair identifies the file whichever path led to it.
  return FileIdentity{info->st_dev, info->st_ino};
}

}  // namespace pxb
