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
// it in the kernel. Each thread keeps the last few large blocks it freed (a picture and its
// working copies) and hands them out again for requests they fit with at most a quarter to
// spare. A request none fits means the pictures changed size: the kept blocks are given back
// first, so they never add to what the new pictures need. A picture shrunk on load takes only a
// few megabytes (1125 x 750 is 6.75 MB), so blocks from a megabyte up are kept.
constexpr size_t kSpareBlockMinimum = size_t{1} << 20;
constexpr int kSpareSlots = 4;
struct SpareBlocks {
  void* block[kSpareSlots] = {};
  size_t size[kSpareSlots] = {};
  void Release() {
    for (int i = 0; i < kSpareSlots; ++i) {
      std::free(block[i]);
      block[i] = nullptr;
      size[i] = 0;
    }
  }
  ~SpareBlocks() { Release(); }
};
thread_local SpareBlocks spare;
}  // namespace

qor_Base::~qor_Base() = default;
const char* qor_Base::ClassName() const { return "qor_Base"; }
const char* qor_AggregationBase::ClassName() const { return "qor_AggregationBase"; }

void* qor_Allocate(size_t bytes) {
  if (bytes == 0 || bytes > allocationLimit.load(std::memory_order_relaxed)) return nullptr;
  if (bytes >= kSpareBlockMinimum) {
    for (int i = 0; i < kSpareSlots; ++i) {
      if (spare.block[i] != nullptr && spare.size[i] >= bytes &&
          spare.size[i] - bytes <= spare.size[i] / 4) {
        void* block = spare.block[i];
        spare.block[i] = nullptr;
        spare.size[i] = 0;
        return block;
      }
    }
    spare.Release();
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
  // An empty slot, or else the one of the smallest block.
  int slot = 0;
  for (int i = 0; i < kSpareSlots; ++i) {
    if (spare.block[i] == nullptr) {
      slot = i;
      break;
    }
    if (spare.size[i] < spare.size[slot]) slot = i;
  }
  std::free(spare.block[slot]);
  spare.block[slot] = block;
  spare.size[slot] = size;
}

void qor_SetAllocationLimit(size_t bytes) {
  allocationLimit.store(bytes, std::memory_order_relaxed);
}

size_t qor_AllocationLimit() { return allocationLimit.load(std::memory_order_relaxed); }

}  // namespace ns_qorlib
