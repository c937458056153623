#include "editors/jpgopts/Load_options.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

#include "editors/jpgopts/dct_hint.h"

TfrmLoadOptions::TfrmLoadOptions(const QString& section, const QString& iniFile)
    : OptionEditorWindow(section, iniFile, false) {
  setObjectName(QStringLiteral("TfrmLoadOptions"));
  setWindowTitle(QStringLiteral("Configure Load JPEG Options"));
  auto* group = new QGroupBox(QStringLiteral("Advanced Options"), this);
  auto* form = new QFormLayout(group);
  cmbDCT = new QComboBox(group);
  cmbDCT->setObjectName(QStringLiteral("cmbDCT"));
  for (const char* method : jpgopts::kDctMethods) cmbDCT->addItem(QLatin1String(method));
  cmbDCT->setCurrentIndex(0);
  SetHint(cmbDCT, jpgopts::DctHint());
  form->addRow(QStringLiteral("DCT Algorithm:"), cmbDCT);
  Content()->addWidget(group);
  Content()->addStretch(1);
  resize(340, 140);
}

void TfrmLoadOptions::ReadOptions(const pxb::IniDocument& file) {
  const QString dct = QString::fromStdString(file.ReadString(Section().toStdString(), "DCT", ""));
  int index = cmbDCT->findText(dct);
  if (index >= 0) cmbDCT->setCurrentIndex(index);
}

bool TfrmLoadOptions::WriteOptions(pxb::IniDocument* file) {
  return file->WriteString(Section().toStdString(), "DCT", cmbDCT->currentText().toStdString());
}
