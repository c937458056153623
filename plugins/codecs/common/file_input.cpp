#include "plugins/codecs/common/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "plugins/codecs/common/codec_results.h"

namespace pxb::codecs {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int32_t ReadWholeFile(const char* path, std::vector<uint8_t>* bytes, std::string* reason) {
  bytes->clear();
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
  if (static_cast<uint64_t>(status.st_size) > kMaxSourceFileSize) {
    return fail(kTooLarge, "larger than " + std::to_string(kMaxSourceFileSize >> 20) + " MiB");
  }
  try {
    bytes->resize(static_cast<size_t>(status.st_size));
  } catch (const std::bad_alloc&) {
    return fail(kOutOfMemory, std::strerror(ENOMEM));
  }
  size_t done = 0;
  while (done < bytes->size()) {
    ssize_t n = read(file.get(), bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(kCannotOpen, std::strerror(errno));
    if (n == 0) break;  // a file that shrank while being read keeps what arrived
    done += static_cast<size_t>(n);
  }
  bytes->resize(done);
  return kOk;
}

}  // namespace pxb::codecs
