/*
 * Checks qor_Event as a manual-reset event: Wait(0) only polls, Set keeps it signalled for every
 * wait until Reset, and a clone shares the same event, so a thread blocked on the clone wakes when
 * the original is set and the original outlives the clone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "core/qor_event.h"

using ns_qorlib::qor_Event;

namespace {

TEST(EventTest, ManualResetStaysSignalledUntilReset) {
  qor_Event event;
  EXPECT_EQ(event.Wait(0), qor_Event::kTimedOut);
  event.Set();
  EXPECT_EQ(event.Wait(0), qor_Event::kSignalled);
  EXPECT_EQ(event.Wait(0), qor_Event::kSignalled);
  event.Reset();
  EXPECT_EQ(event.Wait(10), qor_Event::kTimedOut);
}

TEST(EventTest, CloneSharesTheEventAndReleasesAWaitingThread) {
  qor_Event event("named events are local here");
  std::unique_ptr<qor_Event> other(event.Clone());
  int result = -1;
  std::thread waiter([&] { result = other->Wait(qor_Event::kInfinite); });
  event.Set();
  waiter.join();
  EXPECT_EQ(result, qor_Event::kSignalled);
  other.reset();
  EXPECT_EQ(event.Wait(0), qor_Event::kSignalled);  // destroying the clone left the event alive
}

}  // namespace
