/*
 * Registers the shared Qt environment with gtest, so a QApplication exists before any test runs.
 */
#include "tests/editors/qt_window_support.h"

[[maybe_unused]] testing::Environment* const qtEnvironment =
    testing::AddGlobalTestEnvironment(new pxbtest::QtEnvironment);
