/*
 * Reads a whole regular file into a FileBytes block that can be reused between loads: Reserve
 * sizes the block before reading and SetSize records how much arrived. Under AddressSanitizer the
 * bytes past the recorded size are marked unreadable, so a decoder reading beyond the file's end
 * is reported even when the block is larger. ReadWholeFile returns a result code and, when asked,
 * a reason text.
 */
#include "plugins/codecs/common/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "plugins/codecs/common/codec_results.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PXB_MARK_UNREADABLE(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define PXB_MARK_READABLE(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
// Without AddressSanitizer the marks compile to nothing.
#define PXB_MARK_UNREADABLE(at, bytes) static_cast<void>(0)
#define PXB_MARK_READABLE(at, bytes) static_cast<void>(0)
#endif

namespace pxb::codecs {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    // Closes the descriptor on every return of ReadWholeFile, failures included.
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool FileBytes::Reserve(size_t bytes) {
  size_ = 0;
  // A 10 MiB block serves a 4 MiB file without allocating; its whole capacity is made readable
  // again because an earlier SetSize marked its tail.
  if (bytes <= capacity_ && block_ != nullptr) {
    PXB_MARK_READABLE(block_.get(), capacity_);
    return true;
  }
  Release();
  // Not value-initialised: the file's bytes overwrite it.
  block_.reset(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
  if (block_ == nullptr) return false;
  capacity_ = bytes == 0 ? 1 : bytes;
  return true;
}

void FileBytes::SetSize(size_t bytes) {
  // Clamped so size_ never exceeds the block.
  size_ = bytes < capacity_ ? bytes : capacity_;
  if (block_ != nullptr) {
    PXB_MARK_READABLE(block_.get(), capacity_);
    PXB_MARK_UNREADABLE(block_.get() + size_, capacity_ - size_);
  }
}

void FileBytes::Release() {
  // The marks are cleared before the block is freed.
  if (block_ != nullptr) PXB_MARK_READABLE(block_.get(), capacity_);
  block_.reset();
  size_ = 0;
  capacity_ = 0;
}

int32_t ReadWholeFile(const char* path, FileBytes* bytes, std::string* reason) {
  // Emptied first, so a failure leaves no earlier file's bytes in view.
  bytes->SetSize(0);
  auto fail = [reason](int32_t code, const std::string& text) {
    if (reason != nullptr) *reason = text;
    return code;
  };
  if (path == nullptr || *path == '\0') return fail(kCannotOpen, "no file name");
  FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return fail(kCannotOpen, std::strerror(errno));
  struct stat status {};
  if (fstat(file.get(), &status) != 0) return fail(kCannotOpen, std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return fail(kCannotOpen, std::strerror(EISDIR));
  if (!S_ISREG(status.st_mode)) return fail(kCannotOpen, "not a regular file");
  // Checked before allocating, so an oversized file costs no memory.
  if (static_cast<uint64_t>(status.st_size) > kMaxSourceFileSize) {
    return fail(kTooLarge, "larger than " + std::to_string(kMaxSourceFileSize >> 20) + " MiB");
  }
  const auto expected = static_cast<size_t>(status.st_size);
  if (!bytes->Reserve(expected)) return fail(kOutOfMemory, std::strerror(ENOMEM));
  size_t done = 0;
  // A file that grew after fstat is read only up to the size fstat gave.
  while (done < expected) {
    ssize_t n = read(file.get(), bytes->writable() + done, expected - done);
    // An interrupted read is retried rather than taken as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(kCannotOpen, std::strerror(errno));
    if (n == 0) break;  // a file that shrank while being read keeps what arrived
    done += static_cast<size_t>(n);
  }
  bytes->SetSize(done);
  return kOk;
}

}  // namespace pxb::codecs
