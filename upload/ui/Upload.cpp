/*
 * Runs one service's uploads behind a progress window, with all widget work on the interface
 * thread and two timers polling a worker thread. The progress timer turns the worker's remaining
 * count and growing failure list into the bar, the count label and the failure lines. The login
 * timer waits for a worker's pending request, then shows the dialog modally. The worker blocks in
 * RequestLogin until then, reads the closed dialog and marks it released for the timer to delete.
 * Entries must be added before Start. The destructor cancels and wakes a waiting worker before
 * joining it.
 */
#include "upload/ui/Upload.h"

#include <QHBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "upload/UploadThread_Facebook.h"
#include "upload/UploadThread_Picasa.h"
#include "upload/ui/FBLogin.h"
#include "upload/ui/GoogleLogin.h"

namespace {

constexpr int kProgressIntervalMs = 100;
constexpr int kLoginIntervalMs = 50;
// RequestLogin waits in slices of this length, so a set closing_ ends its wait within one slice
// even if its event is never set.
constexpr uint32_t kLoginWaitSliceMs = 500;

}  // namespace

TfrmUpload::TfrmUpload(QWidget* owner, int service, UploadSettings settings, PXBTextLookup text,
                       QString browserStorage)
    : QDialog(owner),
      settings_(std::move(settings)),
      text_(std::move(text)),
      browserStorage_(std::move(browserStorage)) {
  // Any service number other than kServicePicasa gets the Facebook worker; both workers get this
  // window as their login host.
  if (service == kServicePicasa) {
    thread_ = std::make_unique<UploadThread_Picasa>(settings_, this);
  } else {
    thread_ = std::make_unique<UploadThread_Facebook>(settings_, this);
  }
  setWindowTitle(UploadText(text_, service == kServicePicasa ? kTextPicasaUploadTitle
                                                             : kTextFacebookUploadTitle));
  setModal(true);
  // The main window is laid out in its language's direction; Arabic reads right to left.
  if (owner != nullptr) setLayoutDirection(owner->window()->layoutDirection());
  auto* layout = new QVBoxLayout(this);
  lblProgress = new QLabel(UploadText(text_, kTextUploadProgress), this);
  // Files handled of all files, beside the label: a percentage says little with two or three
  // files, and the style draws no text on a bar that fills from the right (Arabic).
  lblCount = new QLabel(this);
  pbProgress = new QProgressBar(this);
  // A 0..0 range shows Qt's busy indicator until AddEntry raises the maximum by one per accepted
  // entry.
  pbProgress->setRange(0, 0);
  pbProgress->setValue(0);
  pbProgress->setMinimumWidth(360);
  pbProgress->setTextVisible(false);
  auto* heading = new QHBoxLayout;
  heading->addWidget(lblProgress, 1);
  heading->addWidget(lblCount);
  layout->addLayout(heading);
  layout->addWidget(pbProgress);
  // A server's reason can be long: its line wraps instead of hiding its end off to the side.
  memoFailures = new QPlainTextEdit(this);
  memoFailures->setReadOnly(true);
  memoFailures->setMinimumWidth(480);
  memoFailures->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // A text box aligns by its option alone; an Arabic window's lines start on the right.
  QTextOption option = memoFailures->document()->defaultTextOption();
  option.setAlignment(isRightToLeft() ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft);
  memoFailures->document()->setDefaultTextOption(option);
  memoFailures->hide();
  layout->addWidget(memoFailures, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnCancel = new QPushButton(UploadText(text_, kTextUploadCancel), this);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmUpload::btnCancelClick);

  tmProgress = new QTimer(this);
  tmProgress->setInterval(kProgressIntervalMs);
  connect(tmProgress, &QTimer::timeout, this, &TfrmUpload::tmProgressTimer);
  tmLogin = new QTimer(this);
  tmLogin->setInterval(kLoginIntervalMs);
  connect(tmLogin, &QTimer::timeout, this, &TfrmUpload::tmLoginTimer);
  // The login timer runs from construction, independent of Start and of tmProgress.
  tmLogin->start();
}

TfrmUpload::~TfrmUpload() {
  tmProgress->stop();
  tmLogin->stop();
  // Set before the events, so a worker woken by them takes the closing path in RequestLogin and
  // gets nullptr instead of a dialog.
  closing_ = true;
  thread_->Cancel();
  for (auto& event : events_) event.Set();
  thread_->Wait();
  thread_.reset();
  // Only dialogs not yet released remain here. They are deleted after the worker has finished, so
  // no worker can still be reading one.
  for (QDialog*& dialog : shown_) {
    delete dialog;
    dialog = nullptr;
  }
}

