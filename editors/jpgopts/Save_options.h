// jpgopts' window for the JPEG writer's section "Save - JPEG".
#pragma once

#include "editors/common/editorwindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

// Window for the JPEG writer's section. Its public control pointers are created in the constructor
// with the window or a group box as parent.
class TfrmSaveOptions : public pxb::editors::OptionEditorWindow {
  Q_OBJECT

 public:
  TfrmSaveOptions(const QString& section, const QString& iniFile);

  QSlider* tbQuality;
  QLabel* lblQualityValue;
  QCheckBox* ckGrayscale;
  QCheckBox* ckOptimize;
  QCheckBox* ckProgressive;
  QComboBox* cmbDCT;
  // The three numeric edits, reached through the member pointers in kNumberEdits.
  pxb::editors::UpDownEdit* udRestartRows;
  pxb::editors::UpDownEdit* udSmoothFactor;
  pxb::editors::UpDownEdit* udMemory;

 protected:
  void ReadOptions(const pxb::IniDocument& file) override;
  bool WriteOptions(pxb::IniDocument* file) override;
  void SetDefaultValues() override;
};
