#ifndef PXB_PLATFORM_UNIQUE_FD_H_
#define PXB_PLATFORM_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace pxb {

// Owns a POSIX file descriptor and closes it when destroyed. Close() exists for callers that must
// see the result of close(), which can report a deferred write error.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes the descriptor and returns close()'s result (0 when nothing was open). Not retried on
  // EINTR: on Linux the descriptor is released even then, and a retry could close a reused one.
  int Close() {
    if (fd_ < 0) return 0;
    return ::close(std::exchange(fd_, -1));
  }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

  int fd_ = -1;
};

}  // namespace pxb

#endif  // PXB_PLATFORM_UNIQUE_FD_H_
