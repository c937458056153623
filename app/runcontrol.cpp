/*
 * Builds the conversion page's widgets and drives one PXBConversionRun at a time. Start checks the
 * formats and files, locks the interface, then starts the run and a 50 ms timer. Each tick copies
 * status lines and totals into the page; once the run stops, the tick hands saved files to the
 * upload windows, resets the run and unlocks. Pause, resume and cancel go straight to the run, and
 * the live view takes the status memo's place while it works. Running() is just whether run_
 * exists, so resetting run_ is what ends a run for every other command.
 */
#include "app/runcontrol.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/formatlist.h"
#include "app/preview/Liveview.h"
#include "app/sourcelist.h"
#include "app/statustext.h"
#include "translation/qor_translator.h"
#include "translation/ui/uitranslator.h"
#include "upload/ui/Upload.h"
#include "upload/uploadsites.h"

namespace {

// Polling interval of tmConversion; each tick pulls new lines and totals from the run.
constexpr int kTickMs = 50;
constexpr int kTextNoFormats = 211;
constexpr int kTextNoFiles = 212;
constexpr int kTextPause = 72;
constexpr int kTextResume = 74;
// Tab indices in pages_ that Start switches to when no format is checked or the list has no files.
constexpr int kFilesPage = 0;
constexpr int kFormatsPage = 1;

QToolButton* NewButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setMinimumWidth(96);
  return button;
}

QLabel* NewLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  return label;
}

// Text lookup handed to the run and the upload windows; it returns the translator's text for
// number as a std::string.
std::string TextOf(int number) { return ns_qorlib::Translator().Text(number).CStr(); }

}  // namespace

QString StatusTimeStamp() { return QTime::currentTime().toString("hh:mm:ss "); }

