#include "core/qor_base.h"

#include <atomic>
#include <cstdlib>

namespace ns_qorlib {

namespace {
// 4 GiB: far above any string or list the programs build, and above the largest image the pixel
// limit admits, so only a corrupt size reaches it.
constexpr size_t kDefaultAllocationLimit = size_t{4} << 30;
std::atomic<size_t> allocationLimit{kDefaultAllocationLimit};
}  // namespace

qor_Base::~qor_Base() = default;
const char* qor_Base::ClassName() const { return "qor_Base"; }
const char* qor_AggregationBase::ClassName() const { return "qor_AggregationBase"; }

void* qor_Allocate(size_t bytes) {
  if (bytes == 0 || bytes > allocationLimit.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(bytes);
}

void qor_Free(void* block) { std::free(block); }

void qor_SetAllocationLimit(size_t bytes) {
  allocationLimit.store(bytes, std::memory_order_relaxed);
}

size_t qor_AllocationLimit() { return allocationLimit.load(std::memory_order_relaxed); }

}  // namespace ns_qorlib
