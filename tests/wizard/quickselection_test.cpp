// The quick format selection over a real wizard: the presets it applies, the pictures folder it
// picks for the output, and what it leaves alone.
#include "outputformat/ui/Quickselection.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <ostream>

#include "tests/wizard/wizard_support.h"

namespace {

using pxbtest::Click;
using Wizard = TfrmBasicOptions;

// Home and configuration folders of the test's own, so the pictures folder is <home>/Pictures.
class QuickSelection : public pxbtest::WizardTest {
 protected:
  // Keeps the process's own HOME and XDG_CONFIG_HOME so TearDown can put them back, and creates
  // home/.config before pointing XDG_CONFIG_HOME at it.
  void SetUp() override {
    pxbtest::WizardTest::SetUp();
    home_ = qgetenv("HOME");
    config_ = qgetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(QDir(dir_.path()).mkpath("home/.config"));
    qputenv("HOME", Path("home").toUtf8());
    qputenv("XDG_CONFIG_HOME", Path("home/.config").toUtf8());
  }
  // Puts back the two variables saved in SetUp, so later tests see the process's own folders
  // again.
  void TearDown() override {
    qputenv("HOME", home_);
    qputenv("XDG_CONFIG_HOME", config_);
  }

  // Shows the selection for the wizard and clicks the button named `preset`.
  void Choose(Wizard& wizard, const char* preset, bool hideNextTime = false) {
    // The dialog lives on the stack with the wizard as parent and is gone when Choose returns, so
    // callers inspect only the wizard afterwards.
    TfrmQuickFormatSelection selection(&wizard);
    selection.show();
    // The hide box has to be ticked before the preset button, because that click ends the dialog
    // with Accepted.
    if (hideNextTime) Click(selection.ckHideNextTime);
    // The lookup is by object name, so `preset` must match the button's objectName exactly; a null
    // result fails with the name printed.
    auto* button = selection.findChild<QToolButton*>(preset);
    ASSERT_NE(button, nullptr) << preset;
    Click(button);
    EXPECT_EQ(selection.result(), QDialog::Accepted);
    EXPECT_EQ(selection.HideNextTime(), hideNextTime);
  }

  // Raw value of HOME before SetUp changed it; config_ holds XDG_CONFIG_HOME the same way.
  QByteArray home_;
  QByteArray config_;
};

// One row per quick button: its object name, the expected output-format combo index, the expected
// width text and the upload-site row expected to be checked.
struct PresetCase {
  const char* button;
  int outputFormat;
  const char* width;
  int site;  // -1: none
};

// Names the case in test output.
void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.button; }

// For example, sbFB expects an average-quality JPEG, width "604" and the Facebook row checked,
// while sbEmail expects the same format and width "800" with no site.
const PresetCase kPresets[] = {
    {"sbOptimizeSize", Wizard::kJpegHigh, "0", -1},
    {"sbPicasaLow", Wizard::kJpegAverage, "800", pxbtest::kPicasaRow},
    {"sbPicasaHigh", Wizard::kJpegHigh, "1600", pxbtest::kPicasaRow},
    {"sbFB", Wizard::kJpegAverage, "604", pxbtest::kFacebookRow},
    {"sbEmail", Wizard::kJpegAverage, "800", -1},
    {"sbWeb", Wizard::kWebp, "1600", -1},
};

// Adds the PresetCase parameter to the home-folder fixture.
class QuickPreset : public QuickSelection, public testing::WithParamInterface<PresetCase> {};

TEST_P(QuickPreset, FillsTheWizardAndOpensItsReviewOnThePicturesFolder) {
  const PresetCase& c = GetParam();
  // The pixbrook folder already exists here, so the preset only has to take its path.
  ASSERT_TRUE(QDir(dir_.path()).mkpath("home/Pictures/pixbrook"));
  auto wizard = NewWizard();
  Choose(*wizard, c.button);
  EXPECT_EQ(wizard->cmbOutputFormat->currentIndex(), c.outputFormat);
  EXPECT_EQ(wizard->edtWidth->text(), c.width);
  // Height is "0" for every preset; only the width differs from row to row.
  EXPECT_EQ(wizard->edtHeight->text(), "0");
  EXPECT_TRUE(wizard->ckAutoRotate->isChecked());
  // A site of -1 equals neither row constant, so both site checks expect unchecked.
  EXPECT_EQ(wizard->PicasaChecked(), c.site == pxbtest::kPicasaRow);
  EXPECT_EQ(wizard->FacebookChecked(), c.site == pxbtest::kFacebookRow);
  EXPECT_EQ(wizard->edtOutputDir->text(), Path("home/Pictures/pixbrook"));
  // A preset with a usable folder moves the wizard on to its review page with Accept enabled.
  EXPECT_EQ(wizard->pgWizard->currentIndex(), Wizard::kReviewPage);
  EXPECT_TRUE(wizard->sbAccept->isEnabled());
  // Facebook takes its login at upload time: its fields stay closed.
  if (c.site == pxbtest::kFacebookRow) {
    EXPECT_FALSE(wizard->edtUser->isEnabled());
    // Selecting the Facebook row in the list still leaves the user field disabled.
    wizard->lvUploadSites->setCurrentRow(pxbtest::kFacebookRow);
    EXPECT_FALSE(wizard->edtUser->isEnabled());
  }
}

