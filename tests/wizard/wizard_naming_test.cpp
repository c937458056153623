// The output-directory page's output names and "Keep folder structure", through its widgets.
#include <QCheckBox>
#include <QLabel>

#include "tests/wizard/wizard_support.h"

namespace {

using pxbtest::Type;
using Wizard = TfrmBasicOptions;

// Shared base for the saved and the refused naming suites.
class WizardNaming : public pxbtest::WizardTest {};

struct NamingCase {
  const char* name;
  const char* nameTemplate;
  bool keepFolders;
  // Compared with the same number of lines at the end of the review summary; for example, "Both"
  // checks the last two lines.
  QStringList summaryTail;  // the review's last lines
};

class WizardNamingSaved : public WizardNaming, public testing::WithParamInterface<NamingCase> {};

// Sets the name fields, checks the review text, saves, then checks both the saved format and a
// wizard reopened on it.
TEST_P(WizardNamingSaved, IsWrittenShownInTheReviewAndReadBack) {
  const NamingCase& c = GetParam();
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kPng);
  Type(wizard->edtNameTemplate, c.nameTemplate);
  wizard->ckKeepFolders->setChecked(c.keepFolders);
  EXPECT_TRUE(wizard->lblNameProblem->isHidden());
  wizard->ShowPage(Wizard::kReviewPage);
  QStringList lines = wizard->memoSummary->toPlainText().split('\n');
  // Ensures the summary has at least as many lines as expected before its tail is taken with mid.
  ASSERT_GE(lines.size(), c.summaryTail.size());
  EXPECT_EQ(lines.mid(lines.size() - c.summaryTail.size()), c.summaryTail);
  Accept(*wizard);

  auto saved = Saved(Definition());
  EXPECT_EQ(saved->NameTemplate(), c.nameTemplate);
  EXPECT_EQ(saved->KeepFolders(), c.keepFolders);
  // Reopening the saved definition shows whether the template and the folder option are loaded
  // back into the widgets.
  auto edit = EditWizard(Definition());
  EXPECT_EQ(edit->edtNameTemplate->text(), c.nameTemplate);
  EXPECT_EQ(edit->ckKeepFolders->isChecked(), c.keepFolders);
}

// With an empty template and no kept folders, the last review line is the processing log line
// instead of a naming line.
INSTANTIATE_TEST_SUITE_P(
    Choices, WizardNamingSaved,
    testing::Values(
        NamingCase{"SourceNames", "", false,
                   {"Processing results are written to processing.log in the output directory."}},
        NamingCase{"Template", "{date}_{name}_{width}", false,
                   {"Output names: {date}_{name}_{width}"}},
        NamingCase{"KeepFolders", "", true, {"The folder structure of scanned folders is kept."}},
        NamingCase{"Both", "{n}", true,
                   {"Output names: {n}", "The folder structure of scanned folders is kept."}}),
    [](const testing::TestParamInfo<NamingCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  const char* nameTemplate;
};

class WizardNamingRefused : public WizardNaming,
                            public testing::WithParamInterface<RefusedCase> {};

// A refused template shows why, disables Next, Accept and Save, and a valid template clears every
// block, so the format can be saved.
TEST_P(WizardNamingRefused, SaysWhyAndCannotBeSavedUntilMended) {
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kPng);
  wizard->ShowPage(Wizard::kDirectoryPage);
  Type(wizard->edtNameTemplate, GetParam().nameTemplate);
  EXPECT_FALSE(wizard->lblNameProblem->isHidden());
  // The text is printed on failure, so a changed message is visible in the output.
  EXPECT_TRUE(wizard->lblNameProblem->text().contains("output names stay in the output folder"))
      << wizard->lblNameProblem->text().toStdString();
  EXPECT_FALSE(wizard->sbNext3->isEnabled());
  wizard->ShowPage(Wizard::kReviewPage);
  EXPECT_FALSE(wizard->sbAccept->isEnabled());
  EXPECT_FALSE(wizard->sbSave->isEnabled());

  // Goes back to the directory page, whose field the refused template was typed into, to mend it
  // there.
  wizard->ShowPage(Wizard::kDirectoryPage);
  Type(wizard->edtNameTemplate, "{name}-small");
  EXPECT_TRUE(wizard->lblNameProblem->isHidden());
  EXPECT_TRUE(wizard->sbNext3->isEnabled());
  Accept(*wizard);
  EXPECT_EQ(Saved(Definition())->NameTemplate(), "{name}-small");
}

// Covers climbing to a parent, an absolute path, dots alone, an unknown placeholder and an
// unclosed brace.
INSTANTIATE_TEST_SUITE_P(
    Templates, WizardNamingRefused,
    testing::Values(RefusedCase{"Parent", "../{name}"}, RefusedCase{"Absolute", "/etc/x"},
                    RefusedCase{"OnlyDots", ".."}, RefusedCase{"Unknown", "{size}"},
                    RefusedCase{"Unclosed", "{name"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
