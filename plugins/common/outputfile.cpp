/*
 * Writes a file through a temporary in the target's folder and renames it over the target on
 * commit, so a failed save leaves an existing file as it was. A temporary is named with a prefix,
 * the writer's process id, a dash and mkstemp's six characters. The first Open in each folder
 * within a process removes such files whose writer no longer runs. A ReplacingFile is opened,
 * written, then committed or discarded, and the destructor discards anything not committed.
 */
#include "plugins/common/outputfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace pxb::plugin {

namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The process that wrote a temporary, from its name; 0 when the name has none.
pid_t WriterOf(const std::string& name) {
  const char* digits = name.c_str() + std::strlen(kTemporaryPrefix);
  char* end = nullptr;
  long pid = std::strtol(digits, &end, 10);
  return end != digits && *end == '-' && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// Signal 0 sends nothing. EPERM means the process exists under another user, so its temporary is
// kept.
bool ProcessExists(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Folders whose stale temporaries this library already cleared in this process.
std::mutex clearedLock;
std::set<std::string> clearedFolders;

void ClearFolderOnce(const std::string& directory) {
  {
    std::lock_guard<std::mutex> lock(clearedLock);
    // The folder is recorded under the lock before clearing, so threads opening files in one
    // folder clear it only once; the clearing itself runs outside the lock.
    if (!clearedFolders.insert(directory).second) return;
  }
  RemoveStaleTemporaries(directory);
}

}  // namespace

std::string OutputFileName(const char* requested, const char* extension) {
  std::string name = requested == nullptr ? std::string() : std::string(requested);
  // Both slash kinds end a folder, so only a dot in the last component counts as an extension. For
  // example, "a.b/c" becomes "a.b/c.webp", "c.tif" becomes "c.webp", and ".hidden" becomes
  // ".hidden.webp".
  size_t componentStart = name.find_last_of("/\\");
  componentStart = componentStart == std::string::npos ? 0 : componentStart + 1;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > componentStart) name.erase(dot);
  return name + extension;
}

bool IsTemporaryName(const std::string& name) {
  size_t prefix = std::strlen(kTemporaryPrefix);
  if (name.compare(0, prefix, kTemporaryPrefix) != 0) return false;
  size_t dash = name.find('-', prefix);
  // The digits must be followed by a dash and exactly six characters; dash == prefix rejects a
  // name with no digits at all.
  if (dash == std::string::npos || dash == prefix || name.size() != dash + 7) return false;
  for (size_t i = prefix; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

int RemoveStaleTemporaries(const std::string& directory) {
  std::string folder = directory.empty() ? std::string("./") : directory;
  if (folder.back() != '/') folder += '/';
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    if (!IsTemporaryName(name)) continue;
    pid_t writer = WriterOf(name);
    if (writer == 0 || writer == getpid() || ProcessExists(writer)) continue;
    struct stat st {};
    std::string path = folder + name;
    // lstat is used, so a symbolic link with a temporary's name is skipped, not followed.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::SetError(const char* step, int error) {
  error_ = std::string(step) + ": " + std::strerror(error);
}

bool ReplacingFile::Open(const std::string& target) {
  Discard();
  error_.clear();
  target_ = target;
  std::string directory = DirectoryOf(target);
  ClearFolderOnce(directory.empty() ? std::string("./") : directory);
  // A folder (or anything but a file) under the target's name would only fail at the rename,
  // after all the encoding work; say so now.
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    SetError(target.c_str(), S_ISDIR(existing.st_mode) ? EISDIR : EEXIST);
    return false;
  }
  std::string pattern =
      directory + kTemporaryPrefix + std::to_string(static_cast<long>(getpid())) + "-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    SetError(directory.empty() ? "." : directory.c_str(), errno);
    return false;
  }
  // Keep the permissions an existing file had; a new file gets the usual 0644 minus the umask.
  if (S_ISREG(existing.st_mode)) {
    fchmod(fd, existing.st_mode & 07777);
  } else {
    // The umask can only be read by setting it, so it is set to 0 and restored at once.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    SetError(pattern.c_str(), errno);
    // temporary_ is not set yet, so Discard would miss this file; the descriptor is closed and the
    // file removed here.
    close(fd);
    unlink(pattern.c_str());
    return false;
  }
  temporary_ = pattern;
  return true;
}

bool ReplacingFile::Commit() {
  if (stream_ == nullptr) {
    if (error_.empty()) error_ = "the file was not open";
    return false;
  }
  int error = 0;
  // An earlier fwrite error shows in ferror; errno is used if it is set, otherwise EIO.
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && fsync(fileno(stream_)) != 0) error = errno;
  if (std::fclose(stream_) != 0 && error == 0) error = errno;
  stream_ = nullptr;
  if (error != 0) {
    SetError(target_.c_str(), error);
    Discard();
    return false;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    SetError(target_.c_str(), errno);
    Discard();
    return false;
  }
  // Clearing temporary_ keeps the destructor's Discard from unlinking the name that is now the
  // target.
  temporary_.clear();
  return true;
}

void ReplacingFile::Discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace pxb::plugin
