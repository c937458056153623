#include "outputformat/ui/Quickselection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include "outputformat/ui/Optionswizard.h"
#include "translation/uitranslator.h"

namespace {

// The user's pictures folder, or the documents folder when there is none; empty when neither
// exists.
QString PicturesFolder() {
  for (QStandardPaths::StandardLocation location :
       {QStandardPaths::PicturesLocation, QStandardPaths::DocumentsLocation}) {
    const QString folder = QStandardPaths::writableLocation(location);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  }
  return QString();
}

}  // namespace

TfrmQuickFormatSelection::TfrmQuickFormatSelection(TfrmBasicOptions* wizard, QWidget* parent)
    : QDialog(parent), wizard_(wizard) {
  setObjectName(QStringLiteral("TfrmQuickFormatSelection"));
  pxb::ui::TranslateControl(this, 431);
  auto* layout = new QVBoxLayout(this);
  auto* description = new QLabel(this);
  description->setObjectName(QStringLiteral("lblDescription"));
  description->setWordWrap(true);
  pxb::ui::TranslateComponent(description, 430);
  layout->addWidget(description);

  auto* grid = new QGridLayout;
  sbOptimizeSize = AddPreset(grid, 0, "sbOptimizeSize", 421, 422, 423);
  sbPicasaLow = AddPreset(grid, 1, "sbPicasaLow", 415, 416, 417);
  sbPicasaHigh = AddPreset(grid, 2, "sbPicasaHigh", 418, 419, 420);
  sbFB = AddPreset(grid, 3, "sbFB", 412, 413, 414);
  sbEmail = AddPreset(grid, 4, "sbEmail", 424, 425, 426);
  sbCustom = AddPreset(grid, 5, "sbCustom", 427, 428, 429);
  layout->addLayout(grid, 1);

  ckHideNextTime = new QCheckBox(this);
  ckHideNextTime->setObjectName(QStringLiteral("ckHideNextTime"));
  pxb::ui::TranslateComponent(ckHideNextTime, 410, 411);
  layout->addWidget(ckHideNextTime);

  using Item = TfrmBasicOptions;
  connect(sbOptimizeSize, &QToolButton::clicked, this, [this] {
    ApplyPreset({Item::kJpegHigh, -1, -1});
  });
  connect(sbPicasaLow, &QToolButton::clicked, this, [this] {
    ApplyPreset({Item::kJpegAverage, 800, Item::kPicasa});
  });
  connect(sbPicasaHigh, &QToolButton::clicked, this, [this] {
    ApplyPreset({Item::kJpegHigh, 1600, Item::kPicasa});
  });
  connect(sbFB, &QToolButton::clicked, this, [this] {
    ApplyPreset({Item::kJpegAverage, 604, Item::kFacebook});
  });
  connect(sbEmail, &QToolButton::clicked, this, [this] {
    ApplyPreset({Item::kJpegAverage, 800, -1});
  });
  connect(sbCustom, &QToolButton::clicked, this, &QDialog::accept);
  resize(520, 440);
}

QToolButton* TfrmQuickFormatSelection::AddPreset(QGridLayout* grid, int row, const char* name,
                                                 int caption, int hint, int memo) {
  auto* button = new QToolButton(this);
  button->setObjectName(QLatin1String(name));
  button->setAutoRaise(true);
  button->setMinimumSize(120, 48);
  QFont bold = button->font();
  bold.setBold(true);
  button->setFont(bold);
  pxb::ui::TranslateComponent(button, caption, hint);
  auto* text = new QPlainTextEdit(this);
  text->setObjectName(QStringLiteral("memo") + QLatin1String(name + 2));
  text->setReadOnly(true);
  text->setFrameShape(QFrame::NoFrame);
  text->setMaximumHeight(52);
  text->setPlainText(pxb::ui::Text(memo));
  grid->addWidget(button, row, 0);
  grid->addWidget(text, row, 1);
  return button;
}

bool TfrmQuickFormatSelection::HideNextTime() const { return ckHideNextTime->isChecked(); }

void TfrmQuickFormatSelection::ApplyPreset(const Preset& preset) {
  TfrmBasicOptions& wizard = *wizard_;
  wizard.cmbOutputFormat->setCurrentIndex(preset.outputFormat);
  wizard.ApplyOutputFormatChange();
  if (preset.width >= 0) wizard.udWidth->setValue(preset.width);
  wizard.ckAutoRotate->setChecked(true);
  if (preset.uploadSite >= 0) {
    wizard.lvUploadSites->item(preset.uploadSite)->setCheckState(Qt::Checked);
    wizard.lvUploadSites->setCurrentRow(TfrmBasicOptions::kPicasa);
    wizard.RefreshUploadSite();
  }

  // The new format's files go to <pictures>/pixbrook when that folder exists or can be made;
  // otherwise the wizard stays where it is, its directory field as it was.
  const QString pictures = PicturesFolder();
  if (!pictures.isEmpty()) {
    const QString folder = QDir(pictures).filePath(QStringLiteral("pixbrook"));
    if (QFileInfo(folder).isDir() || QDir(pictures).mkdir(QStringLiteral("pixbrook"))) {
      wizard.edtOutputDir->setText(folder);
      wizard.ShowPage(TfrmBasicOptions::kReviewPage);
    }
  }
  // Typed text that is not a number counts as 0.
  for (QSpinBox* size : {wizard.udWidth, wizard.udHeight}) {
    size->interpretText();
  }
  accept();
}
