/*
 * Finds or creates a named label in a status bar, keeps its tooltip equal to its text, lowers its
 * minimum width to a short sample, and paints the text cut to the room the layout gives it, so the
 * tooltip stays the only place the whole text shows.
 */
#include "app/statustext.h"

#include <QPainter>
#include <QStatusBar>
#include <QStyle>

PXBStatusText::PXBStatusText(const QString& name, QWidget* parent) : QLabel(parent) {
  setObjectName(name);
  setTextFormat(Qt::PlainText);
}

PXBStatusText* PXBStatusText::In(QStatusBar* bar, const QString& name, int stretch) {
  // Searching only the bar's direct children by name makes repeated calls with one name return the
  // same label instead of adding another.
  auto* text = bar->findChild<PXBStatusText*>(name, Qt::FindDirectChildrenOnly);
  if (text == nullptr) {
    text = new PXBStatusText(name, bar);
    bar->addPermanentWidget(text, stretch);
  }
  return text;
}

void PXBStatusText::SetText(const QString& text) {
  setText(text);
  setToolTip(text);
}

QSize PXBStatusText::minimumSizeHint() const {
  // Room for a word and the ellipsis; the rest of the text gives way to the window's width.
  QSize full = QLabel::minimumSizeHint();
  return {std::min(full.width(), fontMetrics().horizontalAdvance(QStringLiteral("Wwwwwww…"))),
          full.height()};
}

void PXBStatusText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
  style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                        palette(), isEnabled(), shown, foregroundRole());
}
