/*
 * Window for the JPEG writer's options: a quality slider with its value label, three flags, the
 * DCT method and three numeric edits. The numeric fields are driven by kNumberEdits, so reading,
 * validating, writing and resetting all loop over the same table of range key, option member and
 * edit. ReadOptions fills the controls from the stored options, but fills the edits from the raw
 * key text. WriteOptions validates every edit before building and writing a JpegSaveOptions, and
 * SetDefaultValues copies a default-constructed JpegSaveOptions into the controls without touching
 * the file.
 */
#include "editors/jpgopts/Save_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>

#include "editors/jpgopts/dct_hint.h"
#include "plugins/options/jpeg_save_options.h"

namespace {

using pxb::options::JpegSaveOptions;

// Binds one numeric option: its range key in the section, the JpegSaveOptions member that holds it
// and the window member holding its edit. Both members are pointers to members, applied as
// options.*value and this->*edit.
struct NumberEdit {
  const pxb::options::RangeKey* key;
  int32_t JpegSaveOptions::*value;
  pxb::editors::UpDownEdit* TfrmSaveOptions::*edit;
};

// The order here is the order in which WriteOptions checks the edits. With two bad entries, the
// message and the focus go to the first of restart rows, smooth factor and memory.
constexpr NumberEdit kNumberEdits[] = {
    {&JpegSaveOptions::kRestartRows, &JpegSaveOptions::restartRows,
     &TfrmSaveOptions::udRestartRows},
    {&JpegSaveOptions::kSmoothFactor, &JpegSaveOptions::smoothFactor,
     &TfrmSaveOptions::udSmoothFactor},
    {&JpegSaveOptions::kMemory, &JpegSaveOptions::memory, &TfrmSaveOptions::udMemory},
};

}  // namespace

TfrmSaveOptions::TfrmSaveOptions(const QString& section, const QString& iniFile)
    : OptionEditorWindow(section, iniFile, true) {
  setObjectName(QStringLiteral("TfrmSaveOptions"));
  setWindowTitle(QStringLiteral("Configure Save JPEG Options"));

  auto* quality = new QGridLayout;
  quality->addWidget(new QLabel(QStringLiteral("Quality:"), this), 0, 0);
  quality->addWidget(new QLabel(QStringLiteral("0% (worst)"), this), 0, 1);
  tbQuality = new QSlider(Qt::Horizontal, this);
  tbQuality->setObjectName(QStringLiteral("tbQuality"));
  // The slider takes the quality key's own range.
  tbQuality->setRange(JpegSaveOptions::kQuality.low, JpegSaveOptions::kQuality.high);
  tbQuality->setTickInterval(5);
  tbQuality->setTickPosition(QSlider::TicksBelow);
  tbQuality->setPageStep(5);
  SetHint(tbQuality, QStringLiteral("Quality scale: a higher quality gives a better image and a "
                                    "larger file, a lower quality a smaller file with more visible "
                                    "compression artefacts."));
  quality->addWidget(tbQuality, 0, 2);
  quality->addWidget(new QLabel(QStringLiteral("(best) 100%"), this), 0, 3);
  lblQualityValue = new QLabel(this);
  lblQualityValue->setObjectName(QStringLiteral("lblQualityValue"));
  QFont bold = lblQualityValue->font();
  bold.setBold(true);
  lblQualityValue->setFont(bold);
  lblQualityValue->setAlignment(Qt::AlignCenter);
  quality->addWidget(lblQualityValue, 1, 2);
  quality->setColumnStretch(2, 1);
  Content()->addLayout(quality);
  // The label follows every change of the slider value, including the changes SetDefaultValues
  // makes.
  connect(tbQuality, &QSlider::valueChanged, lblQualityValue,
          [this](int value) { lblQualityValue->setText(QString::number(value)); });

  auto* columns = new QHBoxLayout;
  auto* basic = new QGroupBox(QStringLiteral("Basic Options"), this);
  auto* basicLayout = new QVBoxLayout(basic);
  ckGrayscale = new QCheckBox(QStringLiteral("Grayscale"), basic);
  ckGrayscale->setObjectName(QStringLiteral("ckGrayscale"));
  SetHint(ckGrayscale, QStringLiteral("Writes a monochrome JPEG; for grey sources the file becomes "
                                      "smaller."));
  ckOptimize = new QCheckBox(QStringLiteral("Optimize"), basic);
  ckOptimize->setObjectName(QStringLiteral("ckOptimize"));
  SetHint(ckOptimize, QStringLiteral("Optimises the entropy coding: the file becomes a little "
                                     "smaller, at the cost of speed and memory."));
  ckProgressive = new QCheckBox(QStringLiteral("Progressive JPEG"), basic);
  ckProgressive->setObjectName(QStringLiteral("ckProgressive"));
  SetHint(ckProgressive, QStringLiteral("Stores several scans of rising quality, so a picture "
                                        "appears coarse first while loading. Not every decoder "
                                        "reads progressive files."));
  basicLayout->addWidget(ckGrayscale);
  basicLayout->addWidget(ckOptimize);
  basicLayout->addWidget(ckProgressive);
  basicLayout->addStretch(1);
  columns->addWidget(basic);

  auto* advanced = new QGroupBox(QStringLiteral("Advanced Options"), this);
  auto* grid = new QGridLayout(advanced);
  cmbDCT = new QComboBox(advanced);
  cmbDCT->setObjectName(QStringLiteral("cmbDCT"));
  for (const char* method : JpegSaveOptions::kDct.words) cmbDCT->addItem(QLatin1String(method));
  SetHint(cmbDCT, jpgopts::DctHint());
  grid->addWidget(new QLabel(QStringLiteral("DCT Algorithm:"), advanced), 0, 0);
  grid->addWidget(cmbDCT, 0, 1);
  // The arrows keep restart rows within 0 to 1000 and memory within 0 to 4096, while smoothing
  // takes the key's own range; typed text is not bounded by these.
  udRestartRows = new pxb::editors::UpDownEdit(QStringLiteral("edtRestartRows"), 0, 1000, advanced);
  SetHint(udRestartRows->Edit(), QStringLiteral("Restart markers every so many rows confine the "
                                                "damage of a transmission error to a band of the "
                                                "image; 0 writes none."));
  grid->addWidget(new QLabel(QStringLiteral("Restart each "), advanced), 1, 0);
  grid->addWidget(udRestartRows, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("rows"), advanced), 1, 2);
  udSmoothFactor = new pxb::editors::UpDownEdit(QStringLiteral("edtSmoothFactor"),
                                                JpegSaveOptions::kSmoothFactor.low,
                                                JpegSaveOptions::kSmoothFactor.high, advanced);
  SetHint(udSmoothFactor->Edit(), QStringLiteral("Smoothing from 1 to 100 removes dithering noise "
                                                 "before compression; 0 turns it off."));
  grid->addWidget(new QLabel(QStringLiteral("Smooth factor:"), advanced), 2, 0);
  grid->addWidget(udSmoothFactor, 2, 1);
  udMemory = new pxb::editors::UpDownEdit(QStringLiteral("edtMemory"), 0, 4096, advanced);
  SetHint(udMemory->Edit(), QStringLiteral("Memory limit of the encoder in millions of bytes; 0 "
                                           "leaves memory to the operating system."));
  grid->addWidget(new QLabel(QStringLiteral("Maximum memory:"), advanced), 3, 0);
  grid->addWidget(udMemory, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("MB"), advanced), 3, 2);
  columns->addWidget(advanced, 1);
  Content()->addLayout(columns, 1);

  setFixedSize(555, 350);
}

