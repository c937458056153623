// Driving the format wizard as a user does and reading back the format files it writes.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "outputformat/Outputformat.h"
#include "outputformat/ui/Optionswizard.h"
#include "platform/inifile.h"
#include "tests/editors/qt_window_support.h"
#include "upload/uploadsites.h"

namespace pxbtest {

// Rows of the wizard's upload-site list.
inline constexpr int kPicasaRow = static_cast<int>(pxb::UploadSite::kPicasa);
inline constexpr int kFacebookRow = static_cast<int>(pxb::UploadSite::kFacebook);

inline void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

inline void CheckSite(TfrmBasicOptions& wizard, int site, bool checked) {
  wizard.lvUploadSites->item(site)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// The operations of a saved format, by name in chain order.
inline std::vector<std::string> OperationNames(const PXBOutputFormat& format) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < format.OperationCount(); ++i) {
    names.push_back(format.Operation(i)->Name().CStr());
  }
  return names;
}

inline pxb::IniDocument OptionsOf(const PXBOutputFormat& format, int32_t index) {
  const PXBOperation* operation = format.FindOperation(index);
  return operation == nullptr ? pxb::IniDocument()
                              : pxb::IniDocument::Parse(operation->OptionTextBlock());
}

// Answers every message box with `answer` (or closes it when it has no such button) for as long
// as it lives, and keeps the texts it answered.
class MessageBoxAnswerer {
 public:
  explicit MessageBoxAnswerer(QMessageBox::StandardButton answer) {
    QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      texts_ << box->text();
      if (QAbstractButton* button = box->button(answer)) {
        button->click();
      } else {
        box->done(0);
      }
    });
    timer_.start(10);
  }
  const QStringList& Texts() const { return texts_; }

 private:
  QTimer timer_;
  QStringList texts_;
};

class WizardTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkpath("formats"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("plugins"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("out"));
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString Definition() const { return Path("formats/temporary.0.pbf"); }
  QString OutputDirectory() const { return Path("out"); }

  // A wizard for a new format, as the main window opens it.
  std::unique_ptr<TfrmBasicOptions> NewWizard() {
    auto wizard = std::make_unique<TfrmBasicOptions>();
    wizard->Open(Definition(), Path("plugins"));
    wizard->show();
    return wizard;
  }
  // A wizard editing the format at `path`.
  std::unique_ptr<TfrmBasicOptions> EditWizard(const QString& path) {
    auto wizard = std::make_unique<TfrmBasicOptions>();
    wizard->Open(path, Path("plugins"));
    wizard->LoadFormat(path);
    wizard->show();
    return wizard;
  }

  // Goes to the review page and accepts, as the user does last.
  static void Accept(TfrmBasicOptions& wizard) {
    wizard.ShowPage(TfrmBasicOptions::kReviewPage);
    ASSERT_TRUE(wizard.sbAccept->isEnabled());
    Click(wizard.sbAccept);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
  }

  // The usual minimum: an output file format and an existing output directory.
  void Fill(TfrmBasicOptions& wizard, int outputFormat) {
    wizard.cmbOutputFormat->setCurrentIndex(outputFormat);
    Type(wizard.edtOutputDir, OutputDirectory());
  }

  static std::unique_ptr<PXBOutputFormat> Saved(const QString& path) {
    auto format = std::make_unique<PXBOutputFormat>();
    format->Load(path.toUtf8().constData());
    return format;
  }

  QTemporaryDir dir_;
};

}  // namespace pxbtest
