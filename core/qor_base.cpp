#include "core/qor_base.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace ns_qorlib {

namespace {
// 4 GiB: far above any string or list the programs build, and above the largest image the pixel
// limit admits, so only a corrupt size reaches it.
constexpr size_t kDefaultAllocationLimit = size_t{4} << 30;
std::atomic<size_t> allocationLimit{kDefaultAllocationLimit};

// Pictures of one batch are mostly of one size. A block this large comes from the kernel as
// fresh pages (mapped, faulted in and cleared 4 KiB at a time, unmapped when freed): for a
// 24-megapixel picture that was a fifth of a conversion's time, and two workers contended for
// it in the kernel. Each thread keeps the last large block it freed and hands it out again for
// a request that fits it with at most a quarter to spare.
constexpr size_t kSpareBlockMinimum = size_t{16} << 20;
struct SpareBlock {
  void* block = nullptr;
  size_t size = 0;
  ~SpareBlock() { std::free(block); }
};
thread_local SpareBlock spare;
}  // namespace

qor_Base::~qor_Base() = default;
const char* qor_Base::ClassName() const { return "qor_Base"; }
const char* qor_AggregationBase::ClassName() const { return "qor_AggregationBase"; }

void* qor_Allocate(size_t bytes) {
  if (bytes == 0 || bytes > allocationLimit.load(std::memory_order_relaxed)) return nullptr;
  if (bytes >= kSpareBlockMinimum && spare.block != nullptr && spare.size >= bytes &&
      spare.size - bytes <= spare.size / 4) {
    void* block = spare.block;
    spare.block = nullptr;
    spare.size = 0;
    return block;
  }
  return std::malloc(bytes);
}

void qor_Free(void* block) {
  if (block == nullptr) return;
  size_t size = malloc_usable_size(block);
  if (size < kSpareBlockMinimum) {
    std::free(block);
    return;
  }
  std::free(spare.block);
  spare.block = block;
  spare.size = size;
}

void qor_SetAllocationLimit(size_t bytes) {
  allocationLimit.store(bytes, std::memory_order_relaxed);
}

size_t qor_AllocationLimit() { return allocationLimit.load(std::memory_order_relaxed); }

}  // namespace ns_qorlib
