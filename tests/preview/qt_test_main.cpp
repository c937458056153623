// The main of the window tests: one QApplication for all tests and the English texts loaded from
// the application tree.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "translation/qor_translator.h"

int main(int argc, char** argv) {
#ifndef PXB_TEST_WITH_DISPLAY
  // Offscreen and without a display server, as on a build machine: no OpenGL context can be made.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
#else
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);

  const char* appDirectory = std::getenv("PXB_APP_DIR");
  int results[ns_qorlib::qor_LanguageCount] = {};
  ns_qorlib::LoadLanguageFiles(ns_qorlib::Translator(),
                               appDirectory != nullptr ? appDirectory : PXB_APP_DIR_BUILD, results);
  ns_qorlib::Translator().Select(ns_qorlib::qor_LanguageEnglish);
  return RUN_ALL_TESTS();
}
