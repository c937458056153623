// rawopts' window: how the raw-camera loader develops a file ("Load - Raw").
#pragma once

#include "editors/common/editorwindow.h"

class QCheckBox;
class QComboBox;

class TfrmRawOptions : public pxb::editors::OptionEditorWindow {
  Q_OBJECT

 public:
  TfrmRawOptions(const QString& section, const QString& iniFile);

  QCheckBox* ckCameraWhiteBalance;
  QCheckBox* ckAutoBrightness;
  QCheckBox* ckHalfSize;
  QComboBox* cmbInterpolation;
  QComboBox* cmbHighlightMode;

 protected:
  void ReadOptions(const pxb::IniDocument& file) override;
  bool WriteOptions(pxb::IniDocument* file) override;
  void SetDefaultValues() override;
};

namespace rawopts {
const pxb::editors::EditorProgram& Program();
}  // namespace rawopts