bool TfrmUpload::AddEntry(const QString& file, const QString& user, const QString& password,
                          const QString& contentType) {
  if (state_ != kStateNotStarted) return false;
  // The entry takes UTF-8 bytes, and it holds them as its own strings.
  qor_UploadInfo entry(file.toUtf8().constData(), user.toUtf8().constData(),
                       password.toUtf8().constData(), contentType.toUtf8().constData());
  if (!thread_->AddEntry(entry)) return false;
  // The maximum counts only entries the worker accepted, so it equals the total the count label
  // shows.
  pbProgress->setMaximum(pbProgress->maximum() + 1);
  ShowCount();
  return true;
}

void TfrmUpload::Start() {
  if (state_ != kStateNotStarted) return;
  state_ = kStateRunning;
  thread_->Start();
  tmProgress->start();
  // open() returns at once; ShowModal follows Start with exec to block.
  open();
}

int TfrmUpload::ShowModal() {
  Start();
  return exec();
}

void TfrmUpload::tmProgressTimer() {
  int remaining = thread_->Remaining();
  // Handled equals maximum minus remaining. For example, with 3 entries and 1 remaining the bar is
  // at 2 and the label reads "2 / 3".
  pbProgress->setValue(pbProgress->maximum() - remaining);
  pbProgress->repaint();
  ShowCount();
  ShowNewFailures();
  if (remaining != 0) return;
  tmProgress->stop();
  state_ = kStateFinished;
  // With no failure shown the window closes itself as accepted; otherwise it stays open for the
  // user to read.
  if (failuresShown_ == 0) {
    done(QDialog::Accepted);
    return;
  }
  // The user reads what failed, then closes the window.
  lblProgress->setText(UploadText(text_, kTextNotAllUploaded));
  btnCancel->setText(UploadText(text_, kTextUploadClose));
  // The Cancel button was disabled by a cancel click; it is enabled again as the Close button.
  btnCancel->setEnabled(true);
}

void TfrmUpload::btnCancelClick() {
  if (state_ == kStateFinished) {
    done(QDialog::Accepted);
    return;
  }
  // A cancel does not close the window: the worker stops, and the progress timer ends the run when
  // remaining reaches zero.
  thread_->Cancel();
  btnCancel->setEnabled(false);
}

void TfrmUpload::ShowCount() {
  // The left-to-right mark keeps "1 / 3" in that order inside a right-to-left window.
  lblCount->setText(
      QStringLiteral("\u200E%1 / %2").arg(pbProgress->value()).arg(pbProgress->maximum()));
}

// For example, kStatus with code 404, detail "Not Found" and file "/x/a.jpg" gives "a.jpg: " + the
// status text + "404: Not Found". An entry with no file is named by the login-failed text.
QString TfrmUpload::FailureLine(const UploadFailure& failure) const {
  auto tr = [this](int number) { return UploadText(text_, number); };
  QString reason;
  switch (failure.problem) {
    case UploadProblem::kFileMissing:
      reason = tr(kTextFileMissing);
      break;
    case UploadProblem::kFileUnreadable:
      reason = tr(kTextFileUnreadable);
      break;
    case UploadProblem::kConnection:
      reason = tr(kTextNoConnection);
      break;
    case UploadProblem::kNoAnswer:
      reason = tr(kTextNoAnswer);
      break;
    case UploadProblem::kStatus:
      reason = tr(kTextHttpStatus) + QString::number(failure.code);
      break;
    case UploadProblem::kServiceError:
      reason = tr(kTextServiceError) + QString::number(failure.code);
      break;
    case UploadProblem::kInvalidEntry:
      reason = tr(kTextInvalidEntry);
      break;
  }
  if (!failure.detail.empty()) {
    reason += QStringLiteral(": ") + QString::fromStdString(failure.detail);
  }
  const QString subject = failure.file.empty()
                              ? tr(kTextLoginFailed)
                              : QFileInfo(QString::fromStdString(failure.file)).fileName();
  // A line that starts with a Latin file name would read left to right; the right-to-left mark
  // makes it an Arabic line, the name first on the right.
  const QString start = isRightToLeft() ? QStringLiteral("\u200F") : QString();
  return start + subject + QStringLiteral(": ") + reason;
}

