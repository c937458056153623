/*
 * Window with a single list of DCT methods, filled from JpegLoadOptions::kDct.words in their
 * order. ReadOptions reads the stored options unchanged and selects the entry whose text matches
 * the stored method. WriteOptions puts the selected text into a fresh JpegLoadOptions, and the
 * result of its Write decides whether Save goes on.
 */
#include "editors/jpgopts/Load_options.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

#include "editors/jpgopts/dct_hint.h"
#include "plugins/options/jpeg_load_options.h"

using pxb::options::JpegLoadOptions;

TfrmLoadOptions::TfrmLoadOptions(const QString& section, const QString& iniFile)
    : OptionEditorWindow(section, iniFile, false) {
  setObjectName(QStringLiteral("TfrmLoadOptions"));
  setWindowTitle(QStringLiteral("Configure Load JPEG Options"));
  auto* group = new QGroupBox(QStringLiteral("Advanced Options"), this);
  auto* form = new QFormLayout(group);
  cmbDCT = new QComboBox(group);
  cmbDCT->setObjectName(QStringLiteral("cmbDCT"));
  for (const char* method : JpegLoadOptions::kDct.words) cmbDCT->addItem(QLatin1String(method));
  cmbDCT->setCurrentIndex(0);
  SetHint(cmbDCT, jpgopts::DctHint());
  form->addRow(QStringLiteral("DCT Algorithm:"), cmbDCT);
  Content()->addWidget(group);
  Content()->addStretch(1);
  resize(340, 140);
}

// A method that is not in the list leaves the first, int, selected.
void TfrmLoadOptions::ReadOptions(const pxb::IniDocument& file) {
  JpegLoadOptions stored;
  stored.Read(file, pxb::options::ReadMode::kAsStored);
  int index = cmbDCT->findText(QString::fromStdString(stored.dct));
  if (index >= 0) cmbDCT->setCurrentIndex(index);
}

bool TfrmLoadOptions::WriteOptions(pxb::IniDocument* file) {
  JpegLoadOptions options;
  // Only dct comes from the window; the other members keep JpegLoadOptions' defaults.
  options.dct = cmbDCT->currentText().toStdString();
  return options.Write(file);
}