PXBRunControl::PXBRunControl(QWidget* page, QTabWidget* pages, PXBStatusText* statusText,
                             PXBSourceList* sourceList, PXBFormatList* formatList,
                             std::string loadOptionsPath)
    : QObject(page),
      pages_(pages),
      statusText_(statusText),
      sourceList_(sourceList),
      formatList_(formatList),
      loadOptionsPath_(std::move(loadOptionsPath)) {
  Panel1 = new QFrame(page);
  Panel1->setObjectName("Panel1");
  sbStartConversion = NewButton(Panel1, "sbStartConversion", QStyle::SP_MediaPlay);
  sbPauseConversion = NewButton(Panel1, "sbPauseConversion", QStyle::SP_MediaPause);
  sbCancelConversion = NewButton(Panel1, "sbCancelConversion", QStyle::SP_MediaStop);
  // Pause and cancel stay off until LockUserInterface(true) enables them when a run starts.
  sbPauseConversion->setEnabled(false);
  sbCancelConversion->setEnabled(false);
  ckAllProcessors = new QCheckBox(Panel1);
  ckAllProcessors->setObjectName("ckAllProcessors");
  ckAllProcessors->setChecked(true);
  aniConversion = new QProgressBar(Panel1);
  aniConversion->setObjectName("aniConversion");
  // A 0..0 range makes the bar an endless busy animation; LockUserInterface shows it for a run,
  // and pausing hides it.
  aniConversion->setRange(0, 0);
  aniConversion->setTextVisible(false);
  aniConversion->setMaximumWidth(120);
  aniConversion->hide();
  auto* top = new QHBoxLayout(Panel1);
  top->addWidget(sbStartConversion);
  top->addWidget(sbPauseConversion);
  top->addWidget(sbCancelConversion);
  top->addSpacing(12);
  top->addWidget(ckAllProcessors);
  top->addStretch(1);
  top->addWidget(aniConversion);

  Panel2 = new QFrame(page);
  Panel2->setObjectName("Panel2");
  lblConversionTotal = NewLabel(Panel2, "lblConversionTotal");
  lblConversionSuccess = NewLabel(Panel2, "lblConversionSuccess");
  lblConversionFailed = NewLabel(Panel2, "lblConversionFailed");
  lblConversionProgress = NewLabel(Panel2, "lblConversionProgress");
  lblGlobalTotal = NewLabel(Panel2, "lblGlobalTotal");
  lblGlobalSuccess = NewLabel(Panel2, "lblGlobalSuccess");
  lblGlobalFailed = NewLabel(Panel2, "lblGlobalFailed");
  for (QLabel* value : {lblGlobalTotal, lblGlobalSuccess, lblGlobalFailed}) {
    value->setText("0");
    value->setMinimumWidth(60);
  }
  pbGlobal = new QProgressBar(Panel2);
  pbGlobal->setObjectName("pbGlobal");
  pbGlobal->setRange(0, 0);
  pbGlobal->setValue(0);
  // The bar is left at range 0..1 with value 0, an empty bar, until Start sets the range to the
  // run's total.
  pbGlobal->setRange(0, 1);
  auto* totals = new QGridLayout(Panel2);
  totals->addWidget(lblConversionTotal, 0, 0);
  totals->addWidget(lblGlobalTotal, 0, 1);
  totals->addWidget(lblConversionSuccess, 0, 2);
  totals->addWidget(lblGlobalSuccess, 0, 3);
  totals->addWidget(lblConversionFailed, 0, 4);
  totals->addWidget(lblGlobalFailed, 0, 5);
  totals->addWidget(lblConversionProgress, 1, 0);
  totals->addWidget(pbGlobal, 1, 1, 1, 5);
  totals->setColumnStretch(6, 1);

  pnOnGoingDetails = new QFrame(page);
  pnOnGoingDetails->setObjectName("pnOnGoingDetails");
  memoStatus = new QPlainTextEdit(pnOnGoingDetails);
  memoStatus->setObjectName("memoStatus");
  memoStatus->setReadOnly(true);
  memoStatus->setLineWrapMode(QPlainTextEdit::NoWrap);
  sbOpenFolder = NewButton(pnOnGoingDetails, "sbOpenFolder", QStyle::SP_DirOpenIcon);
  // Hidden until StartLiveView manages to start it; it shares the memo's space with the same
  // stretch.
  liveView = new PXBLiveView(pnOnGoingDetails);
  liveView->hide();
  auto* details = new QVBoxLayout(pnOnGoingDetails);
  details->setContentsMargins(0, 0, 0, 0);
  details->addWidget(memoStatus, 1);
  details->addWidget(liveView, 1);
  auto* folderRow = new QHBoxLayout;
  folderRow->addStretch(1);
  folderRow->addWidget(sbOpenFolder);
  details->addLayout(folderRow);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Panel1);
  layout->addWidget(Panel2);
  layout->addWidget(pnOnGoingDetails, 1);

  // Parented to this object; only Start starts it, and LockUserInterface(false) or EndRunNow stops
  // it.
  tmConversion = new QTimer(this);
  tmConversion->setObjectName("tmConversion");
  tmConversion->setInterval(kTickMs);

  // The buttons and the menu actions from SetMenuItems reach the same slots; each slot returns
  // early when the run state does not fit.
  connect(sbStartConversion, &QToolButton::clicked, this, &PXBRunControl::Start);
  connect(sbPauseConversion, &QToolButton::clicked, this, &PXBRunControl::PauseOrResume);
  connect(sbCancelConversion, &QToolButton::clicked, this, &PXBRunControl::Cancel);
  connect(sbOpenFolder, &QToolButton::clicked, this, &PXBRunControl::sbOpenFolderClick);
  connect(tmConversion, &QTimer::timeout, this, &PXBRunControl::tmConversionTimer);
}

// A window closed during a run cancels it; the run waits for its workers.
PXBRunControl::~PXBRunControl() { tmConversion->stop(); }

// All three actions are used at once, so none may be null. Until this is called miStart stays null
// and LockUserInterface leaves the menu alone.
void PXBRunControl::SetMenuItems(QAction* start, QAction* pause, QAction* stop) {
  miStart = start;
  miPause = pause;
  miStop = stop;
  miPause->setEnabled(false);
  miStop->setEnabled(false);
  connect(miStart, &QAction::triggered, this, &PXBRunControl::Start);
  connect(miPause, &QAction::triggered, this, &PXBRunControl::PauseOrResume);
  connect(miStop, &QAction::triggered, this, &PXBRunControl::Cancel);
}

void PXBRunControl::Translate() {
  using pxb::ui::TranslateComponent;
  TranslateComponent(Panel1, -1);
  TranslateComponent(Panel2, -1);
  TranslateComponent(sbStartConversion, 71);
  // The pause button's caption follows the current pause state, so translating during a paused run
  // keeps Resume showing.
  TranslateComponent(sbPauseConversion, Paused() ? kTextResume : kTextPause);
  TranslateComponent(sbCancelConversion, 73);
  TranslateComponent(ckAllProcessors, 76);
  TranslateComponent(lblConversionTotal, 77);
  TranslateComponent(lblConversionSuccess, 78);
  TranslateComponent(lblConversionFailed, 79);
  TranslateComponent(lblConversionProgress, 80);
  TranslateComponent(sbOpenFolder, 438, 439);
}

