/*
 * Builds the watermark placement dialog: one group with a restrict checkbox and four edge fields,
 * and another with a repeat checkbox and two spacing fields. Every value stays as field text.
 * Area() copies the fields, together with the flags and sizes Prepare recorded, into a
 * WatermarkArea, and SetArea() writes the fields back. Prepare() runs before each show, so the
 * size label, and on first use the bottom and right fields, reflect the sample.
 */
#include "processing/ui/Imageprocessing_watermark.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "translation/ui/uitranslator.h"

namespace {

// Sets the object name and returns the same pointer, so creating and naming fit in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace

TfrmWatermarkSettings::TfrmWatermarkSettings(QWidget* parent) : QDialog(parent) {
  setObjectName("frmWatermarkSettings");
  gbArea = Named(new QGroupBox(this), "gbArea");
  cbRestrict = Named(new QCheckBox(gbArea), "cbRestrict");
  // The edge fields start at 0 and the spacing fields at 20 until Prepare or SetArea changes them.
  edTop = Named(new QLineEdit("0", gbArea), "edTop");
  edLeft = Named(new QLineEdit("0", gbArea), "edLeft");
  edBottom = Named(new QLineEdit("0", gbArea), "edBottom");
  edRight = Named(new QLineEdit("0", gbArea), "edRight");
  lblTop = new QLabel(gbArea);
  lblLeft = new QLabel(gbArea);
  lblBottom = new QLabel(gbArea);
  lblRight = new QLabel(gbArea);
  auto* area = new QGridLayout(gbArea);
  area->addWidget(cbRestrict, 0, 0, 1, 4);
  area->addWidget(lblTop, 1, 0);
  area->addWidget(edTop, 1, 1);
  area->addWidget(lblLeft, 1, 2);
  area->addWidget(edLeft, 1, 3);
  area->addWidget(lblBottom, 2, 0);
  area->addWidget(edBottom, 2, 1);
  area->addWidget(lblRight, 2, 2);
  area->addWidget(edRight, 2, 3);

  gbRepetition = Named(new QGroupBox(this), "gbRepetition");
  cbRepeat = Named(new QCheckBox(gbRepetition), "cbRepeat");
  edHSpacing = Named(new QLineEdit("20", gbRepetition), "edHSpacing");
  edVSpacing = Named(new QLineEdit("20", gbRepetition), "edVSpacing");
  lblHSpacing = new QLabel(gbRepetition);
  lblVSpacing = new QLabel(gbRepetition);
  lblPixels1 = new QLabel(gbRepetition);
  lblPixels2 = new QLabel(gbRepetition);
  auto* repetition = new QGridLayout(gbRepetition);
  repetition->addWidget(cbRepeat, 0, 0, 1, 3);
  repetition->addWidget(lblHSpacing, 1, 0);
  repetition->addWidget(edHSpacing, 1, 1);
  repetition->addWidget(lblPixels1, 1, 2);
  repetition->addWidget(lblVSpacing, 2, 0);
  repetition->addWidget(edVSpacing, 2, 1);
  repetition->addWidget(lblPixels2, 2, 2);

  // Placeholder text, replaced by Prepare before the dialog is shown.
  lblImageSize = Named(new QLabel("Image Size 768 x 512", this), "lblImageSize");
  btnAccept = Named(new QPushButton(this), "btnAccept");
  btnDiscard = Named(new QPushButton(this), "btnDiscard");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(lblImageSize, 1);
  buttons->addWidget(btnAccept);
  buttons->addWidget(btnDiscard);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbArea);
  layout->addWidget(gbRepetition);
  layout->addLayout(buttons);

  // Both keep what was typed: the editor reads the fields as they are.
  connect(btnAccept, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnDiscard, &QPushButton::clicked, this, &QDialog::reject);
  // The edge fields follow the restrict box; UpdateAreaFields runs now for the initial state and
  // again on each toggle.
  connect(cbRestrict, &QCheckBox::toggled, this, &TfrmWatermarkSettings::UpdateAreaFields);
  UpdateAreaFields();
  Translate();
}

