/*
 * Shows a dialog whose rows each pair a preset button with a read-only memo, built from kButtons
 * in table order. A preset button copies the wizard's recipe, applies the preset to it, points the
 * output at a "pixbrook" folder below the pictures folder when it can, hands the recipe back to
 * the wizard and accepts the dialog. "Custom..." only accepts, leaving the wizard untouched. The
 * wizard pointer is only dereferenced inside ApplyPreset, on a click. The caller reads
 * HideNextTime once the dialog has closed.
 */
#include "outputformat/ui/Quickselection.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <iterator>

#include "outputformat/ui/Optionswizard.h"
#include "translation/ui/uitranslator.h"

namespace {

// The buttons from top to bottom: name, caption, hint and memo text numbers, and the preset
// (none for "Custom...", which leaves the wizard as it is).
struct PresetButton {
  // Object name of the button; AddButton also derives the memo's name from it by dropping its
  // first two characters, so "sbEmail" gives "memoEmail".
  const char* name;
  int caption;
  int hint;
  int memo;
  const pxb::QuickPreset* preset;
};

// The row index is the array index, and the constructor assigns buttons 0 to 6 to the sb* members
// in this order, so entries can only be reordered together with those assignments.
const PresetButton kButtons[] = {
    {"sbOptimizeSize", 421, 422, 423, &pxb::kQuickPresets[pxb::kOptimizeSize]},
    {"sbPicasaLow", 415, 416, 417, &pxb::kQuickPresets[pxb::kPicasaLow]},
    {"sbPicasaHigh", 418, 419, 420, &pxb::kQuickPresets[pxb::kPicasaHigh]},
    {"sbFB", 412, 413, 414, &pxb::kQuickPresets[pxb::kFacebookUpload]},
    {"sbEmail", 424, 425, 426, &pxb::kQuickPresets[pxb::kEmail]},
    {"sbWeb", 450, 451, 452, &pxb::kQuickPresets[pxb::kWebWebp]},
    {"sbCustom", 427, 428, 429, nullptr},
};

// The user's pictures folder, or the documents folder when there is none; empty when neither
// exists.
QString PicturesFolder() {
  // Pictures is tried before documents; a location that is reported but is not an existing folder
  // is skipped.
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
  // The array takes its size from kButtons, but the member assignments below use indexes 0 to 6
  // and so rely on the table having exactly seven entries.
  QToolButton* buttons[std::size(kButtons)];
  for (size_t row = 0; row < std::size(kButtons); ++row) {
    const PresetButton& entry = kButtons[row];
    buttons[row] = AddButton(grid, int(row), entry.name, entry.caption, entry.hint, entry.memo);
    if (entry.preset == nullptr) {
      connect(buttons[row], &QToolButton::clicked, this, &QDialog::accept);
    } else {
      // The lambda captures the preset pointer rather than copying the preset.
      connect(buttons[row], &QToolButton::clicked, this,
              [this, preset = entry.preset] { ApplyPreset(*preset); });
    }
  }
  sbOptimizeSize = buttons[0];
  sbPicasaLow = buttons[1];
  sbPicasaHigh = buttons[2];
  sbFB = buttons[3];
  sbEmail = buttons[4];
  sbWeb = buttons[5];
  sbCustom = buttons[6];
  layout->addLayout(grid, 1);

  ckHideNextTime = new QCheckBox(this);
  ckHideNextTime->setObjectName(QStringLiteral("ckHideNextTime"));
  pxb::ui::TranslateComponent(ckHideNextTime, 410, 411);
  layout->addWidget(ckHideNextTime);
  resize(520, 500);
}

QToolButton* TfrmQuickFormatSelection::AddButton(QGridLayout* grid, int row, const char* name,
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
  // name + 2 skips the "sb" prefix of every table name.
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

void TfrmQuickFormatSelection::ApplyPreset(const pxb::QuickPreset& preset) {
  TfrmBasicOptions& wizard = *wizard_;
  // The preset is applied on top of the wizard's current recipe.
  pxb::FormatRecipe recipe = wizard.Recipe();
  preset.ApplyTo(recipe);

  // The new format's files go to <pictures>/pixbrook when that folder exists or can be made;
  // otherwise the wizard stays where it is, its directory field as it was.
  bool review = false;
  const QString pictures = PicturesFolder();
  if (!pictures.isEmpty()) {
    const QString folder = QDir(pictures).filePath(QStringLiteral("pixbrook"));
    // An existing folder is used as it is; otherwise mkdir makes one level inside the pictures
    // folder, which already exists.
    if (QFileInfo(folder).isDir() || QDir(pictures).mkdir(QStringLiteral("pixbrook"))) {
      recipe.outputDirectory = folder.toUtf8().toStdString();
      review = true;
    }
  }
  wizard.SetRecipe(recipe);
  if (preset.site) wizard.ShowUploadSite(pxb::UploadSite::kPicasa);
  // The review page is shown only when the output folder was set above.
  if (review) wizard.ShowPage(TfrmBasicOptions::kReviewPage);
  accept();
}
