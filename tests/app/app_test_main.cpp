// One QApplication for all window tests, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

// Qt keeps a small record for every thread that is not its own but touches Qt objects (the
// conversion workers do); when such a thread ends while the process is shutting down, Qt can
// lose that record, and only under load. So in these window tests the leak checker passes over
// allocations with Qt Core on their stack; the engine's own test programs check without it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6Core.so\n"; }

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // Windows are closed and opened again test after test; none of that ends the application.
  QApplication::setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