void PXBRunControl::AddStatusLine(const QString& text) {
  memoStatus->appendPlainText(StatusTimeStamp() + text);
}

// The one place where the controls switch between run and idle. True enables pause and cancel and
// disables start and the processor choice; false does the reverse, and it also stops the timer.
// The signal lets other pages follow.
void PXBRunControl::LockUserInterface(bool locked) {
  sbStartConversion->setEnabled(!locked);
  ckAllProcessors->setEnabled(!locked);
  sbPauseConversion->setEnabled(locked);
  sbCancelConversion->setEnabled(locked);
  if (miStart != nullptr) {
    miStart->setEnabled(!locked);
    miPause->setEnabled(locked);
    miStop->setEnabled(locked);
  }
  aniConversion->setVisible(locked);
  if (!locked) tmConversion->stop();
  emit UserInterfaceLocked(locked);
}

void PXBRunControl::Start() {
  // A second Start while a run exists, or a Start before SetRegistry, does nothing.
  if (Running() || registry_ == nullptr) return;
  std::vector<std::string> checked = formatList_->CheckedDefinitions();
  if (checked.empty()) {
    statusText_->SetText(pxb::ui::Text(kTextNoFormats));
    pages_->setCurrentIndex(kFormatsPage);
    return;
  }
  std::vector<PXBSourceFile> files = sourceList_->Files();
  if (files.empty()) {
    statusText_->SetText(pxb::ui::Text(kTextNoFiles));
    pages_->setCurrentIndex(kFilesPage);
    return;
  }

  LockUserInterface(true);
  // Every file is converted to every checked format: 10 files and 3 formats give 30 outcomes for
  // the bar.
  auto total = static_cast<int>(checked.size() * files.size());
  lblGlobalTotal->setText(QString::number(total));
  lblGlobalSuccess->setText("0");
  lblGlobalFailed->setText("0");
  pbGlobal->setRange(0, total);
  pbGlobal->setValue(0);
  memoStatus->clear();
  memoStatus->show();
  StartLiveView();

  run_ = std::make_unique<PXBConversionRun>(*registry_, &TextOf, loadOptionsPath_, liveView);
  run_->Start(files, checked, formatList_->AllDefinitions(), ckAllProcessors->isChecked());
  // Cleared so the first tick of the new run is not skipped.
  timerBusy_ = false;
  tmConversion->start();
}

void PXBRunControl::PauseOrResume() {
  if (!Running()) return;
  // pauseTag_ is 1 while paused and 0 otherwise; Paused(), Cancel and Translate read it.
  if (pauseTag_ == 0) {
    sbPauseConversion->setEnabled(false);
    run_->Pause();
    sbPauseConversion->setEnabled(true);
    pauseTag_ = 1;
    aniConversion->hide();
    liveView->SetPaused(true);
  } else {
    aniConversion->show();
    pauseTag_ = 0;
    liveView->SetPaused(false);
    run_->Resume();
  }
  QString caption = pxb::ui::Text(pauseTag_ == 1 ? kTextResume : kTextPause);
  sbPauseConversion->setText(caption);
  if (miPause != nullptr) miPause->setText(caption);
}

void PXBRunControl::Cancel() {
  if (!Running()) return;
  // A paused run is resumed before the cancel, which also puts the captions, the animation and the
  // live view back in their running state.
  if (pauseTag_ == 1) PauseOrResume();
  // Only asks the run to stop. The timer later sees it end and does the cleanup, and it skips the
  // uploads of a cancelled run.
  run_->Cancel();
}

// Unlike Cancel, ends the run at once. The timer is stopped first so no tick follows, then
// resetting the unique_ptr destroys the run. The interface is not unlocked.
void PXBRunControl::EndRunNow() {
  tmConversion->stop();
  if (!run_) return;
  run_->Cancel();
  run_.reset();
  liveView->Stop();
}

