// The quick format selection: seven presets that fill the format wizard before it is shown.
#pragma once

#include <QDialog>

#include "outputformat/quickpresets.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class TfrmBasicOptions;

class TfrmQuickFormatSelection : public QDialog {
  Q_OBJECT

 public:
  // The wizard to preset; it must outlive this dialog. `parent` is the main window.
  explicit TfrmQuickFormatSelection(TfrmBasicOptions* wizard, QWidget* parent = nullptr);

  // Whether the user asked not to see this dialog again; read after it closed.
  bool HideNextTime() const;

  QToolButton* sbOptimizeSize;
  QToolButton* sbPicasaLow;
  QToolButton* sbPicasaHigh;
  QToolButton* sbFB;
  QToolButton* sbEmail;
  QToolButton* sbWeb;
  QToolButton* sbCustom;
  QCheckBox* ckHideNextTime;

 private:
  QToolButton* AddButton(QGridLayout* grid, int row, const char* name, int caption, int hint,
                         int memo);
  void ApplyPreset(const pxb::QuickPreset& preset);

  TfrmBasicOptions* wizard_;
};
