// The start-up logo: a small frameless window over the main window that lists what the start
// sequence is doing (plugins found, lists loaded) until the program is ready.
#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

class TfrmLogo : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmLogo(QWidget* owner);

  void SetTitle(const QString& title);
  // Adds one line to the memo and paints it at once: the start sequence does not return to the
  // event loop between its steps.
  void AddLine(const QString& line);

  QLabel* lblTitle;
  QPlainTextEdit* memoStartup;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
