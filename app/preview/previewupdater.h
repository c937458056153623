// Makes the preview follow the source list: a load 500 ms after the focus stops moving, and never
// more often than every 500 ms, so scrolling through a long list does not load every file.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class TfrmPreview;

class PXBPreviewUpdater : public QObject {
  Q_OBJECT

 public:
  // The full path of the source entry that has the focus, or "" when none has.
  using FocusedPath = std::function<QString()>;

  static constexpr int kIntervalMs = 500;

  PXBPreviewUpdater(TfrmPreview* preview, FocusedPath focusedPath, QObject* parent = nullptr);

  // The source list's selection or focus changed (and when the preview button is toggled). The
  // caller skips this while it is changing the list itself.
  void SelectionChanged();

  QTimer* tmPreviewUpdate = nullptr;

 private:
  void Tick();

  TfrmPreview* preview_;
  FocusedPath focusedPath_;
  QElapsedTimer lastLoad_;
  bool loading_ = false;
};
