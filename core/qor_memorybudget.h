// The memory that pictures in flight may take together. Every image's pixel block is counted
// against it; a conversion worker that is about to load a picture waits while the pictures of
// the other workers leave no room for it, so a run of huge pictures never takes more memory than
// the budget (plus what the decoders use beside the pixels).
#pragma once

#include <cstdint>
#include <string>

#include "core/qor_base.h"

namespace ns_qorlib {

class QOR_API qor_MemoryBudget {
 public:
  // Bytes all pixel blocks together may take; 0 switches the budget off.
  static void SetLimit(uint64_t bytes);
  static uint64_t Limit();
  // Half of the physical memory: the budget of a run unless a setting says otherwise.
  static uint64_t DefaultLimit();
  static uint64_t InFlight();

  // Counts bytes about to be allocated. A thread inside a LoadScope waits at its first
  // allocation until the others have freed enough; any other allocation only counts. False when
  // the bytes cannot fit even with nothing else in flight (see RefusalReason).
  static bool Acquire(uint64_t bytes);
  static void Release(uint64_t bytes);

  // Why this thread's last Acquire was refused, or "" when it was not.
  static std::string RefusalReason();
  static void ClearRefusal();

  // Marks the loading of one picture on the calling thread.
  class QOR_API LoadScope {
   public:
    LoadScope();
    ~LoadScope();
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
  };
};

}  // namespace ns_qorlib
