#include "plugins/codecs/common/codec_functions.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/file_input.h"

namespace pxb::codecs {

using ns_qorlib::qor_Image;

int32_t AnswerInformation(void** values, int32_t version, const char* description) {
  if (auto* slot = static_cast<int32_t*>(values[1])) *slot = version;
  if (auto* text = static_cast<const char**>(values[2])) *text = description;
  return kOk;
}

LoadCall LoadArguments(void** values, const int32_t* types, int32_t count) {
  LoadCall call{static_cast<const char*>(values[1]), static_cast<qor_Image*>(values[2]), nullptr};
  if (count >= 4 && types[3] == plugin::kTypeString) {
    call.optionsFile = static_cast<const char*>(values[3]);
  }
  return call;
}

void ClearImage(qor_Image* image) {
  image->SetSize(0, 0);
  while (image->FrameCount() > 0) delete image->RemoveFrame(0);
}

void RemoveInfo(qor_Image* image, uint8_t tag) {
  for (int32_t at = image->FindInfo(tag); at >= 0; at = image->FindInfo(tag)) {
    if (!image->RemoveInfo(at)) break;
  }
}

const char* DefaultReason(int32_t code) {
  switch (code) {
    case kCannotOpen:
      return "the file cannot be opened";
    case kCannotDecode:
      return "the file is damaged or not in this format";
    case kCannotCreate:
      return "the output file cannot be created";
    case kCannotWrite:
      return "the output file cannot be written";
    case kTooLarge:
      return "the picture is too large";
    case kOutOfMemory:
      return "not enough memory";
    case kEmptyImage:
      return "the picture is empty";
    case kNoThumbnail:
      return "the file holds no usable thumbnail";
    case kNoFileName:
      return "no output file name";
    case plugin::kResultInternalError:
      return "internal error";
    default:
      return "failed";
  }
}

std::string PixelLimitReason() {
  return "over the pixel limit of " + std::to_string(qor_Image::PixelLimit()) + " pixels";
}

int32_t FailOverPixelLimit(qor_Image* image) {
  return plugin::Fail(image, kTooLarge, PixelLimitReason().c_str());
}

namespace {

// The blocks files are read into, kept between loads: a batch's sources are mostly of one size,
// and a fresh block costs a page fault and a cleared page for every 4 KiB of it. One small pool
// for all threads rather than a block per thread: this library is loaded at run time, and the
// per-thread storage of such a library is set up lazily in a way that the leak checker of
// AddressSanitizer (as in GCC 12) cannot always read, which crashed it at exit.
class FileBytesPool {
 public:
  static FileBytesPool& Get() {
    static FileBytesPool pool;  // never destroyed while a plugin call can run: plugins stay loaded
    return pool;
  }

  FileBytes Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return {};
    FileBytes bytes = std::move(spare_.back());
    spare_.pop_back();
    return bytes;
  }

  // Keeps up to kBlocks blocks (one per worker of a usual machine's run) of up to kLargest bytes,
  // any photograph; a larger file's block is given back at once.
  void Give(FileBytes bytes) {
    if (bytes.capacity() > kLargest) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < kBlocks) spare_.push_back(std::move(bytes));
  }

 private:
  static constexpr size_t kBlocks = 8;
  static constexpr size_t kLargest = size_t{64} << 20;
  std::mutex mutex_;
  std::vector<FileBytes> spare_;
};

// A block from the pool for the length of one load.
class BorrowedFileBytes {
 public:
  BorrowedFileBytes() : bytes_(FileBytesPool::Get().Take()) {}
  ~BorrowedFileBytes() {
    try {
      FileBytesPool::Get().Give(std::move(bytes_));
    } catch (...) {  // no room in the pool's list: the block simply goes
    }
  }
  BorrowedFileBytes(const BorrowedFileBytes&) = delete;
  BorrowedFileBytes& operator=(const BorrowedFileBytes&) = delete;
  FileBytes& get() { return bytes_; }

 private:
  FileBytes bytes_;
};

}  // namespace

int32_t LoadFile(const LoadCall& call, MemoryDecoder decode, void* context) {
  if (call.image == nullptr) return plugin::kMissingArgument;
  // The image may come from an earlier load; its verdict is not this file's.
  RemoveInfo(call.image, plugin::kInfoDamaged);
  RemoveInfo(call.image, plugin::kInfoFailureReason);
  BorrowedFileBytes borrowed;
  FileBytes& bytes = borrowed.get();
  std::string reason;
  int32_t result = ReadWholeFile(call.path, &bytes, &reason);
  if (result != kOk) {
    ClearImage(call.image);
    return plugin::Fail(call.image, result, reason.empty() ? DefaultReason(result) : reason.c_str());
  }
  // Caught here rather than by the dispatcher, so that the failure still gets its reason.
  try {
    result = decode(bytes.data(), bytes.size(), call.image, context);
  } catch (const std::bad_alloc&) {
    result = plugin::Fail(call.image, kOutOfMemory, DefaultReason(kOutOfMemory));
  } catch (...) {
    result = plugin::Fail(call.image, plugin::kResultInternalError,
                          DefaultReason(plugin::kResultInternalError));
  }
  if (result != kOk) {
    ClearImage(call.image);
    // No picture is left to be damaged; the failure reason says what went wrong.
    RemoveInfo(call.image, plugin::kInfoDamaged);
    if (call.image->FindInfo(plugin::kInfoFailureReason) < 0) {
      plugin::Fail(call.image, result, DefaultReason(result));
    }
  } else {
    RemoveInfo(call.image, plugin::kInfoFailureReason);
  }
  return result;
}

SaveCall SaveArguments(void** values) {
  return {static_cast<const char*>(values[1]), static_cast<qor_Image*>(values[2]),
          static_cast<const char*>(values[3])};
}

int32_t BeginSave(const SaveCall& call, const char* extension, const char* mimeType,
                  plugin::ReplacingFile* file) {
  if (call.image == nullptr) return plugin::kMissingArgument;
  RemoveInfo(call.image, plugin::kInfoFailureReason);
  if (call.path[0] == '\0') return plugin::Fail(call.image, kNoFileName, DefaultReason(kNoFileName));
  std::string output = plugin::OutputFileName(call.path, extension);
  call.image->SetInfoText(ns_qorlib::qor_InfoWrittenPath, output.c_str());
  call.image->SetInfoText(ns_qorlib::qor_InfoMimeType, mimeType);
  if (call.image->Width() == 0 || call.image->Height() == 0 || call.image->Pixels() == nullptr) {
    return plugin::Fail(call.image, kEmptyImage, DefaultReason(kEmptyImage));
  }
  if (file->Open(output)) return kOk;
  return FailSave(call.image, kCannotCreate, file->Error());
}

int32_t CommitSave(plugin::ReplacingFile* file, qor_Image* image) {
  if (file->Commit()) return kOk;
  return FailSave(image, kCannotWrite, file->Error());
}

int32_t FailSave(qor_Image* image, int32_t code, const std::string& reason) {
  return plugin::Fail(image, code, reason.empty() ? DefaultReason(code) : reason.c_str());
}

std::string SystemReason(int error) { return std::strerror(error); }

bool WriteBytes(FILE* stream, const std::vector<uint8_t>& bytes, std::string* reason) {
  if (bytes.empty()) return true;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size()) return true;
  if (reason != nullptr) *reason = SystemReason(errno != 0 ? errno : EIO);
  return false;
}

}  // namespace pxb::codecs