void TfrmSaveOptions::ReadOptions(const pxb::IniDocument& file) {
  JpegSaveOptions stored;
  stored.Read(file, pxb::options::ReadMode::kAsStored);
  tbQuality->setValue(stored.quality);
  // The label is set directly because setValue emits valueChanged only on a change. If the stored
  // quality equals the slider's current value, the lambda would not run and the label would stay
  // empty on first show.
  lblQualityValue->setText(QString::number(tbQuality->value()));
  ckGrayscale->setChecked(stored.grayscale);
  ckOptimize->setChecked(stored.optimized);
  ckProgressive->setChecked(stored.progressive);
  // A method that is not in the list shows no selection.
  cmbDCT->setCurrentIndex(cmbDCT->findText(QString::fromStdString(stored.dct)));
  // The edits show the numbers as typed: text that is no number is seen, and refused by Save.
  pxb::options::OptionReader text(file, JpegSaveOptions::kSection);
  // For each table entry, the member pointer picks the edit and the range key picks the stored
  // text to show in it.
  for (const NumberEdit& number : kNumberEdits) {
    (this->*number.edit)->setText(QString::fromStdString(text.Text(*number.key)));
  }
}

bool TfrmSaveOptions::WriteOptions(pxb::IniDocument* file) {
  // Every edit is checked before anything is written, so a wrong entry changes no key.
  JpegSaveOptions options;
  for (const NumberEdit& number : kNumberEdits) {
    pxb::editors::UpDownEdit* edit = this->*number.edit;
    int value = 0;
    QString error;
    // A bad entry, say "12a" in the memory edit, shows "'12a' is not a valid integer value.". The
    // edit is then focused and its text selected so it can be retyped, and false is returned so
    // Save writes nothing.
    if (!pxb::editors::ParseInteger(edit->text(), &value, &error)) {
      QMessageBox::critical(this, windowTitle(), error);
      edit->Edit()->setFocus();
      edit->Edit()->selectAll();
      return false;
    }
    // A parsed value is stored as it is; the edits' arrow ranges are not applied to typed numbers.
    options.*number.value = value;
  }
  options.quality = tbQuality->value();
  options.grayscale = ckGrayscale->isChecked();
  options.optimized = ckOptimize->isChecked();
  options.progressive = ckProgressive->isChecked();
  options.dct = cmbDCT->currentText().toStdString();
  options.Write(file);
  return true;
}

// Only the controls change; the file changes only if the user then saves. The slider's change
// updates the label through the valueChanged connection.
void TfrmSaveOptions::SetDefaultValues() {
  const JpegSaveOptions defaults;
  tbQuality->setValue(defaults.quality);
  ckGrayscale->setChecked(defaults.grayscale);
  ckOptimize->setChecked(defaults.optimized);
  ckProgressive->setChecked(defaults.progressive);
  // findText yields -1 if the default method is not in the list, which leaves no selection.
  cmbDCT->setCurrentIndex(cmbDCT->findText(QString::fromStdString(defaults.dct)));
  for (const NumberEdit& number : kNumberEdits) {
    (this->*number.edit)->setText(QString::number(defaults.*number.value));
  }
}
