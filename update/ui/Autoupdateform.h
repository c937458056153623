// The update window: shows what the update thread is doing, offers a newer version for download
// and reports the outcome to the main window as its modal result.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "update/Autoupdate.h"

class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;
class QWidget;

class TfrmAutoUpdate : public QDialog {
  Q_OBJECT

 public:
  TfrmAutoUpdate(QWidget* owner, UpdateSettings settings, PXBTextLookup text);
  // Asks the thread to cancel and waits for it to end.
  ~TfrmAutoUpdate() override;

  // Checks for an update into `updatesDirectory` with the window shown modally:
  // kUpdateResultOk, kUpdateResultIgnore or kUpdateResultCancel.
  int Run(const std::string& updatesDirectory);
  // Run without the modal loop, for callers that show the window themselves; the outcome is
  // ModalResult() once the window has closed.
  void StartCheck(const std::string& updatesDirectory);
  // kUpdateResultOk or kUpdateResultIgnore when the window closed with one, else
  // kUpdateResultCancel (also for a window closed without a result).
  int ModalResult() const;

  const UpdateThread* Thread() const { return thread_.get(); }

 private:
  void tmUpdateTimer();
  void tmDownloadTimerTimer();
  void sbStartConversionClick();
  void sbCancelConversionClick();
  QString Text(int number) const;

  UpdateSettings settings_;
  PXBTextLookup text_;
  std::unique_ptr<UpdateThread> thread_;

  QLabel* lblAction;
  QProgressBar* pbStatus;
  QToolButton* sbStartConversion;
  QToolButton* sbCancelConversion;
  QTimer* tmUpdate;
  QTimer* tmDownloadTimer;
};

// The Help menu's "Check for Updates" and the monthly check at start: runs the update window over
// `owner` and returns its modal result. OutcomeOfUpdateCheck (update/lastupdate.h) tells the
// caller whether to record the check and whether to close.
int RunUpdateCheck(QWidget* owner, const UpdateSettings& settings,
                   const std::string& updatesDirectory, PXBTextLookup text);
