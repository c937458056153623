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

namespace {

constexpr int kDefaultQuality = 50;

struct IntegerKey {
  const char* key;
  pxb::editors::UpDownEdit* TfrmSaveOptions::*edit;
};

// In the order they are written, after DCT.
constexpr IntegerKey kIntegerKeys[] = {
    {"Restart Rows", &TfrmSaveOptions::udRestartRows},
    {"Smooth Factor", &TfrmSaveOptions::udSmoothFactor},
    {"Memory", &TfrmSaveOptions::udMemory},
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
  tbQuality->setRange(0, 100);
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
  for (const char* method : jpgopts::kDctMethods) cmbDCT->addItem(QLatin1String(method));
  SetHint(cmbDCT, jpgopts::DctHint());
  grid->addWidget(new QLabel(QStringLiteral("DCT Algorithm:"), advanced), 0, 0);
  grid->addWidget(cmbDCT, 0, 1);
  udRestartRows = new pxb::editors::UpDownEdit(QStringLiteral("edtRestartRows"), 0, 1000, advanced);
  SetHint(udRestartRows->Edit(), QStringLiteral("Restart markers every so many rows confine the "
                                                "damage of a transmission error to a band of the "
                                                "image; 0 writes none."));
  grid->addWidget(new QLabel(QStringLiteral("Restart each "), advanced), 1, 0);
  grid->addWidget(udRestartRows, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("rows"), advanced), 1, 2);
  udSmoothFactor =
      new pxb::editors::UpDownEdit(QStringLiteral("edtSmoothFactor"), 0, 100, advanced);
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
  const std::string section = Section().toStdString();
  tbQuality->setValue(file.ReadInteger(section, "Quality", kDefaultQuality));
  lblQualityValue->setText(QString::number(tbQuality->value()));
  ckGrayscale->setChecked(file.ReadBool(section, "Grayscale", false));
  ckOptimize->setChecked(file.ReadBool(section, "Optimized", false));
  ckProgressive->setChecked(file.ReadBool(section, "Progressive", false));
  // A method that is not in the list shows no selection.
  cmbDCT->setCurrentIndex(
      cmbDCT->findText(QString::fromStdString(file.ReadString(section, "DCT", "int"))));
  for (const IntegerKey& key : kIntegerKeys) {
    (this->*key.edit)->setText(QString::fromStdString(file.ReadString(section, key.key, "0")));
  }
}

bool TfrmSaveOptions::WriteOptions(pxb::IniDocument* file) {
  // Every edit is checked before anything is written, so a wrong entry changes no key.
  int values[std::size(kIntegerKeys)];
  for (size_t i = 0; i < std::size(kIntegerKeys); ++i) {
    pxb::editors::UpDownEdit* edit = this->*kIntegerKeys[i].edit;
    QString error;
    if (!pxb::editors::ParseInteger(edit->text(), &values[i], &error)) {
      QMessageBox::critical(this, windowTitle(), error);
      edit->Edit()->setFocus();
      edit->Edit()->selectAll();
      return false;
    }
  }
  const std::string section = Section().toStdString();
  file->WriteInteger(section, "Quality", tbQuality->value());
  file->WriteBool(section, "Grayscale", ckGrayscale->isChecked());
  file->WriteBool(section, "Optimized", ckOptimize->isChecked());
  file->WriteBool(section, "Progressive", ckProgressive->isChecked());
  file->WriteString(section, "DCT", cmbDCT->currentText().toStdString());
  for (size_t i = 0; i < std::size(kIntegerKeys); ++i) {
    file->WriteInteger(section, kIntegerKeys[i].key, values[i]);
  }
  return true;
}

void TfrmSaveOptions::SetDefaultValues() {
  tbQuality->setValue(kDefaultQuality);
  ckGrayscale->setChecked(false);
  ckOptimize->setChecked(false);
  ckProgressive->setChecked(false);
  cmbDCT->setCurrentIndex(0);
  for (const IntegerKey& key : kIntegerKeys) (this->*key.edit)->setText(QStringLiteral("0"));
}
