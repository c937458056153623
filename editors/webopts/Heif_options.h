// webopts' window for the two libheif savers ("Save - AVIF", "Save - HEIC"); the section decides
// which deep bit depth the list offers.
#pragma once

#include "editors/common/editorwindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

class TfrmHeifOptions : public pxb::editors::OptionEditorWindow {
  Q_OBJECT

 public:
  TfrmHeifOptions(const QString& section, const QString& iniFile);

  QSlider* tbQuality;
  QLabel* lblQualityValue;
  QCheckBox* ckLossless;
  QSpinBox* seSpeed;
  QComboBox* cmbChroma;    // items: 4:2:0, 4:4:4
  QComboBox* cmbBitDepth;  // items: 8 bits, the deep depth of the section

 protected:
  void ReadOptions(const pxb::IniDocument& file) override;
  bool WriteOptions(pxb::IniDocument* file) override;
  void SetDefaultValues() override;

 private:
  bool avif_;
};
