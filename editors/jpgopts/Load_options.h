// jpgopts' window for the JPEG reader's section "Load - JPEG".
#pragma once

#include "editors/common/editorwindow.h"

class QComboBox;

class TfrmLoadOptions : public pxb::editors::OptionEditorWindow {
  Q_OBJECT

 public:
  TfrmLoadOptions(const QString& section, const QString& iniFile);

  QComboBox* cmbDCT;

 protected:
  void ReadOptions(const pxb::IniDocument& file) override;
  bool WriteOptions(pxb::IniDocument* file) override;
};
