// The upload window of one service: a progress bar over the worker thread's queue, a Cancel
// button, and the user-interface side of the login hand-off. A worker that needs a login sets
// the pending request and waits on that kind's event; the login timer shows the dialog, stores
// it in the kind's result slot and sets the event; the worker reads the dialog's answer and sets
// the release mark, after which the timer destroys the dialog. When something failed, the window
// stays open at the end with a line per failure, until the user closes it.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/qor_event.h"
#include "upload/UploadThread.h"
#include "upload/ui/UploadTexts.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class TfrmUpload : public QDialog, public UploadLoginHost {
  Q_OBJECT

 public:
  static constexpr int kServicePicasa = 0;
  static constexpr int kServiceFacebook = 1;
  static constexpr int kStateNotStarted = 0;
  static constexpr int kStateFinished = 1;
  static constexpr int kStateRunning = 2;
  static constexpr int kLoginGoogle = 0;
  static constexpr int kLoginFacebook = 1;

  // `browserStorage` is the Facebook login browser's folder under Pixbrook's data folder.
  TfrmUpload(QWidget* owner, int service, UploadSettings settings, PXBTextLookup text,
             QString browserStorage = {});
  // Closed while the uploads run: cancels, answers a waiting login as cancelled and waits for
  // the worker, whose every network wait has a deadline.
  ~TfrmUpload() override;

  // Ignored (false) unless the window has not started.
  bool AddEntry(const QString& file, const QString& user, const QString& password,
                const QString& contentType);
  // Starts the uploads and shows the window without blocking; ShowModal also waits for it.
  void Start();
  int ShowModal();

  int State() const { return state_; }
  // The line the window shows for a failure, in the window's language.
  QString FailureLine(const UploadFailure& failure) const;
  const UploadThread& Thread() const { return *thread_; }

  // Worker side of the hand-off.
  bool GoogleLogin(const GoogleLoginRequest& request, GoogleLoginAnswer* answer) override;
  bool FacebookLogin(FacebookSession* session) override;
  void SetLoginData(const GoogleLoginRequest& data);
  // Blocks until the interface has shown and closed the dialog of `kind`; nullptr for another
  // kind or a window that is closing.
  QDialog* RequestLogin(int kind);
  void ReleaseLogin(int kind);

  QLabel* lblProgress;
  QLabel* lblCount;  // "files handled / files"
  QProgressBar* pbProgress;
  // One line per failed entry (and for a login that failed); hidden while there is none.
  QPlainTextEdit* memoFailures;
  QPushButton* btnCancel;
  QTimer* tmProgress;
  QTimer* tmLogin;

 private:
  void tmProgressTimer();
  void tmLoginTimer();
  void btnCancelClick();
  QDialog* MakeDialog(int kind);
  void ShowCount();
  // Adds the lines of failures that arrived since the last call.
  void ShowNewFailures();

  const UploadSettings settings_;
  const PXBTextLookup text_;
  const QString browserStorage_;
  std::unique_ptr<UploadThread> thread_;
  int state_ = kStateNotStarted;
  bool loginBusy_ = false;
  size_t failuresShown_ = 0;

  std::atomic<int> pending_{-1};
  std::atomic<bool> closing_{false};
  std::array<ns_qorlib::qor_Event, 2> events_;
  std::array<std::atomic<QDialog*>, 2> results_{};
  std::array<std::atomic<bool>, 2> release_{};
  // The dialogs the interface still owns, until their release.
  std::array<QDialog*, 2> shown_{};

  std::mutex loginDataMutex_;
  GoogleLoginRequest loginData_;
};