void PXBRunControl::tmConversionTimer() {
  // timerBusy_ guards against re-entry. HandOverUploads runs modal windows inside a tick while the
  // timer is still running, and the ticks fired then must return at once.
  if (timerBusy_ || !run_) return;
  timerBusy_ = true;
  std::vector<std::string> lines = run_->Tick();
  for (const std::string& line : lines) memoStatus->appendPlainText(QString::fromStdString(line));
  run_->TakeProblems();  // the memo has shown each of them with its reason already
  const PXBConversionRun::Totals& totals = run_->Total();
  lblGlobalTotal->setText(QString::number(totals.total));
  lblGlobalSuccess->setText(QString::number(totals.succeeded));
  lblGlobalFailed->setText(QString::number(totals.failed));
  // The bar counts finished outcomes of either kind.
  pbGlobal->setValue(static_cast<int>(totals.succeeded + totals.failed));
  bool ended = !run_->Running();
  if (ended) {
    // Uploads are handed over while run_ still exists and before the timer is stopped in
    // LockUserInterface.
    if (!run_->Cancelled()) HandOverUploads(run_->Uploads());
    // Resetting run_ makes Running() false for every command.
    run_.reset();
    pauseTag_ = 0;
    LockUserInterface(false);
    StopLiveView();
  }
  // RunEnded comes last, once the page is unlocked and the busy flag is clear, so its handlers may
  // start a new run.
  timerBusy_ = false;
  if (ended) emit RunEnded();
}

// The pictures take the place of the status memo while the run goes on; without OpenGL the memo
// stays and the run goes on all the same.
void PXBRunControl::StartLiveView() {
  // Cleared because a run that ended while paused leaves the view paused.
  liveView->SetPaused(false);
  liveView->show();
  if (liveView->Start()) {
    memoStatus->hide();
    sbOpenFolder->hide();
  } else {
    liveView->hide();
  }
}

void PXBRunControl::StopLiveView() {
  liveView->Stop();
  liveView->hide();
  memoStatus->show();
  sbOpenFolder->show();
}

void PXBRunControl::SetUploadSettings(UploadSettings settings, QString browserStorage) {
  uploadSettings_ = std::move(settings);
  browserStorage_ = std::move(browserStorage);
}

// Each saved file to be uploaded goes to the window of its site, in the order the workers queued
// them; a window is shown only with entries, Picasa's first. A stopped run never gets here.
void PXBRunControl::HandOverUploads(const std::vector<PXBUploadRequest>& uploads) {
  // Both windows live on the stack, with the page's top-level window as parent, and are destroyed
  // when this returns; only those that got entries are shown.
  QWidget* owner = memoStatus->window();
  TfrmUpload picasa(owner, TfrmUpload::kServicePicasa, uploadSettings_, &TextOf, browserStorage_);
  TfrmUpload facebook(owner, TfrmUpload::kServiceFacebook, uploadSettings_, &TextOf,
                      browserStorage_);
  // Indexed by the TfrmUpload service constant, so those constants must be 0 and 1.
  bool hasEntries[2] = {false, false};
  for (const PXBUploadRequest& upload : uploads) {
    // Requests with an empty path or a negative site are skipped without a status line.
    if (upload.path.Length() == 0 || upload.site < 0) continue;
    QString path = QString::fromUtf8(upload.path.CStr());
    AddStatusLine(pxb::ui::Text(kTextUploadQueued) + path);
    // Any site other than Picasa goes to the Facebook window.
    int service = upload.Site() == pxb::UploadSite::kPicasa ? TfrmUpload::kServicePicasa
                                                             : TfrmUpload::kServiceFacebook;
    TfrmUpload& window = service == TfrmUpload::kServicePicasa ? picasa : facebook;
    if (window.AddEntry(path, QString::fromUtf8(upload.user.CStr()),
                        QString::fromUtf8(upload.password.CStr()),
                        QString::fromUtf8(upload.mime.CStr()))) {
      // A window counts as used only if it accepted at least one entry.
      hasEntries[service] = true;
    }
  }
  // What failed stays in the status log after its window has closed.
  const std::pair<TfrmUpload*, bool> windows[] = {
      {&picasa, hasEntries[TfrmUpload::kServicePicasa]},
      {&facebook, hasEntries[TfrmUpload::kServiceFacebook]}};
  for (auto [window, used] : windows) {
    if (!used) continue;
    window->ShowModal();
    for (const UploadFailure& failure : window->Thread().Failures()) {
      AddStatusLine(window->FailureLine(failure));
    }
  }
}

void PXBRunControl::sbOpenFolderClick() {
  // Opens the output folder of each checked format with the desktop's default handler; an empty
  // path is passed on as an empty QUrl.
  for (const QString& path : formatList_->CheckedOutputPaths()) {
    QDesktopServices::openUrl(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
  }
}
