// A line of the main window's status bar that stays put. Qt's own status message is a temporary
// text that any hovered menu item clears, so the file count, "Ready" and the notes live in labels
// of their own. A text longer than the room it gets is cut with an ellipsis and shown whole in
// the tooltip, so a long path never makes the window wider than the screen.
#pragma once

#include <QLabel>

class QStatusBar;

class PXBStatusText : public QLabel {
  Q_OBJECT

 public:
  explicit PXBStatusText(const QString& name, QWidget* parent = nullptr);

  // The label named `name` in `bar`, added at its end the first time (stretch as
  // addPermanentWidget).
  static PXBStatusText* In(QStatusBar* bar, const QString& name, int stretch = 0);

  void SetText(const QString& text);

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
