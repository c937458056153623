// jpgopts' windows through their widgets: what they show for a file, what Save writes, and what
// Discard, Default Values and a wrong number leave behind.
#include "editors/jpgopts/jpgopts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <ostream>

#include "editors/jpgopts/Load_options.h"
#include "editors/jpgopts/Save_options.h"
#include "tests/editors/editor_window_support.h"

namespace {

using pxbtest::FileText;
using pxbtest::ReadBytes;
using pxbtest::RunWindow;
using pxbtest::WriteBytes;

// Each test gets a fresh temporary folder holding options.ini, and RunSave or RunLoad open the
// window for one jpgopts section on it, returning the program's exit code.
class JpegOptions : public testing::Test {
 protected:
  QString File() const { return dir_.filePath("options.ini"); }

  int RunSave(std::function<void(TfrmSaveOptions*)> action) {
    return RunWindow<TfrmSaveOptions>(jpgopts::Program(), "Save - JPEG", File(), action);
  }
  int RunLoad(std::function<void(TfrmLoadOptions*)> action) {
    return RunWindow<TfrmLoadOptions>(jpgopts::Program(), "Load - JPEG", File(), action);
  }

  // Lives as long as the test, so the file goes away with it.
  QTemporaryDir dir_;
};

using pxbtest::Click;

// Selecting all and deleting first makes the edit hold exactly `text`, which may be empty.
void Type(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

TEST_F(JpegOptions, SaveWindowWithoutTheSectionShowsDefaultsAndSaveWritesEveryKeyInOrder) {
  // A file holding only another section: Save adds its section after a blank line.
  WriteBytes(File(), "[GUI]\r\nLanguage=2\r\n");
  int code = RunSave([](TfrmSaveOptions* w) {
    EXPECT_EQ(w->windowTitle(), "Configure Save JPEG Options");
    EXPECT_EQ(w->size(), QSize(555, 350));
    EXPECT_EQ(w->tbQuality->value(), 50);
    EXPECT_EQ(w->lblQualityValue->text(), "50");
    EXPECT_FALSE(w->ckGrayscale->isChecked());
    EXPECT_FALSE(w->ckOptimize->isChecked());
    EXPECT_FALSE(w->ckProgressive->isChecked());
    EXPECT_EQ(w->cmbDCT->currentText(), "int");
    // The three up-down edits all start from 0 when the section is missing.
    for (auto* edit : {w->udRestartRows, w->udSmoothFactor, w->udMemory}) {
      EXPECT_EQ(edit->text(), "0");
    }
    Click(w->btnSave);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FileText(File()),
            "[GUI]\r\nLanguage=2\r\n\r\n[Save - JPEG]\r\nQuality=50\r\nGrayscale=0\r\n"
            "Optimized=0\r\nProgressive=0\r\nDCT=int\r\nRestart Rows=0\r\nSmooth Factor=0\r\n"
            "Memory=0\r\n");
}

TEST_F(JpegOptions, SaveWindowShowsTheStoredValuesAndWritesTheChangedOnes) {
  // The keys are stored out of the written order and Progressive is absent.
  WriteBytes(File(),
             "[Save - JPEG]\r\nMemory=64\r\nQuality=85\r\nGrayscale=1\r\nOptimized=7\r\n"
             "DCT=float\r\nRestart Rows=12\r\nSmooth Factor=3\r\nComment=kept\r\n");
  int code = RunSave([](TfrmSaveOptions* w) {
    EXPECT_EQ(w->tbQuality->value(), 85);
    EXPECT_EQ(w->lblQualityValue->text(), "85");
    EXPECT_TRUE(w->ckGrayscale->isChecked());
    EXPECT_TRUE(w->ckOptimize->isChecked());  // any value other than 0
    EXPECT_FALSE(w->ckProgressive->isChecked());
    EXPECT_EQ(w->cmbDCT->currentText(), "float");
    EXPECT_EQ(w->udRestartRows->text(), "12");
    EXPECT_EQ(w->udSmoothFactor->text(), "3");
    EXPECT_EQ(w->udMemory->text(), "64");

    w->tbQuality->setFocus();
    // Left moves the slider one step down.
    QTest::keyClick(w->tbQuality, Qt::Key_Left);  // one step down
    EXPECT_EQ(w->lblQualityValue->text(), "84");
    Click(w->ckGrayscale);
    Click(w->ckProgressive);
    w->cmbDCT->setCurrentIndex(w->cmbDCT->findText("fast"));
    Type(w->udRestartRows->Edit(), "250");
    // Memory's up arrow raises 64 to 65.
    Click(w->findChild<QToolButton*>("edtMemoryUp"));
    Click(w->btnSave);
  });
  EXPECT_EQ(code, 0);
  // Existing keys are rewritten where they stood, Comment is kept, the absent Progressive is
  // appended at the end and Optimized=7 becomes 1.
  EXPECT_EQ(FileText(File()),
            "[Save - JPEG]\r\nMemory=65\r\nQuality=84\r\nGrayscale=0\r\nOptimized=1\r\n"
            "DCT=fast\r\nRestart Rows=250\r\nSmooth Factor=3\r\nComment=kept\r\nProgressive=1\r\n");
}

TEST_F(JpegOptions, TheUpDownArrowsKeepToTheirRange) {
  // Smooth Factor stands at the top of its range, and Restart Rows is absent, so it starts at 0,
  // the bottom.
  WriteBytes(File(), "[Save - JPEG]\r\nSmooth Factor=100\r\nMemory=abc\r\n");
  RunSave([](TfrmSaveOptions* w) {
    Click(w->findChild<QToolButton*>("edtSmoothFactorUp"));
    EXPECT_EQ(w->udSmoothFactor->text(), "100");
    Click(w->findChild<QToolButton*>("edtRestartRowsDown"));
    EXPECT_EQ(w->udRestartRows->text(), "0");
    // Text that is no number steps from the bottom of the range.
    EXPECT_EQ(w->udMemory->text(), "abc");
    Click(w->findChild<QToolButton*>("edtMemoryUp"));
    // "abc" counts as the bottom of the range, 0, so one step up gives 1.
    EXPECT_EQ(w->udMemory->text(), "1");
  });
}

// Default Values changes only the window; neither leaving by Discard nor by closing the window
// writes anything.
TEST_F(JpegOptions, DefaultValuesThenDiscardOrCloseChangesNothing) {
  // The Load section must survive as well.
  const QByteArray stored =
      "[Save - JPEG]\r\nQuality=90\r\nGrayscale=1\r\nDCT=fast\r\nMemory=8\r\n[Load - JPEG]\r\n"
      "DCT=float\r\n";
  // The same check runs for leaving by Discard and by closing the window.
  for (bool close : {false, true}) {
    WriteBytes(File(), stored);
    int code = RunSave([close](TfrmSaveOptions* w) {
      Click(w->btnDefaultValues);
      EXPECT_EQ(w->tbQuality->value(), 50);
      EXPECT_FALSE(w->ckGrayscale->isChecked());
      EXPECT_EQ(w->cmbDCT->currentText(), "int");
      EXPECT_EQ(w->udMemory->text(), "0");
      if (close) {
        w->close();
      } else {
        Click(w->btnDiscard);
      }
    });
    // Exit code 1 means nothing was saved.
    EXPECT_EQ(code, 1) << (close ? "closed" : "discarded");
    EXPECT_EQ(FileText(File()), stored.toStdString()) << (close ? "closed" : "discarded");
  }
}

// `edit` is a line edit's object name and `text` the number typed into it.
struct WrongNumberCase {
  const char* edit;
  const char* text;
};

// Names the case in test output.
void PrintTo(const WrongNumberCase& c, std::ostream* os) { *os << c.edit; }

class JpegWrongNumber : public JpegOptions, public testing::WithParamInterface<WrongNumberCase> {};

// A number that cannot be read stops Save before anything is written; the window stays open.
TEST_P(JpegWrongNumber, KeepsTheWindowOpenAndTheFileUnchanged) {
  const QByteArray stored = "[Save - JPEG]\r\nQuality=70\r\n";
  WriteBytes(File(), stored);
  QString message;
  int code = RunSave([&message](TfrmSaveOptions* w) {
    // This change is made first so the test can show that it is not written either.
    Click(w->ckGrayscale);
    Type(w->findChild<QLineEdit*>(GetParam().edit), GetParam().text);
    // The handler is set before Save so the message box that Save shows is caught and dismissed.
    pxbtest::OnNextModal("QMessageBox", [&message](QWidget* box) {
      message = static_cast<QMessageBox*>(box)->text();
      static_cast<QDialog*>(box)->done(0);
    });
    Click(w->btnSave);
    EXPECT_TRUE(w->isVisible());
    // The exit code stays 1 while nothing has been saved.
    EXPECT_EQ(w->ExitCode(), 1);
    // Discard ends the window so RunWindow returns.
    Click(w->btnDiscard);
  });
  EXPECT_EQ(code, 1);
  // The message quotes the typed text, empty or not.
  EXPECT_EQ(message, QStringLiteral("'%1' is not a valid integer value.").arg(GetParam().text));
  EXPECT_EQ(FileText(File()), stored.toStdString());
}

// A trailing letter, a decimal point and empty text each fail to read as an integer.
const WrongNumberCase kWrongNumbers[] = {
    {"edtRestartRows", "12a"},
    {"edtSmoothFactor", "1.5"},
    {"edtMemory", ""},
};

INSTANTIATE_TEST_SUITE_P(Edits, JpegWrongNumber, testing::ValuesIn(kWrongNumbers),
                         [](const auto& info) { return std::string(info.param.edit); });

TEST_F(JpegOptions, ADctMethodOutsideTheListIsNoSelectionForSaveAndIntForLoad) {
  // "islow" is in neither window's DCT list.
  WriteBytes(File(), "[Save - JPEG]\r\nDCT=islow\r\n[Load - JPEG]\r\nDCT=islow\r\n");
  EXPECT_EQ(RunSave([](TfrmSaveOptions* w) {
              // The Save window selects nothing, and Save then writes an empty DCT value.
              EXPECT_EQ(w->cmbDCT->currentIndex(), -1);
              Click(w->btnSave);
            }),
            0);
  EXPECT_TRUE(ReadBytes(File()).contains("\r\nDCT=\r\n")) << ReadBytes(File()).toStdString();

  EXPECT_EQ(RunLoad([](TfrmLoadOptions* w) {
              // The Load window falls back to "int" instead.
              EXPECT_EQ(w->cmbDCT->currentText(), "int");
              Click(w->btnDiscard);
            }),
            1);
}

TEST_F(JpegOptions, LoadWindowEditsOnlyTheDctKey) {
  const QByteArray before = "[Load - JPEG]\r\nDCT=fast\r\nOther=1\r\n[Save - JPEG]\r\nDCT=int\r\n";
  WriteBytes(File(), before);
  int code = RunLoad([](TfrmLoadOptions* w) {
    EXPECT_EQ(w->windowTitle(), "Configure Load JPEG Options");
    // The Load window has no Default Values button.
    EXPECT_EQ(w->btnDefaultValues, nullptr);
    EXPECT_EQ(w->cmbDCT->currentText(), "fast");
    w->cmbDCT->setCurrentIndex(w->cmbDCT->findText("float"));
    Click(w->btnSave);
  });
  EXPECT_EQ(code, 0);
  // Only DCT changes: Other and the Save section stay as they were.
  EXPECT_EQ(FileText(File()),
            "[Load - JPEG]\r\nDCT=float\r\nOther=1\r\n[Save - JPEG]\r\nDCT=int\r\n");
}

TEST_F(JpegOptions, AMissingFileIsCreatedBySave) {
  // No file exists yet, so Save creates one holding only the Load section with its default.
  EXPECT_EQ(RunLoad([](TfrmLoadOptions* w) { Click(w->btnSave); }), 0);
  EXPECT_EQ(FileText(File()), "[Load - JPEG]\r\nDCT=int\r\n");
}

}  // namespace
