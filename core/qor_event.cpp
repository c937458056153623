/*
 * Implements the manual-reset event as a flag guarded by a mutex plus a condition variable, both
 * held in a State shared through a shared_ptr. Every clone therefore signals and waits on the same
 * flag.
 */
#include "core/qor_event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ns_qorlib {

struct qor_Event::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
};

// The name is ignored; each event built this way gets its own fresh State.
qor_Event::qor_Event(const char* /*name*/) : state_(std::make_shared<State>()) {}
qor_Event::qor_Event(std::shared_ptr<State> state) : state_(std::move(state)) {}
qor_Event::~qor_Event() = default;

const char* qor_Event::ClassName() const { return "qor_Event"; }

// The clone shares state_, so Set on either object releases waiters on both.
qor_Event* qor_Event::Clone() const { return new qor_Event(state_); }

int qor_Event::Set() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->signalled = true;
  }
  // The lock is dropped before notifying, so woken waiters do not block at once on a mutex the
  // setter still holds.
  state_->changed.notify_all();
  return 1;
}

// Reset needs no notification, because waiters only wake for a raised flag.
int qor_Event::Reset() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->signalled = false;
  return 1;
}

int qor_Event::Wait(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // The predicate is re-checked after every wakeup, so spurious wakeups do not return early.
  auto isSet = [this] { return state_->signalled; };
  if (milliseconds == kInfinite) {
    state_->changed.wait(lock, isSet);
    return kSignalled;
  }
  // wait_for returns the predicate's last value, so a Set that lands just as time runs out still
  // counts as kSignalled.
  return state_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet) ? kSignalled
                                                                                       : kTimedOut;
}

}  // namespace ns_qorlib
