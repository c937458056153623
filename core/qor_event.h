// Manual-reset event: stays signalled from Set until Reset and releases every waiter meanwhile.
#pragma once

#include <memory>

#include "core/qor_base.h"

namespace ns_qorlib {

class QOR_API qor_Event : public qor_AggregationBase {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;
  enum WaitResult : int { kWaitFailed = 0, kSignalled = 1, kTimedOut = 2 };

  // Names have no meaning here: events are never shared between processes.
  explicit qor_Event(const char* name = nullptr);
  ~qor_Event() override;

  const char* ClassName() const override;
  // A second object for the same event.
  qor_Event* Clone() const override;

  int Set();
  int Reset();
  // kSignalled, kTimedOut, or kWaitFailed; kInfinite waits without limit.
  int Wait(uint32_t milliseconds);

 private:
  struct State;
  explicit qor_Event(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace ns_qorlib
