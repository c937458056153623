// The main window's start sequence (first activation) and shut-down sequence (close).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/Main.h"
#include "app/Startuplogo.h"
#include "app/formatlist.h"
#include "app/preview/Preview.h"
#include "app/runcontrol.h"
#include "app/shellintegration.h"
#include "app/sourcelist.h"
#include "app/statustext.h"
#include "conversion/conversionrun.h"
#include "platform/filesystem.h"
#include "platform/power.h"
#include "pluginhost/pluginregistry.h"
#include "translation/qor_translator.h"
#include "translation/ui/uitranslator.h"
#include "update/Autoupdate.h"
#include "update/lastupdate.h"
#include "update/ui/Autoupdateform.h"

namespace {

// The start logo is a 400-pixel square. After loading it stays 500 ms, or 100 ms when it is not
// visible, as in maintenance mode.
constexpr int kLogoSize = 400;
constexpr int kLogoPauseMs = 500;
constexpr int kNoLogoPauseMs = 100;

// Adapts the translator to a plain function that returns std::string, the form the update code
// takes as &TextOf.
std::string TextOf(int number) { return ns_qorlib::Translator().Text(number).CStr(); }

// Waits without taking user input, so the start sequence cannot be re-entered meanwhile.
void Pause(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

// Only the first show starts the sequence. The zero-delay timer runs it from the event loop after
// the window has appeared, so the logo is centred on the real frame.
void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (activatedOnce_) return;
  activatedOnce_ = true;
  QTimer::singleShot(0, this, &TfrmMain::RunStartSequence);
}

// Missing keys keep the current position and size. WindowState 1 minimizes, 2 maximizes and any
// other value leaves the normal state, matching what SaveSettings writes.
void TfrmMain::ApplyWindowLayout(const pxb::IniDocument& settings) {
  QPoint position = pos();
  int left = settings.ReadInteger("Layout", "Left", position.x());
  int top = settings.ReadInteger("Layout", "Top", position.y());
  int width = settings.ReadInteger("Layout", "Width", this->width());
  int height = settings.ReadInteger("Layout", "Height", this->height());
  move(left, top);
  resize(width, height);
  switch (settings.ReadInteger("Layout", "WindowState", 0)) {
    case 1:
      setWindowState(Qt::WindowMinimized);
      break;
    case 2:
      setWindowState(Qt::WindowMaximized);
      break;
    default:
      break;
  }
}

// While startSequenceRunning_ is set, closeEvent defers a close until the end of this method.
void TfrmMain::RunStartSequence() {
  startSequenceRunning_ = true;
  // The writable folders are created before the settings, lists and load options inside them are
  // read.
  directories_.CreateWritableFolders();

  int loaded[ns_qorlib::qor_LanguageCount];
  ns_qorlib::LoadLanguageFiles(ns_qorlib::Translator(), directories_.Program().c_str(), loaded);

  // A missing file also makes Load fail, but UnreadableReason returns "" for it. Only a file that
  // exists and cannot be read is reported here and later left untouched by SaveSettings.
  if (!settings_.Load(directories_.SettingsFile())) {
    settingsUnreadable_ = UnreadableReason(directories_.SettingsFile());
  }
  ConfigureMemoryBudget(settings_);
  // The login page's browser keeps its cookies in a folder of our own.
  runControl_->SetUploadSettings(UploadSettings::Read(settings_),
                                 QString::fromStdString(directories_.WritableRoot() + "browser"));
  ApplyWindowLayout(settings_);
  // The language files were loaded above, so selection can succeed here; a number with no loaded
  // table falls back to English.
  SelectLanguage(settings_.ReadInteger("Layout", "Language", 0));
  Translate();
  for (QAction* item : {miEnglish, miRomanian, miDeutsch, miArabic}) {
    if (item->data().toInt() == ns_qorlib::Translator().CurrentNumber()) item->setChecked(true);
  }
  pxb::ui::TranslateComponent(statusText_, 36);
  if (!settingsUnreadable_.empty()) {
    // A line of its own: the file-count texts must not hide it.
    PXBStatusText::In(statusBar(), QStringLiteral("lblSettingsUnreadable"))
        ->SetText(pxb::ui::Text(444) +
                  QString::fromStdString(directories_.SettingsFile() + ": " + settingsUnreadable_));
  }

  runControl_->ckAllProcessors->setChecked(
      settings_.ReadBool("Processing", "Multiprocessor", true));

  frmPreview_->ApplyGeometry(ReadPreviewGeometry(settings_),
                             QGuiApplication::primaryScreen()->geometry().size());

  // Starts from the current options, so keys absent from the settings keep their defaults.
  PXBRunOptions options = runOptions_;
  ReadRunOptions(settings_, &options);
  SetRunOptions(options);

  // The logo is created in every mode, because the plugin scan and the file loading write lines to
  // it; in maintenance mode it is not shown here.
  auto* logo = new TfrmLogo(this);
  commandLine_ = PXBCommandLine::Parse(arguments_);

  if (commandLine_.Maintenance()) {
    pgMain->setCurrentWidget(tsMaintenance);
  } else {
    pgMain->setTabVisible(pgMain->indexOf(tsMaintenance), false);
    pgMain->setCurrentWidget(tsFiles);
    logo->resize(kLogoSize, kLogoSize);
    QRect owner = frameGeometry();
    // Centres the logo on the window frame. For an 820×600 frame at (100, 50) it lands at (100 +
    // (820−400)/2, 50 + (600−400)/2) = (310, 150).
    logo->move(owner.left() + (owner.width() - logo->width()) / 2,
               owner.top() + (owner.height() - logo->height()) / 2);
    logo->show();
    logo->SetTitle(pxb::ui::Text(198) + kPixbrookVersion);
    logo->AddLine(pxb::ui::Text(199));
    logo->AddLine(pxb::ui::Text(200));
    // Painted at once, because the scan below runs without returning to the event loop.
    logo->repaint();
  }

  registry_->Scan(
      directories_.Plugins().c_str(),
      [logo](const ns_qorlib::qor_String& line) { logo->AddLine(QString::fromUtf8(line.CStr())); },
      ns_qorlib::Translator().Text(208).CStr());
  // The source list learns the readable extensions only after the scan, and drops are switched on
  // only after that.
  sourceList_->SetReadableExtensions(registry_->ReadableExtensions().CStr());

  setAcceptDrops(true);

  formatList_->lvFormats->clear();
  // A formats list given on the command line replaces the one saved at the last exit.
  formatList_->Load(commandLine_.formatsList.empty() ? directories_.Settings() + "Last Formats.pbl"
                                                     : commandLine_.formatsList);
  if (!commandLine_.filesList.empty()) {
    sourceList_->ReplaceFromListFile(commandLine_.filesList);
    logo->AddLine(pxb::ui::Text(203));
  }
  if (!commandLine_.paths.empty()) {
    // Byte paths: a name that is not valid UTF-8 must reach the run as it is.
    std::vector<std::string> paths;
    for (const std::string& path : commandLine_.paths) {
      // Paths that do not exist are left out.
      if (pxb::PathExists(path)) paths.push_back(path);
    }
    sourceList_->AddDropped(paths);
  }
  if (!commandLine_.optionsFile.empty()) {
    PXBRunOptions fromFile = runOptions_;
    // The options file replaces the run options only when it could be read.
    if (ReadRunOptions(commandLine_.optionsFile, &fromFile)) SetRunOptions(fromFile);
  }

  UpdateCommandStates();
  logo->AddLine(pxb::ui::Text(204));
  logo->AddLine(QString());
  logo->AddLine(pxb::ui::Text(205));
  logo->repaint();
  // Keeps the final logo lines on screen briefly, without letting the user act before the sequence
  // is done.
  Pause(logo->isVisible() ? kLogoPauseMs : kNoLogoPauseMs);
  delete logo;

  // Both extension switches close the program once the sequence ends. Registering first clears the
  // old associations.
  if (commandLine_.clearExtensions) {
    pxb::shell::ClearFileTypes();
    closeAfterStart_ = true;
  } else if (commandLine_.registerExtensions) {
    pxb::shell::ClearFileTypes();
    pxb::shell::RegisterFileTypes(registry_->ReadableExtensions().CStr());
    closeAfterStart_ = true;
  }

  frmPreview_->SetPluginRegistry(registry_.get(), directories_.LoadOptionsFile());
  // The processing editor's sample: the selected source, else the first, else the butterfly.
  formatList_->SetProcessingEditor(registry_.get(), directories_.LoadOptionsFile(), [this] {
    std::string path = sourceList_->FocusedPath();
    if (path.empty() && sourceList_->Count() > 0) path = sourceList_->Paths().front();
    return path.empty() ? directories_.Program() + "settings/butterfly.jpg" : path;
  });
  // The sequence is marked done before any close, so ShutDown saves the settings and closeEvent no
  // longer defers.
  startSequenceDone_ = true;
  startSequenceRunning_ = false;
  // A requested close skips both the immediate run and the update check, and an immediate run in
  // turn skips the check.
  if (!closeAfterStart_) {
    if (runOptions_.startImmediately) {
      runControl_->Start();
    } else if (runOptions_.checkForUpdates &&
               UpdateCheckDue(pxb::shell::LastUpdateCheck(), DayCountNow())) {
      StartAutomaticUpdateCheck();
    }
  }
  // startSequenceRunning_ is now false, so this close goes through to ShutDown.
  if (closeAfterStart_) close();
}

void TfrmMain::StartAutomaticUpdateCheck() {
  // Only one automatic check runs at a time. The timer is created once and reused, polling the
  // thread every 100 ms.
  if (automaticUpdate_) return;
  automaticUpdate_ = std::make_unique<UpdateThread>(directories_.Updates(),
                                                    UpdateSettings::Read(settings_), &TextOf);
  automaticUpdate_->Start();
  if (automaticUpdateTimer_ == nullptr) {
    automaticUpdateTimer_ = new QTimer(this);
    automaticUpdateTimer_->setInterval(100);
    connect(automaticUpdateTimer_, &QTimer::timeout, this, &TfrmMain::PollAutomaticUpdateCheck);
  }
  automaticUpdateTimer_->start();
}

// A failed or needless automatic check never interrupts: a line in the status bar, and the
// attempt is recorded so that the next one waits for the interval.
void TfrmMain::PollAutomaticUpdateCheck() {
  if (!automaticUpdate_) return;
  int version = automaticUpdate_->VersionResult();
  // Results 0 to 3 are taken as a newer version, and the same and not-newer constants also count
  // as an answer. Without an answer, polling goes on while the thread still runs.
  bool newer = version >= 0 && version <= 3;
  bool answered = newer || version == kVersionSame || version == kVersionNotNewer;
  if (!answered && automaticUpdate_->Running()) return;
  automaticUpdateTimer_->stop();
  // The status text is copied before the thread object is destroyed.
  std::string failure = answered ? std::string() : automaticUpdate_->StatusText();
  automaticUpdate_.reset();  // cancels the wait for a download decision
  if (newer) {
    CheckForUpdates();  // the window, as Help > Check for Updates shows it
    return;
  }
  // Answered-not-newer and failed checks are recorded here; when a newer version is found,
  // CheckForUpdates decides whether to record.
  pxb::shell::RecordUpdateCheck();
  if (failure.empty()) return;
  PXBStatusText::In(statusBar(), QStringLiteral("lblUpdateCheck"))
      ->SetText(QString::fromStdString(failure));
}

// Runs the windowed check. Its result decides whether the check date is recorded and whether the
// main window closes.
void TfrmMain::CheckForUpdates() {
  int result =
      RunUpdateCheck(this, UpdateSettings::Read(settings_), directories_.Updates(), &TextOf);
  UpdateCheckOutcome outcome = OutcomeOfUpdateCheck(result);
  if (outcome.recordCheck) pxb::shell::RecordUpdateCheck();
  if (outcome.closeMainWindow) close();
}

// Power-off takes precedence over hibernate. The program closes when the power request returns
// true, or in any case when Quit When Ready is set.
void TfrmMain::EndOfRun() {
  bool closeProgram = false;
  if (runOptions_.turnOff) {
    closeProgram = pxb::RequestPowerAction(pxb::PowerAction::kPowerOff);
  } else if (runOptions_.hibernate) {
    closeProgram = pxb::RequestPowerAction(pxb::PowerAction::kHibernate);
  }
  if (runOptions_.quitWhenReady) closeProgram = true;
  if (closeProgram) close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A close asked for while the start sequence runs is carried out when it has ended.
  if (startSequenceRunning_) {
    closeAfterStart_ = true;
    event->ignore();
    return;
  }
  ShutDown();
  event->accept();
}

// Runs once, whether reached through closeEvent or the destructor. The run is ended before
// anything is saved. Nothing is saved if the start sequence never finished, or when the command
// line asked to forget the settings.
void TfrmMain::ShutDown() {
  if (closing_) return;
  closing_ = true;
  setAcceptDrops(false);
  runControl_->EndRunNow();
  if (startSequenceDone_ && !commandLine_.forgetSettings) {
    std::string lastList = directories_.Settings() + "Last List.pbl";
    // An empty Last List file is created only if none exists; with no sources, an existing list is
    // left as it was.
    if (!pxb::PathExists(lastList)) std::ofstream(lastList, std::ios::binary);
    if (sourceList_->Count() > 0) sourceList_->SaveList(lastList);
    formatList_->Save(directories_.Settings() + "Last Formats.pbl");
    std::vector<PXBFormatListEntry> rows;
    // Each format row, together with its active flag, goes to the context-menu export.
    for (int i = 0; i < formatList_->Count(); ++i) {
      PXBFormatRow row = formatList_->Row(i);
      rows.push_back({row.name.toStdString(), row.shortDescription.toStdString(),
                      row.outputPath.toStdString(), row.definitionPath.toStdString(),
                      formatList_->Active(i), row.uploadToPicasa, row.uploadToFacebook});
    }
    pxb::shell::ExportContextMenu(directories_.Formats(), directories_.Program() + "pixbrook",
                                  rows);
    SaveSettings();
  }
}

// Why an existing file cannot be read as a text file; "" for a missing or readable one.
std::string TfrmMain::UnreadableReason(const std::string& path) {
  // A failing lstat means nothing is there, which is reported as "". A failing stat after that, as
  // for a link that points nowhere, reports errno's text.
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::string();
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  // Opening is tested without blocking, and the descriptor is closed at once; a refused open comes
  // back as errno's text.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return std::string();
}

// The file is read again so that keys and comments written by others survive. A missing file is
// started fresh, and one that UnreadableReason finds unreadable is left untouched.
void TfrmMain::SaveSettings() {
  pxb::IniDocument settings;
  if (!settings.Load(directories_.SettingsFile()) &&
      !UnreadableReason(directories_.SettingsFile()).empty()) {
    return;  // rewriting it would keep only our keys
  }
  // Position and size are written only in the normal state, so an exit while maximized or
  // minimized keeps the last normal geometry for restoring.
  int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  settings.WriteInteger("Layout", "WindowState", state);
  if (state == 0) {
    settings.WriteInteger("Layout", "Top", pos().y());
    settings.WriteInteger("Layout", "Left", pos().x());
    settings.WriteInteger("Layout", "Width", width());
    settings.WriteInteger("Layout", "Height", height());
  }
  settings.WriteInteger("Layout", "Language", ns_qorlib::Translator().CurrentNumber());
  settings.WriteBool("Processing", "Multiprocessor", runControl_->ckAllProcessors->isChecked());
  // Preview geometry is written only if the preview was shown, so a preview that was never opened
  // keeps its stored geometry.
  if (frmPreview_->WasShown()) WritePreviewGeometry(&settings, frmPreview_->Geometry());
  settings.WriteBool("Options", "Quit When Ready", runOptions_.quitWhenReady);
  settings.WriteBool("Options", "Check For Updates", runOptions_.checkForUpdates);
  settings.WriteBool("Options", "Show Predefined Formats", miShowQFormatSel->isChecked());
  settings.Save(directories_.SettingsFile());
}
