/*
 * A fixed-size progress window that stays above other windows. It holds a label and a bar that
 * runs from 0 to 100 and starts empty. Its caption and label take the language that is current
 * when it is built.
 */
#include "app/Directoryscanprogress.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "translation/ui/uitranslator.h"

TfrmDirScan::TfrmDirScan(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("frmDirScan");
  setWindowTitle(pxb::ui::Text(190));
  setFixedSize(490, 110);
  lblScan = new QLabel(pxb::ui::Text(137), this);
  lblScan->setObjectName("lblScan");
  pbScan = new QProgressBar(this);
  pbScan->setObjectName("pbScan");
  pbScan->setRange(0, 100);
  pbScan->setValue(0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblScan);
  layout->addWidget(pbScan);
  pxb::ui::ApplyLanguageDirection(this);
}