void TfrmWatermarkSettings::Prepare(uint32_t sampleWidth, uint32_t sampleHeight) {
  // The size is isolated left to right, so "768 x 512" keeps its order in an Arabic window.
  lblImageSize->setText(pxb::ui::Text(350) + " " + QChar(0x2066) + QString::number(sampleWidth) +
                        " x " + QString::number(sampleHeight) + QChar(0x2069));
  // Each field is filled with the sample size only while its flag is unset; setting the flag here
  // makes later calls keep whatever the field then holds.
  if (!bottomFilled_) {
    edBottom->setText(QString::number(sampleHeight));
    bottomFilled_ = true;
    // Clamped before the cast so that a value above INT32_MAX cannot turn negative; 512 stays 512.
    rememberedHeight_ = static_cast<int32_t>(std::min<uint32_t>(sampleHeight, INT32_MAX));
  }
  if (!rightFilled_) {
    edRight->setText(QString::number(sampleWidth));
    rightFilled_ = true;
    rememberedWidth_ = static_cast<int32_t>(std::min<uint32_t>(sampleWidth, INT32_MAX));
  }
  UpdateAreaFields();
  // Translation runs again, reapplying the language direction with the new size label in place.
  Translate();
}

// The filled flags and remembered sizes are the ones Prepare set; SetArea does not change them.
pxb::processing::WatermarkArea TfrmWatermarkSettings::Area() const {
  pxb::processing::WatermarkArea area;
  area.restrict = cbRestrict->isChecked();
  area.top = edTop->text().toStdString();
  area.left = edLeft->text().toStdString();
  area.bottom = edBottom->text().toStdString();
  area.right = edRight->text().toStdString();
  area.bottomFilled = bottomFilled_;
  area.rightFilled = rightFilled_;
  area.rememberedHeight = rememberedHeight_;
  area.rememberedWidth = rememberedWidth_;
  area.multiple = cbRepeat->isChecked();
  area.hSpacing = edHSpacing->text().toStdString();
  area.vSpacing = edVSpacing->text().toStdString();
  return area;
}

// Restores the text fields and checkboxes only; the filled flags and remembered sizes stay as they
// are.
void TfrmWatermarkSettings::SetArea(const pxb::processing::WatermarkArea& area) {
  cbRestrict->setChecked(area.restrict);
  edTop->setText(QString::fromStdString(area.top));
  edLeft->setText(QString::fromStdString(area.left));
  edBottom->setText(QString::fromStdString(area.bottom));
  edRight->setText(QString::fromStdString(area.right));
  cbRepeat->setChecked(area.multiple);
  edHSpacing->setText(QString::fromStdString(area.hSpacing));
  edVSpacing->setText(QString::fromStdString(area.vSpacing));
  UpdateAreaFields();
}

void TfrmWatermarkSettings::UpdateAreaFields() {
  const bool on = cbRestrict->isChecked();
  // The four edges can be edited only while the restrict box is checked; the repetition fields
  // stay enabled either way.
  for (QLineEdit* field : {edTop, edLeft, edBottom, edRight}) field->setEnabled(on);
}

// Texts come from numbered entries. The two pixel labels share one, and the restrict and repeat
// checkboxes pass a second number.
void TfrmWatermarkSettings::Translate() {
  using pxb::ui::TranslateComponent;
  setWindowTitle(pxb::ui::Text(339));
  TranslateComponent(cbRestrict, 340, 352);
  TranslateComponent(lblTop, 341);
  TranslateComponent(lblLeft, 342);
  TranslateComponent(lblBottom, 343);
  TranslateComponent(lblRight, 344);
  TranslateComponent(cbRepeat, 345, 359);
  TranslateComponent(lblHSpacing, 346);
  TranslateComponent(lblVSpacing, 347);
  TranslateComponent(lblPixels1, 348);
  TranslateComponent(lblPixels2, 348);
  TranslateComponent(btnAccept, 349);
  TranslateComponent(btnDiscard, 351);
  gbArea->setTitle(pxb::ui::Text(354));
  gbRepetition->setTitle(pxb::ui::Text(355));
  pxb::ui::ApplyLanguageDirection(this);
}
