// webopts' window for the WebP saver ("Save - WebP").
#pragma once

#include "editors/common/editorwindow.h"

class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;

class TfrmWebpOptions : public pxb::editors::OptionEditorWindow {
  Q_OBJECT

 public:
  TfrmWebpOptions(const QString& section, const QString& iniFile);

  // AddQualityRow creates this slider and its value label and stores them here through the
  // pointers the constructor passes.
  QSlider* tbQuality;
  QLabel* lblQualityValue;
  QCheckBox* ckLossless;
  // Ranged to the saver's effort bounds.
  QSpinBox* seEffort;

 protected:
  void ReadOptions(const pxb::IniDocument& file) override;
  bool WriteOptions(pxb::IniDocument* file) override;
  void SetDefaultValues() override;
};
