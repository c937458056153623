// The wizard's pages and the quick selection fit a 1024 x 768 screen in each of the four
// languages, with nothing cut off.
#include "tests/common/window_fit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <string>

#include "outputformat/ui/Quickselection.h"
#include "tests/wizard/wizard_support.h"
#include "translation/qor_translator.h"

namespace {

using pxbtest::JoinFaults;
using pxbtest::LayoutFaults;

// The parameter is the language index handed to Translator().Select, 0 to 3.
class WizardFitTest : public pxbtest::WizardTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    pxbtest::WizardTest::SetUp();
    ns_qorlib::Translator().Select(GetParam());
  }
  // Returns to English so tests that run afterwards see the language the environment chose.
  void TearDown() override { ns_qorlib::Translator().Select(ns_qorlib::qor_LanguageEnglish); }
};

TEST_P(WizardFitTest, EveryPageFits) {
  auto wizard = NewWizard();
  // Filled in as a user would, so the review page lists every choice.
  wizard->cmbOutputFormat->setCurrentIndex(TfrmBasicOptions::kJpegAverage);
  wizard->udWidth->setValue(1024);
  wizard->cmbRotation->setCurrentIndex(1);
  wizard->edtOutputDir->setText(OutputDirectory());
  wizard->cmbExistingFiles->setCurrentIndex(2);
  wizard->lvUploadSites->item(pxbtest::kPicasaRow)->setCheckState(Qt::Checked);
  wizard->edtUser->setText(QStringLiteral("ann@example.com"));
  // Walks every page index from the format page to the review page, which relies on the page
  // constants being consecutive.
  for (int page = TfrmBasicOptions::kFormatPage; page <= TfrmBasicOptions::kReviewPage; ++page) {
    wizard->ShowPage(page);
    // An empty joined string means no layout fault; the page number names the failing page.
    EXPECT_EQ(JoinFaults(LayoutFaults(wizard.get())), "") << "page " << page;
  }
}

TEST_P(WizardFitTest, QuickSelectionFits) {
  auto wizard = NewWizard();
  TfrmQuickFormatSelection selection(wizard.get());
  selection.show();
  EXPECT_EQ(JoinFaults(LayoutFaults(&selection)), "");
}

// Turns the parameter into a test name; the array covers only 0 to 3, the values the suite is
// instantiated with.
std::string LanguageName(const testing::TestParamInfo<int>& info) {
  const char* names[] = {"English", "Romanian", "German", "Arabic"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Languages, WizardFitTest, testing::Values(0, 1, 2, 3), LanguageName);

}  // namespace
