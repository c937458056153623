// The wizard's Advanced buttons with stand-in editor programs in its plugin folder: the copy the
// editor gets, what is read back after each exit code, and the temporary file's removal.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>

#include "tests/wizard/wizard_support.h"

namespace {

using pxbtest::Click;
using pxbtest::FileText;
using pxbtest::OptionsOf;
using pxbtest::Type;
using Wizard = TfrmBasicOptions;

class WizardEditors : public pxbtest::WizardTest {
 protected:
  // An editor that notes its arguments, keeps the copy it was given and writes `result` over it.
  void InstallEditor(const char* program, const std::string& result, int exitCode) {
    const QString path = Path(QStringLiteral("plugins/") + program);
    pxbtest::WriteBytes(path,
                        QByteArray("#!/bin/sh\nd=$(dirname \"$0\")\n"
                                   "printf '%s\\n' \"$0\" \"$1\" \"$2\" > \"$d/arguments.txt\"\n"
                                   "cp \"$2\" \"$d/given.ini\"\n"
                                   "printf '") +
                            QByteArray::fromStdString(result) + "' > \"$2\"\nexit " +
                            QByteArray::number(exitCode) + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QStringList Arguments() const {
    return QString::fromUtf8(pxbtest::ReadBytes(Path("plugins/arguments.txt")))
        .split('\n', Qt::SkipEmptyParts);
  }
  QString OptionFile(uint32_t position) const {
    return QString::fromStdString(
        PXBOutputFormat::OptionFilePath(Definition().toStdString(), position));
  }
};

TEST_F(WizardEditors, JpegEditorSavedItsOptionsAreWrittenWithTheFormat) {
  InstallEditor("jpgopts", "[Save - JPEG]\\r\\nQuality=97\\r\\nSmooth Factor=10\\r\\n", 0);
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kJpegHigh);
  Click(wizard->sbAdvancedJPEG);

  const QString copy = OptionFile(0) + ".temporary";
  EXPECT_EQ(Arguments(), QStringList({Path("plugins/jpgopts"), "Save - JPEG", copy}));
  EXPECT_FALSE(QFileInfo::exists(copy));
  // The editor was given the operation as written so far, and the language of the program.
  pxb::IniDocument given;
  ASSERT_TRUE(given.Load(Path("plugins/given.ini").toStdString()));
  EXPECT_EQ(given.ReadInteger("Save - JPEG", "Quality", -1), 95);
  EXPECT_EQ(given.ReadInteger("GUI", "Language", -1), 0);
  EXPECT_EQ(wizard->JpegOptionLines(), QStringList({"Quality=97", "Smooth Factor=10"}));

  Accept(*wizard);
  pxb::IniDocument written = OptionsOf(*Saved(Definition()), kOperationSaveJpeg);
  EXPECT_EQ(written.ReadInteger("Save - JPEG", "Quality", -1), 97);
  EXPECT_EQ(written.ReadInteger("Save - JPEG", "Smooth Factor", -1), 10);
}

TEST_F(WizardEditors, JpegEditorDiscardedChangesNothing) {
  InstallEditor("jpgopts", "[Save - JPEG]\\r\\nQuality=97\\r\\nSmooth Factor=10\\r\\n", 1);
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kJpegLow);
  Click(wizard->sbAdvancedJPEG);
  EXPECT_TRUE(wizard->JpegOptionLines().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(OptionFile(0) + ".temporary"));
  Accept(*wizard);
  pxb::IniDocument written = OptionsOf(*Saved(Definition()), kOperationSaveJpeg);
  EXPECT_EQ(written.Keys("Save - JPEG"), std::vector<std::string>{"Quality"});
  EXPECT_EQ(written.ReadInteger("Save - JPEG", "Quality", -1), 50);
}

TEST_F(WizardEditors, AMissingEditorChangesNothing) {
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kJpegAverage);
  Type(wizard->edtWidth, "300");
  Click(wizard->sbAdvancedJPEG);
  Click(wizard->sbResizeOptions);
  EXPECT_TRUE(wizard->JpegOptionLines().isEmpty());
  EXPECT_EQ(wizard->EnlargeAlgorithm(), 1);
  EXPECT_EQ(wizard->ShrinkAlgorithm(), 2);
  EXPECT_FALSE(QFileInfo::exists(OptionFile(0) + ".temporary"));
  EXPECT_FALSE(QFileInfo::exists(OptionFile(1) + ".temporary"));
}

// Before an output file format is chosen the resize editor can already run: the format it
// writes then holds the resize operation and no save operation without a function.
TEST_F(WizardEditors, ResizeEditorBeforeAnOutputFormatWritesNoEmptyOperation) {
  InstallEditor("sizeopts",
                "[Process - Resize]\\r\\nEnlarge Algorithm=2\\r\\nShrink Algorithm=4\\r\\n", 0);
  auto wizard = NewWizard();
  Type(wizard->edtWidth, "640");
  Click(wizard->sbResizeOptions);
  EXPECT_EQ(Arguments(), QStringList({Path("plugins/sizeopts"), "Process - Resize",
                                      OptionFile(0) + ".temporary"}));
  pxb::IniDocument definition;
  ASSERT_TRUE(definition.Load(Definition().toStdString()));
  EXPECT_EQ(definition.ReadInteger("FormatData", "OperationCount", -1), 1);
  EXPECT_EQ(definition.ReadString("FormatData", "Operation 0 Name", ""), "Process - Resize");
  EXPECT_EQ(wizard->EnlargeAlgorithm(), 2);
  EXPECT_EQ(wizard->ShrinkAlgorithm(), 4);

  Fill(*wizard, Wizard::kPng);
  Accept(*wizard);
  auto format = Saved(Definition());
  EXPECT_EQ(pxbtest::OperationNames(*format),
            (std::vector<std::string>{"Process - Resize", "Save - Save PNG"}));
  pxb::IniDocument resize = OptionsOf(*format, kOperationResize);
  EXPECT_EQ(resize.ReadInteger("Process - Resize", "Enlarge Algorithm", -1), 2);
  EXPECT_EQ(resize.ReadInteger("Process - Resize", "Shrink Algorithm", -1), 4);
  EXPECT_EQ(resize.ReadInteger("Prepare - Process - Resize", "Width", -1), 640);
}

// The resize editor also sets the long side and Shrink Only; the size page shows what it saved.
TEST_F(WizardEditors, ResizeEditorLongSideAndShrinkOnlyReachTheSizePage) {
  InstallEditor("sizeopts",
                "[Prepare - Process - Resize]\\r\\nWidth=640\\r\\nLong Side=900\\r\\n"
                "Shrink Only=1\\r\\n[Process - Resize]\\r\\nShrink Algorithm=1\\r\\n",
                0);
  auto wizard = NewWizard();
  Fill(*wizard, Wizard::kPng);
  Type(wizard->edtWidth, "640");
  Click(wizard->sbResizeOptions);
  EXPECT_EQ(wizard->udLongSide->value(), 900);
  EXPECT_TRUE(wizard->ckShrinkOnly->isChecked());
  EXPECT_EQ(wizard->ShrinkAlgorithm(), 1);
  Accept(*wizard);
  pxb::IniDocument resize = OptionsOf(*Saved(Definition()), kOperationResize);
  EXPECT_EQ(resize.ReadInteger("Prepare - Process - Resize", "Long Side", -1), 900);
  EXPECT_EQ(resize.ReadInteger("Prepare - Process - Resize", "Shrink Only", -1), 1);
}

}  // namespace
