#ifndef PXB_PLATFORM_ATOMICFILE_H_
#define PXB_PLATFORM_ATOMICFILE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace pxb {

// Replaces the file at `path` with `bytes` so that any reader opening the path sees either the
// complete old contents or the complete new contents, and a crash never leaves a truncated file.
//
// The bytes go to a new temporary file in the same directory (".<name>.XXXXXX"), which is flushed
// to disk and renamed over the target. An existing target keeps its permission bits (and, where
// allowed, its owner); a new file gets mode 0644. When `path` is a symbolic link, the file it
// points to is replaced and the link stays.
//
// On failure the target is left untouched, the temporary file is removed, false is returned and
// `*error` (when given) receives a readable message naming the path and the cause.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

// The largest text file ReadTextFile reads: settings, formats, lists and the machine store are far
// smaller, and anything larger is no file of ours.
inline constexpr size_t kMaxTextFileBytes = size_t{16} << 20;

enum class TextFileStatus { kRead, kMissing, kRefused };

// Reads the whole file at `path` into `*bytes` through one descriptor, so a file replaced by
// rename() meanwhile is read either wholly old or wholly new. Never blocks and never reads more
// than kMaxTextFileBytes: a FIFO, device, socket or folder is refused before it is read (and,
// but for a race, before it is opened), as is a larger file.
//
// kMissing when nothing is at `path` (`*error` ""); kRefused when something is there that was
// not read, with `*error` "<path>: is a FIFO", "<path>: is a device", "<path>: is a socket",
// "<path>: is a folder", "<path>: larger than 16 MiB" or "<path>: " and the system's error text.
// `*bytes` is empty unless kRead.
TextFileStatus ReadTextFile(const std::string& path, std::string* bytes,
                            std::string* error = nullptr);

// Serializes the read-change-replace cycles of every thread and process that changes one file:
// an exclusive flock on "<file>.lock" beside the file (beside the file a symbolic link points
// to, as WriteFileAtomically replaces that one). The lock file stays afterwards: removing it
// could let two writers lock two different files of the same name. Released on destruction.
class FileChangeLock {
 public:
  FileChangeLock() = default;

  // Waits until the lock is held and returns 0, or returns the errno value why the lock file
  // could not be opened or locked, with `*error` (when given) naming it.
  int Acquire(const std::string& path, std::string* error = nullptr);
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

}  // namespace pxb

#endif  // PXB_PLATFORM_ATOMICFILE_H_
