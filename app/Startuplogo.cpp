/*
 * Builds a frameless start-up window with a bold title above a read-only log box, and paints its
 * own background of a blue gradient crossed by three wavy white lines. The start sequence sets the
 * title and appends progress lines; AddLine repaints at once while the window is visible.
 */
#include "app/Startuplogo.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cmath>

TfrmLogo::TfrmLogo(QWidget* owner) : QWidget(owner, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("frmLogo");
  setWindowTitle("Pixbrook");
  lblTitle = new QLabel(this);
  lblTitle->setObjectName("lblTitle");
  QFont titleFont = lblTitle->font();
  // The title is 1.6 times the default size, so 9 pt becomes 14.4 pt.
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
  titleFont.setBold(true);
  lblTitle->setFont(titleFont);
  lblTitle->setStyleSheet("color: white;");
  memoStartup = new QPlainTextEdit(this);
  memoStartup->setObjectName("memoStartup");
  memoStartup->setReadOnly(true);
  memoStartup->setFrameShape(QFrame::NoFrame);
  // The translucent background (alpha 200 of 255) lets the painted gradient show through the log.
  memoStartup->setStyleSheet("background: rgba(255, 255, 255, 200); color: #203040;");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addWidget(lblTitle);
  layout->addStretch(1);
  layout->addWidget(memoStartup, 2);
}

void TfrmLogo::SetTitle(const QString& title) { lblTitle->setText(title); }

void TfrmLogo::AddLine(const QString& line) {
  memoStartup->appendPlainText(line);
  // repaint paints immediately instead of queueing an update.
  if (isVisible()) repaint();
}

void TfrmLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient sky(0, 0, 0, height());
  sky.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
  sky.setColorAt(1, QColor(0x6f, 0xb1, 0xe0));
  painter.fillRect(rect(), sky);
  // A brook of three soft waves across the middle.
  painter.setRenderHint(QPainter::Antialiasing);
  for (int wave = 0; wave < 3; ++wave) {
    QPainterPath path;
    // The waves sit at 30%, 36% and 42% of the height. Each is a polyline sampled every 20 px with
    // an amplitude of 8 px and a phase shifted 35 px per wave, and each is fainter than the last:
    // alpha 150, 110, 70.
    double y = height() * (0.30 + 0.06 * wave);
    path.moveTo(0, y);
    for (int x = 0; x <= width(); x += 20) {
      path.lineTo(x, y + 8 * std::sin((x + wave * 35) / 40.0));
    }
    painter.setPen(QPen(QColor(255, 255, 255, 150 - wave * 40), 4));
    painter.drawPath(path);
  }
}
