// Reading a source file into memory, so that every loader decodes from one memory entry that the
// file path and the fuzz targets share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace pxb::codecs {

// Files above this size are refused before anything is read.
inline constexpr uint64_t kMaxSourceFileSize = uint64_t{2} << 30;

// A file's bytes in one block that is not cleared before the file is read into it, and that can
// serve the next file: a batch's sources are mostly of one size, and a fresh block costs a page
// fault and a cleared page for every 4 KiB of it.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(FileBytes&& other) noexcept
      : block_(std::move(other.block_)), size_(other.size_), capacity_(other.capacity_) {
    other.size_ = other.capacity_ = 0;
  }
  FileBytes& operator=(FileBytes&& other) noexcept {
    block_ = std::move(other.block_);
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.size_ = other.capacity_ = 0;
    return *this;
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() { Release(); }

  const uint8_t* data() const { return block_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  // Room for `bytes`, keeping the block when it is large enough; false without memory.
  bool Reserve(size_t bytes);
  uint8_t* writable() { return block_.get(); }
  // The bytes past `bytes` are an earlier file's: in a build with AddressSanitizer they are
  // marked unreadable, so that a decoder reading past the end of this file is still caught.
  void SetSize(size_t bytes);
  void Release();

 private:
  std::unique_ptr<uint8_t[]> block_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// kOk, kCannotOpen (missing, unreadable, not a regular file), kTooLarge or kOutOfMemory; the
// reason of a failure goes to `reason` when one is asked for.
int32_t ReadWholeFile(const char* path, FileBytes* bytes, std::string* reason = nullptr);

}  // namespace pxb::codecs
