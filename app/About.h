// The About box: product, version, build, maker and the notices, in the selected language.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* owner);

  // Fills the texts in the current language; called each time before the box is shown.
  void Translate();

  QPlainTextEdit* memoAbout;
  QPushButton* btnClose;
};
