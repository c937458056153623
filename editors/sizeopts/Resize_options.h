// sizeopts' window: the enlarge and shrink algorithms of "Process - Resize", and the long side
// and shrink-only rule of the size the host makes ("Prepare - Process - Resize").
#pragma once

#include "editors/common/editorwindow.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

class TfrmResizeOptions : public pxb::editors::OptionEditorWindow {
  Q_OBJECT

 public:
  TfrmResizeOptions(const QString& section, const QString& iniFile);

  QComboBox* cmbShrink;
  QComboBox* cmbEnlarge;
  QSpinBox* udLongSide;  // 0: the width and height of the format decide
  QCheckBox* ckShrinkOnly;
  QCheckBox* ckShrinkOnLoad;  // off: the exact full-size path

 protected:
  void ReadOptions(const pxb::IniDocument& file) override;
  bool WriteOptions(pxb::IniDocument* file) override;
  void SetDefaultValues() override;

 private:
  // The prepare keys the file held when the window opened: those are written back even at their
  // defaults, so that switching one off takes effect; absent ones stay absent.
  bool hadLongSide_ = false;
  bool hadShrinkOnly_ = false;
  bool hadShrinkOnLoad_ = false;
};

namespace sizeopts {
const pxb::editors::EditorProgram& Program();
}  // namespace sizeopts