void TfrmUpload::ShowNewFailures() {
  std::vector<UploadFailure> failures = thread_->Failures();
  // failuresShown_ persists between calls, so only indices past the last shown one are appended.
  for (; failuresShown_ < failures.size(); ++failuresShown_) {
    memoFailures->appendPlainText(FailureLine(failures[failuresShown_]));
  }
  if (failuresShown_ > 0 && memoFailures->isHidden()) memoFailures->show();
}

QDialog* TfrmUpload::MakeDialog(int kind) {
  if (kind == kLoginGoogle) {
    auto* dialog = new TfrmGoogleLogin(this, text_);
    // The lock is held while reading loginData_, which the worker writes through SetLoginData.
    std::lock_guard<std::mutex> lock(loginDataMutex_);
    dialog->SetAccount(QString::fromStdString(loginData_.account),
                       QString::fromStdString(loginData_.password));
    if (!loginData_.captchaAddress.empty()) {
      dialog->ShowCaptcha(QString::fromStdString(loginData_.captchaAnswer),
                          QUrl(QString::fromStdString(loginData_.captchaAddress)));
    }
    return dialog;
  }
  // Any kind other than kLoginGoogle gets the Facebook dialog.
  return new TfrmFBLogin(this, settings_, browserStorage_, text_);
}

void TfrmUpload::tmLoginTimer() {
  // exec below runs a nested event loop in which this timer keeps firing; the flag keeps those
  // ticks from showing a second dialog or deleting one that is open.
  if (loginBusy_) return;
  loginBusy_ = true;
  // Taken before the dialog is shown, so that one request never shows two dialogs.
  int kind = pending_.exchange(-1);
  if (kind == kLoginGoogle || kind == kLoginFacebook) {
    QDialog* dialog = MakeDialog(kind);
    shown_[kind] = dialog;
    dialog->exec();
    // The result is stored before the event is set, so the worker finds it as soon as it wakes.
    results_[kind] = dialog;
    events_[kind].Set();
  }
  // Dialogs are deleted only here or in the destructor, always on the interface thread, once the
  // worker has marked them released.
  for (int k = 0; k < 2; ++k) {
    if (release_[k].exchange(false)) {
      delete shown_[k];
      shown_[k] = nullptr;
    }
  }
  loginBusy_ = false;
}

void TfrmUpload::SetLoginData(const GoogleLoginRequest& data) {
  std::lock_guard<std::mutex> lock(loginDataMutex_);
  loginData_ = data;
}

QDialog* TfrmUpload::RequestLogin(int kind) {
  if (kind != kLoginGoogle && kind != kLoginFacebook) return nullptr;
  // The event and slot are cleared before pending_ is published, so an answer left from an earlier
  // request cannot end this wait.
  events_[kind].Reset();
  results_[kind] = nullptr;
  pending_ = kind;
  while (events_[kind].Wait(kLoginWaitSliceMs) != ns_qorlib::qor_Event::kSignalled) {
    if (closing_) break;
  }
  // exchange takes the dialog exactly once and empties the slot for the next request.
  QDialog* dialog = closing_ ? nullptr : results_[kind].exchange(nullptr);
  pending_ = -1;
  return dialog;
}

void TfrmUpload::ReleaseLogin(int kind) {
  if (kind == kLoginGoogle || kind == kLoginFacebook) release_[kind] = true;
}

bool TfrmUpload::GoogleLogin(const GoogleLoginRequest& request, GoogleLoginAnswer* answer) {
  SetLoginData(request);
  auto* dialog = static_cast<TfrmGoogleLogin*>(RequestLogin(kLoginGoogle));
  if (dialog == nullptr) return false;
  bool ok = dialog->ReadBack(answer);
  // The dialog is released only after its answer has been read, because the login timer deletes it
  // on its next tick after the release.
  ReleaseLogin(kLoginGoogle);
  return ok;
}

bool TfrmUpload::FacebookLogin(FacebookSession* session) {
  auto* dialog = static_cast<TfrmFBLogin*>(RequestLogin(kLoginFacebook));
  if (dialog == nullptr) return false;
  bool ok = dialog->Success();
  // The session is copied only on success; otherwise *session is left unchanged.
  if (ok) *session = dialog->Session();
  ReleaseLogin(kLoginFacebook);
  return ok;
}