// Test names end in the button name, such as sbPicasaHigh, through the lambda.
INSTANTIATE_TEST_SUITE_P(Buttons, QuickPreset, testing::ValuesIn(kPresets),
                         [](const auto& info) { return std::string(info.param.button); });

// Only Pictures exists, so choosing a preset has to create pixbrook inside it.
TEST_F(QuickSelection, MakesThePixbrookFolderInsideThePicturesFolder) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("home/Pictures"));
  auto wizard = NewWizard();
  Choose(*wizard, "sbEmail");
  EXPECT_TRUE(QFileInfo(Path("home/Pictures/pixbrook")).isDir());
  EXPECT_EQ(wizard->edtOutputDir->text(), Path("home/Pictures/pixbrook"));
}

// With no Pictures folder but a Documents folder, the output goes to Documents/pixbrook and the
// review page still opens.
TEST_F(QuickSelection, FallsBackToTheDocumentsFolder) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("home/Documents"));
  auto wizard = NewWizard();
  Choose(*wizard, "sbPicasaLow");
  EXPECT_EQ(wizard->edtOutputDir->text(), Path("home/Documents/pixbrook"));
  EXPECT_EQ(wizard->pgWizard->currentIndex(), Wizard::kReviewPage);
}

// A pictures folder that cannot take the new folder (here a file holds its name), or no folder
// at all: the preset applies, the wizard stays on its page with its directory field as it was.
TEST_F(QuickSelection, WithoutAUsableFolderTheWizardStaysWhereItWas) {
  // Both cases run in one test: true puts a file where the folder would be, false leaves no
  // Pictures folder at all.
  for (bool picturesExist : {true, false}) {
    // Wipes the previous round's home, including the .config folder made in SetUp, which is why it
    // is made again.
    QDir(Path("home")).removeRecursively();
    ASSERT_TRUE(QDir(dir_.path()).mkpath("home/.config"));
    if (picturesExist) {
      ASSERT_TRUE(QDir(dir_.path()).mkpath("home/Pictures"));
      pxbtest::WriteBytes(Path("home/Pictures/pixbrook"), "a file");
    }
    auto wizard = NewWizard();
    Choose(*wizard, "sbPicasaLow");
    // The wizard stays on the format page, yet the format, width and Picasa choice from the preset
    // are still applied.
    EXPECT_EQ(wizard->pgWizard->currentIndex(), Wizard::kFormatPage) << picturesExist;
    EXPECT_EQ(wizard->edtOutputDir->text(), "") << picturesExist;
    EXPECT_EQ(wizard->cmbOutputFormat->currentIndex(), Wizard::kJpegAverage) << picturesExist;
    EXPECT_EQ(wizard->edtWidth->text(), "800") << picturesExist;
    EXPECT_TRUE(wizard->PicasaChecked()) << picturesExist;
  }
}

// sbCustom is chosen with the hide box ticked, so Choose also checks that HideNextTime reports
// true.
TEST_F(QuickSelection, CustomChangesNothingAndTheHideBoxIsReadable) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("home/Pictures"));
  auto wizard = NewWizard();
  Choose(*wizard, "sbCustom", true);
  // Index -1 means no output format was selected, and no pixbrook folder appears even though
  // Pictures exists.
  EXPECT_EQ(wizard->cmbOutputFormat->currentIndex(), -1);
  EXPECT_FALSE(wizard->ckAutoRotate->isChecked());
  EXPECT_EQ(wizard->edtOutputDir->text(), "");
  EXPECT_EQ(wizard->pgWizard->currentIndex(), Wizard::kFormatPage);
  EXPECT_FALSE(QFileInfo::exists(Path("home/Pictures/pixbrook")));
}

// The expected strings are the English texts, the language the global test environment selects.
TEST_F(QuickSelection, TextsComeFromTheLanguageFile) {
  auto wizard = NewWizard();
  TfrmQuickFormatSelection selection(wizard.get());
  EXPECT_EQ(selection.windowTitle(), "Quick format selection");
  EXPECT_EQ(selection.sbFB->text(), "Facebook");
  EXPECT_EQ(selection.sbPicasaLow->text(), "Picasa (low)");
  EXPECT_EQ(selection.sbPicasaHigh->text(), "Picasa (high)");
  EXPECT_EQ(selection.sbOptimizeSize->text(), "Optimize size");
  EXPECT_EQ(selection.sbEmail->text(), "Email");
  EXPECT_EQ(selection.sbCustom->text(), "Custom...");
  EXPECT_EQ(selection.ckHideNextTime->text(),
            "Do not show this dialog again (can be reactivated from the Main Menu / Options)");
}

}  // namespace
