// The "Web (WebP)" quick preset through the main window: the format list's new row names the
// WebP type in its format column, and its definition saves WebP.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

#include "app_test_support.h"
#include "outputformat/Outputformat.h"
#include "outputformat/ui/Optionswizard.h"
#include "outputformat/ui/Quickselection.h"

namespace pxb::apptest {
namespace {

// The same set-up as the format list tests: quiet settings written after the base SetUp.
class WebFormatRow : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    WriteQuietSettings();
  }
};

TEST_F(WebFormatRow, QuickPresetAddsAWebpRow) {
  const std::string list = Home() + "formats.pbl";
  // An empty list, so the preset's row is row 0.
  WriteFile(list, "[Formats]\r\nEntry Count=0\r\n");
  Start({"formats=" + list});
  // The quick selection is on with fresh settings, so Add shows it before the wizard.
  ASSERT_TRUE(Find<QAction>("miShowQFormatSel")->isChecked());
  QString definitionPath;
  bool wizardShown = false;
  WhenModalAppears([&](QWidget* quick) {
    auto* selection = qobject_cast<TfrmQuickFormatSelection*>(quick);
    ASSERT_NE(selection, nullptr);
    // Registered before sbWeb is clicked, so it catches the wizard that the preset opens.
    WhenModalAppears([&](QWidget* modal) {
      auto* wizard = qobject_cast<TfrmBasicOptions*>(modal);
      ASSERT_NE(wizard, nullptr);
      wizardShown = true;
      // The preset opens the wizard with WebP and a width of 1600 already filled in.
      EXPECT_EQ(wizard->cmbOutputFormat->currentIndex(), TfrmBasicOptions::kWebp);
      EXPECT_EQ(wizard->edtWidth->text(), "1600");
      definitionPath = wizard->DefinitionPath();
      wizard->edtOutputDir->setText(QString::fromStdString(Home() + "web"));
      wizard->ShowPage(TfrmBasicOptions::kReviewPage);
      wizard->sbAccept->click();
    });
    selection->sbWeb->click();
  });
  Find<QToolButton>("sbWizardAdd")->click();
  // Without the wizard, definitionPath stays empty and the checks below would prove nothing.
  ASSERT_TRUE(wizardShown);

  auto* formats = Find<QTreeWidget>("lvFormats");
  ASSERT_EQ(formats->topLevelItemCount(), 1);
  EXPECT_EQ(formats->topLevelItem(0)->text(0), "WEBP");
  PXBOutputFormat saved;
  saved.Load(definitionPath.toStdString().c_str());
  // Guards the OperationCount() - 1 index below, which would wrap around for an unsigned count of
  // zero.
  ASSERT_GT(saved.OperationCount(), 0u);
  // The last operation of the saved definition is the WebP save step.
  EXPECT_STREQ(saved.Operation(saved.OperationCount() - 1)->Name().CStr(), "Save - Save WebP");
}

}  // namespace
}  // namespace pxb::apptest
