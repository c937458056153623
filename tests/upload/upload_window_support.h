// Shared pieces of the upload window tests, which run on Qt's offscreen platform in one process.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <functional>

namespace pxbtest {

// Processes events until `done` holds, for up to 20 s.
inline bool Until(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    QTest::qWait(10);
  }
  return true;
}

}  // namespace pxbtest

// Qt WebEngine's Chromium is not built for AddressSanitizer: it loads into the instrumented
// process with its own allocator and leaks by design at exit, which the sanitizer build reports
// as failures that are not ours. The browser is tested in the release build.
#ifdef PXB_SANITIZER_BUILD
#define SKIP_BROWSER_UNDER_SANITIZER() \
  GTEST_SKIP() << "Qt WebEngine's Chromium is not built for AddressSanitizer"
#else
#define SKIP_BROWSER_UNDER_SANITIZER() (void)0
#endif
