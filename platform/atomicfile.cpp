#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace pxb {
namespace {

// Linux caps the file name length at 255 bytes; the temporary name adds 8 to the target's name.
constexpr size_t kMaxTempBaseLength = 200;
// Same bound as the kernel's ELOOP limit, so a link cycle cannot hang us.
constexpr int kMaxSymlinkHops = 40;

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

bool Fail(std::string* error, const std::string& path, const std::string& what, int err) {
  if (error != nullptr) {
    *error = "cannot write \"" + path + "\": " + what;
    if (err != 0) *error += ": " + ErrnoText(err);
  }
  return false;
}

// Takes errno first, before building any message can change it.
bool FailWithErrno(std::string* error, const std::string& path, const char* what) {
  const int err = errno;
  return Fail(error, path, what, err);
}

// Removes the temporary file on every early return; Release() once it has been renamed.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// Follows symbolic links so that rename() replaces the file behind a link instead of the link.
// A dangling link resolves to the path it names, which then gets created.
std::string ResolveSymlinks(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path current = path;
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) return current.string();
    fs::path target = fs::read_symlink(current, ec);
    if (ec) return current.string();
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return path;
}

bool WriteAll(int fd, std::string_view bytes, int* err) {
  while (!bytes.empty()) {
    // Linux transfers at most about 2 GiB per call; smaller chunks keep every call well-defined.
    size_t chunk = std::min<size_t>(bytes.size(), size_t{1} << 30);
    ssize_t written = ::write(fd, bytes.data(), chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    if (written == 0) {  // No progress and no error: treat as a full device rather than spin.
      *err = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

int FsyncRetrying(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Names what is at a path when it is no regular file; "" for a regular file.
std::string NotAFile(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is not a regular file";
}

std::string LargerText() { return "larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MiB"; }

TextFileStatus Refuse(std::string* bytes, std::string* error, const std::string& path,
                      const std::string& why) {
  bytes->clear();
  if (error != nullptr) *error = path + ": " + why;
  return TextFileStatus::kRefused;
}

}  // namespace

TextFileStatus ReadTextFile(const std::string& path, std::string* bytes, std::string* error) {
  bytes->clear();
  if (error != nullptr) error->clear();
  // A look before the open keeps devices from being opened at all: opening some has effects.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int err = errno;
    if (err == ENOENT) return TextFileStatus::kMissing;
    return Refuse(bytes, error, path, ErrnoText(err));
  }
  if (std::string why = NotAFile(info.st_mode); !why.empty()) {
    return Refuse(bytes, error, path, why);
  }
  // O_NONBLOCK: should the path have become a FIFO meanwhile, the open must not wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) {
    const int err = errno;
    if (err == ENOENT) return TextFileStatus::kMissing;
    if (err == ENXIO) return Refuse(bytes, error, path, "is a socket");
    return Refuse(bytes, error, path, ErrnoText(err));
  }
  if (::fstat(fd.get(), &info) != 0) {
    const int err = errno;
    return Refuse(bytes, error, path, ErrnoText(err));
  }
  if (std::string why = NotAFile(info.st_mode); !why.empty()) {
    return Refuse(bytes, error, path, why);
  }
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > kMaxTextFileBytes) {
    return Refuse(bytes, error, path, LargerText());
  }
  // One byte more than the limit shows a file that grew while we read it.
  bytes->resize(static_cast<size_t>(info.st_size) + 1);
  size_t filled = 0;
  for (;;) {
    if (filled == bytes->size()) {
      if (bytes->size() > kMaxTextFileBytes) return Refuse(bytes, error, path, LargerText());
      bytes->resize(std::min(bytes->size() * 2, kMaxTextFileBytes + 1));
    }
    ssize_t count = ::read(fd.get(), bytes->data() + filled, bytes->size() - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      return Refuse(bytes, error, path, ErrnoText(err));
    }
    if (count == 0) break;
    filled += static_cast<size_t>(count);
  }
  bytes->resize(filled);
  return TextFileStatus::kRead;
}

int FileChangeLock::Acquire(const std::string& path, std::string* error) {
  fd_.Close();
  const std::string lock_path = ResolveSymlinks(path) + ".lock";
  UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  // Another user's lock file may be read-only to us; flock works on a read-only descriptor too.
  if (!fd.valid() && errno == EACCES) {
    fd = UniqueFd(::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!fd.valid()) {
    const int err = errno;
    if (error != nullptr) *error = "cannot open \"" + lock_path + "\": " + ErrnoText(err);
    return err;
  }
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    if (error != nullptr) *error = "cannot lock \"" + lock_path + "\": " + ErrnoText(err);
    return err;
  }
  fd_ = std::move(fd);
  return 0;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  const std::string target = ResolveSymlinks(path);
  const size_t slash = target.rfind('/');
  const std::string dir_prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") {
    return Fail(error, path, "the path does not name a file", 0);
  }
  const std::string dir = dir_prefix.empty() ? "." : dir_prefix;

  mode_t mode = 0644;
  struct stat target_stat {};
  const bool target_exists = ::stat(target.c_str(), &target_stat) == 0;
  if (target_exists) {
    if (S_ISDIR(target_stat.st_mode)) return Fail(error, path, "it is a directory", 0);
    mode = target_stat.st_mode & 07777;
  }

  std::string temp_template = dir_prefix + "." + base.substr(0, kMaxTempBaseLength) + ".XXXXXX";
  std::vector<char> temp_name(temp_template.begin(), temp_template.end());
  temp_name.push_back('\0');
  UniqueFd fd(::mkostemp(temp_name.data(), O_CLOEXEC));
  if (!fd.valid()) {
    return FailWithErrno(error, path, "cannot create a temporary file in its directory");
  }
  TempFileGuard guard(temp_name.data());

  int err = 0;
  if (!WriteAll(fd.get(), bytes, &err)) return Fail(error, path, "writing failed", err);
  if (target_exists && (target_stat.st_uid != ::geteuid() || target_stat.st_gid != ::getegid())) {
    // Best effort: only a privileged process may give the file to another owner; failing to keep
    // the owner is not worth losing the user's data over. Done before fchmod because chown clears
    // set-id bits.
    const bool owner_kept = ::fchown(fd.get(), target_stat.st_uid, target_stat.st_gid) == 0 ||
                            ::fchown(fd.get(), static_cast<uid_t>(-1), target_stat.st_gid) == 0;
    static_cast<void>(owner_kept);
  }
  if (::fchmod(fd.get(), mode) != 0) {
    return FailWithErrno(error, path, "setting permissions failed");
  }
  if (FsyncRetrying(fd.get()) != 0) return FailWithErrno(error, path, "flushing to disk failed");
  if (fd.Close() != 0) return FailWithErrno(error, path, "closing failed");
  if (::rename(temp_name.data(), target.c_str()) != 0) {
    return FailWithErrno(error, path, "replacing the file failed");
  }
  guard.Release();

  // Makes the rename itself durable. Failure is ignored: the new contents are already visible and
  // complete, and some file systems refuse fsync on directories.
  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.valid()) FsyncRetrying(dir_fd.get());
  return true;
}

}  // namespace pxb
