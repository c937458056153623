/*
 * Keeps a process-wide count of pixel bytes in flight against a limit, plus a per-thread count of
 * what each thread holds. SetSize acquires before allocating and releases when pixels go. A
 * LoadScope marks the next Acquire on its thread as the first of a load, the only kind that may
 * block until other threads release memory. A refusal leaves a per-thread reason string.
 */
#include "core/qor_memorybudget.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace ns_qorlib {

namespace {

std::mutex budgetLock;
std::condition_variable budgetFreed;
// Zero means no limit.
uint64_t limit = 0;
uint64_t inFlight = 0;

// What the calling thread holds, and whether its next allocation is the first of a load.
thread_local uint64_t heldByThisThread = 0;
thread_local bool firstAllocationOfLoad = false;
thread_local std::string refusal;

// Rounds up to whole mebibytes: 6,750,000 bytes becomes 7 MB.
std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

}  // namespace

void qor_MemoryBudget::SetLimit(uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(budgetLock);
    limit = bytes;
  }
  // Waiters re-check against the new limit, which may now admit them.
  budgetFreed.notify_all();
}

uint64_t qor_MemoryBudget::Limit() {
  std::lock_guard<std::mutex> lock(budgetLock);
  return limit;
}

uint64_t qor_MemoryBudget::DefaultLimit() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  // Half of physical memory; for example, 16 GiB gives 8 GiB. A failed query returns 0, which
  // means unlimited.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

uint64_t qor_MemoryBudget::InFlight() {
  std::lock_guard<std::mutex> lock(budgetLock);
  return inFlight;
}

bool qor_MemoryBudget::Acquire(uint64_t bytes) {
  // The flag is consumed whether or not the call succeeds, so only one Acquire per scope can wait.
  bool mayWait = firstAllocationOfLoad;
  firstAllocationOfLoad = false;
  std::unique_lock<std::mutex> lock(budgetLock);
  // A request that could never fit, even with every other thread idle, is refused at once instead
  // of waiting forever.
  if (limit != 0 && heldByThisThread + bytes > limit) {
    refusal = "the picture needs " + Megabytes(bytes) + ", more than the memory budget of " +
              Megabytes(limit);
    return false;
  }
  // Only the first allocation of a load waits: the thread holds nothing of its picture yet, so
  // the others it waits for never wait for it.
  if (mayWait) {
    budgetFreed.wait(lock, [&] {
      // Other threads' bytes are clamped so the subtraction cannot wrap. When they hold nothing,
      // waiting would never end, so the request proceeds.
      uint64_t others = inFlight - (heldByThisThread < inFlight ? heldByThisThread : inFlight);
      return limit == 0 || inFlight + bytes <= limit || others == 0;
    });
  }
  // Later allocations of a load skip the wait, so inFlight may pass the limit.
  inFlight += bytes;
  heldByThisThread += bytes;
  return true;
}

void qor_MemoryBudget::Release(uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(budgetLock);
    // Both counts clamp at zero when more is released than was recorded.
    inFlight -= bytes < inFlight ? bytes : inFlight;
    heldByThisThread -= bytes < heldByThisThread ? bytes : heldByThisThread;
  }
  budgetFreed.notify_all();
}

std::string qor_MemoryBudget::RefusalReason() { return refusal; }
void qor_MemoryBudget::ClearRefusal() { refusal.clear(); }

qor_MemoryBudget::LoadScope::LoadScope() {
  firstAllocationOfLoad = true;
  refusal.clear();
}

// Clearing the flag stops an unused scope from letting a later, unrelated allocation wait.
qor_MemoryBudget::LoadScope::~LoadScope() { firstAllocationOfLoad = false; }

}  // namespace ns_qorlib
