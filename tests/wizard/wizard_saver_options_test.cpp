// The wizard's Encoder button for WebP, AVIF and HEIC with a stand-in webopts in its plugin
// folder: shown only for those formats, the section it opens, and what is kept after its exit.
#include <gtest/gtest.h>

#include <QFile>
#include <QToolButton>

#include "tests/wizard/wizard_support.h"

namespace {

using pxbtest::Click;
using pxbtest::OptionsOf;
using Wizard = TfrmBasicOptions;

// The saves of the three formats, numbered on from the TIFF save.
constexpr int32_t kOperationSaveWebp = 65105;
constexpr int32_t kOperationSaveAvif = 65106;
constexpr int32_t kOperationSaveHeic = 65107;

class WizardSaverOptions : public pxbtest::WizardTest {
 protected:
  // A webopts that notes its section and writes `result` over the copy it was given.
  void InstallEditor(const std::string& result, int exitCode) {
    const QString path = Path(QStringLiteral("plugins/webopts"));
    pxbtest::WriteBytes(path, QByteArray("#!/bin/sh\nd=$(dirname \"$0\")\n"
                                         "printf '%s\\n' \"$1\" > \"$d/section.txt\"\n"
                                         "printf '") +
                                  QByteArray::fromStdString(result) + "' > \"$2\"\nexit " +
                                  QByteArray::number(exitCode) + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString Section() const {
    return QString::fromUtf8(pxbtest::ReadBytes(Path("plugins/section.txt"))).trimmed();
  }
};

struct SaverCase {
  const char* name;
  int outputFormat;
  int32_t operation;
  const char* section;
};

const SaverCase kSavers[] = {
    {"Webp", Wizard::kWebp, kOperationSaveWebp, "Save - WebP"},
    {"Avif", Wizard::kAvif, kOperationSaveAvif, "Save - AVIF"},
    {"Heic", Wizard::kHeic, kOperationSaveHeic, "Save - HEIC"},
};

class WizardSaverEditor : public WizardSaverOptions,
                          public testing::WithParamInterface<SaverCase> {};

TEST_P(WizardSaverEditor, SavedOptionsAreWrittenWithTheFormat) {
  const SaverCase& c = GetParam();
  InstallEditor(std::string("[GUI]\\r\\nLanguage=0\\r\\n[") + c.section +
                    "]\\r\\nQuality=91\\r\\nLossless=1\\r\\n",
                0);
  auto wizard = NewWizard();
  Fill(*wizard, c.outputFormat);
  EXPECT_FALSE(wizard->sbSaverOptions->isHidden());
  EXPECT_TRUE(wizard->sbAdvancedJPEG->isHidden());
  Click(wizard->sbSaverOptions);
  EXPECT_EQ(Section(), c.section);
  Accept(*wizard);
  pxb::IniDocument written = OptionsOf(*Saved(Definition()), c.operation);
  EXPECT_EQ(written.ReadInteger(c.section, "Quality", -1), 91);
  EXPECT_EQ(written.ReadInteger(c.section, "Lossless", -1), 1);
  // The editor's language key is the editor's, not the saver's.
  EXPECT_FALSE(written.SectionExists("GUI"));

  auto reopened = EditWizard(Definition());
  EXPECT_EQ(reopened->cmbOutputFormat->currentIndex(), c.outputFormat);
  EXPECT_EQ(reopened->Recipe().saverOptionText, written.Text());
}

TEST_P(WizardSaverEditor, DiscardedEditorChangesNothing) {
  const SaverCase& c = GetParam();
  InstallEditor(std::string("[") + c.section + "]\\r\\nQuality=5\\r\\n", 1);
  auto wizard = NewWizard();
  Fill(*wizard, c.outputFormat);
  Click(wizard->sbSaverOptions);
  Accept(*wizard);
  pxb::IniDocument written = OptionsOf(*Saved(Definition()), c.operation);
  EXPECT_FALSE(written.KeyExists(c.section, "Quality"));
}

INSTANTIATE_TEST_SUITE_P(Savers, WizardSaverEditor, testing::ValuesIn(kSavers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardSaverOptions, ButtonIsOnlyForTheSaversItEdits) {
  auto wizard = NewWizard();
  for (int item : {Wizard::kBitmap, Wizard::kGif, Wizard::kJpegHigh, Wizard::kPng, Wizard::kTiff}) {
    wizard->cmbOutputFormat->setCurrentIndex(item);
    EXPECT_TRUE(wizard->sbSaverOptions->isHidden()) << "item " << item;
  }
}

}  // namespace
