// The small progress window shown while folders are searched for images.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

class TfrmDirScan : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDirScan(QWidget* owner);

  QLabel* lblScan;
  QProgressBar* pbScan;
};
