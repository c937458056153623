// sizeopts' window: the enlarge and shrink algorithms of "Process - Resize".
#pragma once

#include "editors/common/editorwindow.h"

class QComboBox;

class TfrmResizeOptions : public pxb::editors::OptionEditorWindow {
  Q_OBJECT

 public:
  TfrmResizeOptions(const QString& section, const QString& iniFile);

  QComboBox* cmbShrink;
  QComboBox* cmbEnlarge;

 protected:
  void ReadOptions(const pxb::IniDocument& file) override;
  bool WriteOptions(pxb::IniDocument* file) override;
  void SetDefaultValues() override;
};

namespace sizeopts {
const pxb::editors::EditorProgram& Program();
}  // namespace sizeopts
