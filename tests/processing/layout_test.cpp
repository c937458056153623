// The three windows of the processing editor fit their texts on a 1024 x 768 screen in every
// language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include "common/window_fit.h"
#include "processing/ui/Imageprocessing.h"
#include "processing/ui/Imageprocessing_watermark.h"
#include "processing/ui/Previewprocessing.h"
#include "translation/qor_translator.h"

namespace {

class LayoutTest : public ::testing::TestWithParam<int> {
 protected:
  // Each case switches the whole translator to its language; TearDown puts English back so later
  // tests see English texts.
  void SetUp() override { ns_qorlib::Translator().Select(GetParam()); }
  void TearDown() override { ns_qorlib::Translator().Select(ns_qorlib::qor_LanguageEnglish); }

  static void Check(QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Only language 3, Arabic in LanguageName, lays the window out right to left.
    EXPECT_EQ(window.isRightToLeft(), GetParam() == 3);
    // LayoutFaults lists each text that does not fit; the joined list explains a failure.
    const std::vector<std::string> faults = pxbtest::LayoutFaults(&window);
    EXPECT_TRUE(faults.empty()) << pxbtest::JoinFaults(faults);
  }
};

TEST_P(LayoutTest, Editor) {
  TfrmProcessing editor;
  editor.tmrPreview->stop();
  editor.Translate();
  // Each of the four pages shows other controls, so each is checked.
  for (int page = 0; page < 4; ++page) {
    editor.lbSteps->setCurrentRow(page);
    Check(editor);
  }
}

TEST_P(LayoutTest, WatermarkSettings) {
  TfrmProcessing editor;
  editor.tmrPreview->stop();
  editor.frmWatermarkSettings->Prepare(768, 512);
  Check(*editor.frmWatermarkSettings);
}

TEST_P(LayoutTest, Preview) {
  TfrmProcessingPreview preview;
  preview.Translate();
  Check(preview);
}

std::string LanguageName(const ::testing::TestParamInfo<int>& info) {
  // Indexed by the parameter, so the instantiated values must stay within 0 to 3.
  static const char* const kNames[] = {"English", "Romanian", "German", "Arabic"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, ::testing::Values(0, 1, 2, 3), LanguageName);

}  // namespace
