// Helpers shared by the core tests.
#pragma once

#include <cstddef>

#include "core/qor_base.h"

// Lowers the core's allocation limit for one scope, so that an allocation above it fails the way
// an exhausted heap would.
class AllocationLimitScope {
 public:
  explicit AllocationLimitScope(size_t bytes) : saved_(ns_qorlib::qor_AllocationLimit()) {
    ns_qorlib::qor_SetAllocationLimit(bytes);
  }
  ~AllocationLimitScope() { ns_qorlib::qor_SetAllocationLimit(saved_); }
  AllocationLimitScope(const AllocationLimitScope&) = delete;
  AllocationLimitScope& operator=(const AllocationLimitScope&) = delete;

 private:
  size_t saved_;
};
