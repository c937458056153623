/*
 * Builds the update dialog and drives an UpdateThread by polling. tmUpdate shows the version
 * result until a newer version enables the download button. A click on that button confirms the
 * download and starts tmDownloadTimer, which shows progress and status until the thread ends. The
 * dialog's result, reduced by ModalResult, tells the main window what happened.
 */
#include "update/ui/Autoupdateform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int kPollIntervalMs = 100;

QToolButton* NewButton(QWidget* parent, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setMinimumWidth(96);
  return button;
}

QTimer* NewTimer(QObject* parent, const char* name) {
  auto* timer = new QTimer(parent);
  timer->setObjectName(name);
  timer->setInterval(kPollIntervalMs);
  return timer;
}

}  // namespace

TfrmAutoUpdate::TfrmAutoUpdate(QWidget* owner, UpdateSettings settings, PXBTextLookup text)
    : QDialog(owner), settings_(std::move(settings)), text_(std::move(text)) {
  setObjectName("frmAutoUpdate");
  setModal(true);
  setWindowTitle(Text(kTextUpdateTitle));

  lblAction = new QLabel(Text(kTextUpdateConnecting), this);
  lblAction->setObjectName("lblAction");
  lblAction->setWordWrap(true);
  lblAction->setMinimumWidth(420);
  pbStatus = new QProgressBar(this);
  pbStatus->setObjectName("pbStatus");
  pbStatus->setRange(0, 100);
  pbStatus->setValue(0);
  sbStartConversion = NewButton(this, "sbStartConversion");
  sbStartConversion->setText(Text(kTextUpdateDownload));
  sbStartConversion->setEnabled(false);
  sbCancelConversion = NewButton(this, "sbCancelConversion");
  sbCancelConversion->setText(Text(kTextUpdateCancel));
  tmUpdate = NewTimer(this, "tmUpdate");
  tmDownloadTimer = NewTimer(this, "tmDownloadTimer");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(sbStartConversion);
  buttons->addWidget(sbCancelConversion);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblAction);
  layout->addWidget(pbStatus);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(tmUpdate, &QTimer::timeout, this, &TfrmAutoUpdate::tmUpdateTimer);
  connect(tmDownloadTimer, &QTimer::timeout, this, &TfrmAutoUpdate::tmDownloadTimerTimer);
  connect(sbStartConversion, &QToolButton::clicked, this, &TfrmAutoUpdate::sbStartConversionClick);
  connect(sbCancelConversion, &QToolButton::clicked, this,
          &TfrmAutoUpdate::sbCancelConversionClick);
}

TfrmAutoUpdate::~TfrmAutoUpdate() {
  // The thread sees the request while it waits for the user; a download runs to its next piece.
  if (thread_) thread_->RequestCancel();
  // Resetting runs the UpdateThread destructor, which joins the worker.
  thread_.reset();
}

QString TfrmAutoUpdate::Text(int number) const {
  return text_ ? QString::fromStdString(text_(number)) : QString();
}

void TfrmAutoUpdate::StartCheck(const std::string& updatesDirectory) {
  // Only one check runs per window.
  if (thread_) return;
  thread_ = std::make_unique<UpdateThread>(updatesDirectory, settings_, text_, this);
  thread_->Start();
  tmUpdate->start();
}

int TfrmAutoUpdate::Run(const std::string& updatesDirectory) {
  StartCheck(updatesDirectory);
  exec();
  return ModalResult();
}

int TfrmAutoUpdate::ModalResult() const {
  int r = result();
  // A window closed without done(), whose result() is 0, counts as a cancel.
  return r == kUpdateResultOk || r == kUpdateResultIgnore ? r : kUpdateResultCancel;
}

void TfrmAutoUpdate::tmUpdateTimer() {
  int version = thread_->VersionResult();
  // Result 2, for example, shows text 16. The timer stops because the result no longer changes.
  if (version >= 0 && version <= 3) {
    lblAction->setText(Text(kTextNewerFirstPart + version));
    sbStartConversion->setEnabled(true);
    tmUpdate->stop();
  } else if (version == kVersionNoAnswer) {
    lblAction->setText(QString::fromStdString(thread_->StatusText()));
  } else {
    // This covers kVersionSame and kVersionNotNewer; the timer keeps running.
    lblAction->setText(Text(kTextUpToDate));
  }
}

void TfrmAutoUpdate::sbStartConversionClick() {
  thread_->ConfirmDownload();
  tmDownloadTimer->start();
  // Disabled so that a second click cannot confirm again.
  sbStartConversion->setEnabled(false);
  repaint();
}

void TfrmAutoUpdate::tmDownloadTimerTimer() {
  // Whether the thread still runs is read first, so the texts shown below are its final ones.
  bool running = thread_->Running();
  pbStatus->setValue(thread_->Progress());
  lblAction->setText(QString::fromStdString(thread_->StatusText()));
  if (running) return;
  tmDownloadTimer->stop();
  // On any error the window stays open showing the thread's final status, and only the cancel
  // button closes it.
  if (thread_->Error() == kUpdateNoError) {
    lblAction->setText(Text(kTextInstallerStarted));
    done(kUpdateResultOk);
  }
}

void TfrmAutoUpdate::sbCancelConversionClick() {
  // When nothing is newer, the window closes with kUpdateResultIgnore so the check is recorded. No
  // answer or a declined download gives kUpdateResultCancel.
  int version = thread_ ? thread_->VersionResult() : kVersionNoAnswer;
  done(version == kVersionNotNewer || version == kVersionSame ? kUpdateResultIgnore
                                                              : kUpdateResultCancel);
}

int RunUpdateCheck(QWidget* owner, const UpdateSettings& settings,
                   const std::string& updatesDirectory, PXBTextLookup text) {
  // The window lives on the stack, so the thread is joined before the result is returned.
  TfrmAutoUpdate window(owner, settings, std::move(text));
  return window.Run(updatesDirectory);
}
