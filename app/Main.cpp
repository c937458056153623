/*
 * Builds the main window's menus and pages, wires them to the source list, format list and run
 * control, and handles the menu commands, language switching, preview toggling and file drops. The
 * constructor creates everything but leaves drops off; the start sequence in Main_startup.cpp
 * loads the settings and then turns drops on. Translate pushes the current language's texts into
 * every menu, item, page and child list, and both ApplyLanguage and miReloadTranslationClick end
 * by calling it. The run options live in runOptions_ and in the checkable Options items:
 * SetRunOptions copies the struct into the check marks, and the click handlers copy the check
 * marks back.
 */
#include "app/Main.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "app/About.h"
#include "app/formatlist.h"
#include "app/preview/Preview.h"
#include "app/preview/previewupdater.h"
#include "app/runcontrol.h"
#include "app/sourcelist.h"
#include "app/statustext.h"
#include "editors/launcher/editorlauncher.h"
#include "pluginhost/pluginregistry.h"
#include "plugins/options/jpeg_load_options.h"
#include "plugins/options/raw_load_options.h"
#include "translation/qor_translator.h"
#include "translation/ui/uitranslator.h"

namespace {

// Adds an item with no caption yet; Translate gives it one.
QAction* NewItem(QMenu* menu, const char* name, bool checkable = false) {
  auto* item = menu->addAction(QString());
  item->setObjectName(name);
  item->setCheckable(checkable);
  return item;
}

QMenu* NewMenu(QWidget* parent, const char* name) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(name);
  return menu;
}

}  // namespace

// Order matters here. The status text must exist before BuildPages hands it to the page classes,
// and BuildMenus must run before BuildPages passes them menu items. The preview updater needs the
// sourceList_ that BuildPages creates.
TfrmMain::TfrmMain(std::string programDirectory, std::vector<std::string> arguments,
                   QWidget* parent)
    : QMainWindow(parent),
      programDirectory_(std::move(programDirectory)),
      arguments_(std::move(arguments)),
      directories_(pxb::AppDirectories::Resolve(programDirectory_)),
      registry_(std::make_unique<PXBPluginRegistry>()) {
  setObjectName("frmMain");
  setWindowTitle("Pixbrook 2");
  resize(820, 600);
  statusBar()->setObjectName("StatusBar1");
  statusText_ = PXBStatusText::In(statusBar(), QStringLiteral("lblStatusText"), 1);
  BuildMenus();
  BuildPages();
  frmPreview_ = new TfrmPreview(this);
  // The lambda reads the focused path each time the updater asks, so it sees the current selection
  // rather than the one at construction.
  previewUpdater_ = new PXBPreviewUpdater(
      frmPreview_, [this] { return QString::fromStdString(sourceList_->FocusedPath()); }, this);
  connect(sourceList_, &PXBSourceList::FocusChanged, previewUpdater_,
          &PXBPreviewUpdater::SelectionChanged);
  connect(sourceList_->tbPreview, &QToolButton::toggled, this, &TfrmMain::tbPreviewClick);
  // Hiding the preview from its own window releases the toolbar button, so the button and the
  // window stay in step.
  connect(frmPreview_, &TfrmPreview::PreviewHidden, this,
          [this] { sourceList_->tbPreview->setChecked(false); });
  frmAbout_ = new TfrmAbout(this);
  // Drops are taken once the start sequence has registered for them.
  setAcceptDrops(false);
}

// ShutDown returns at once if closeEvent already ran it, so the settings are saved only once.
TfrmMain::~TfrmMain() { ShutDown(); }

void TfrmMain::BuildMenus() {
  miSystem = NewMenu(this, "miSystem");
  miLanguage = NewMenu(miSystem, "miLanguage");
  miSystem->addMenu(miLanguage);
  languageItems_ = new QActionGroup(this);
  languageItems_->setExclusive(true);
  miEnglish = NewItem(miLanguage, "miEnglish", true);
  miRomanian = NewItem(miLanguage, "miRomanian", true);
  miDeutsch = NewItem(miLanguage, "miDeutsch", true);
  miArabic = NewItem(miLanguage, "miArabic", true);
  // Each language item's data is its language number, counting up from English in this list's
  // order, so the order must match the translator's numbering. ApplyLanguage and the start
  // sequence find the item to check by comparing this data.
  int tag = ns_qorlib::qor_LanguageEnglish;
  for (QAction* item : {miEnglish, miRomanian, miDeutsch, miArabic}) {
    item->setData(tag++);
    languageItems_->addAction(item);
  }
  miReloadTranslation = NewItem(miSystem, "miReloadTranslation");
  miSystem->addSeparator();
  miExit = NewItem(miSystem, "miExit");

  miFiles = NewMenu(this, "miFiles");
  miFileAdd = NewItem(miFiles, "miFileAdd");
  miDirectoryAdd = NewItem(miFiles, "miDirectoryAdd");
  miFiles->addSeparator();
  miRemoveFile = NewItem(miFiles, "miRemoveFile");
  miClearList = NewItem(miFiles, "miClearList");

  miFormats = NewMenu(this, "miFormats");
  miFormatAdd = NewItem(miFormats, "miFormatAdd");
  miFormatEdit = NewItem(miFormats, "miFormatEdit");
  miFormatRemove = NewItem(miFormats, "miFormatRemove");

  miConversion = NewMenu(this, "miConversion");
  miStart = NewItem(miConversion, "miStart");
  miPause = NewItem(miConversion, "miPause");
  miStop = NewItem(miConversion, "miStop");

  miOptions = NewMenu(this, "miOptions");
  miQuitWhenReady = NewItem(miOptions, "miQuitWhenReady", true);
  miHibernate = NewItem(miOptions, "miHibernate", true);
  miShutDown = NewItem(miOptions, "miShutDown", true);
  miOptions->addSeparator();
  miCheckForUpdates = NewItem(miOptions, "miCheckForUpdates", true);
  miShowQFormatSel = NewItem(miOptions, "miShowQFormatSel", true);
  miOptions->addSeparator();
  miImageLoading = NewMenu(miOptions, "miImageLoading");
  miOptions->addMenu(miImageLoading);
  miLoadJpeg = NewItem(miImageLoading, "miLoadJpeg");
  miLoadRaw = NewItem(miImageLoading, "miLoadRaw");

  miHelp = NewMenu(this, "miHelp");
  miContents = NewItem(miHelp, "miContents");
  miCheckUpdate = NewItem(miHelp, "miCheckUpdate");
  miHelp->addSeparator();
  miOpenWEBSite = NewItem(miHelp, "miOpenWEBSite");
  miReportBug = NewItem(miHelp, "miReportBug");
  miHelp->addSeparator();
  miAbout = NewItem(miHelp, "miAbout");

  for (QMenu* menu : {miSystem, miFiles, miFormats, miConversion, miOptions, miHelp}) {
    menuBar()->addMenu(menu);
  }
  // This runs after every Options item exists, so the check marks start from the default run
  // options.
  SetRunOptions(runOptions_);

  // One connection serves all language items: the group passes the triggered item, and its data
  // holds the language.
  connect(languageItems_, &QActionGroup::triggered, this, &TfrmMain::miLanguageClick);
  connect(miReloadTranslation, &QAction::triggered, this, &TfrmMain::miReloadTranslationClick);
  connect(miExit, &QAction::triggered, this, &TfrmMain::close);
  connect(miQuitWhenReady, &QAction::triggered, this, &TfrmMain::miQuitWhenReadyClick);
  connect(miHibernate, &QAction::triggered, this, &TfrmMain::miHibernateClick);
  connect(miShutDown, &QAction::triggered, this, &TfrmMain::miShutDownClick);
  connect(miCheckForUpdates, &QAction::triggered, this, &TfrmMain::miCheckForUpdatesClick);
  connect(miLoadJpeg, &QAction::triggered, this, &TfrmMain::miLoadJpegClick);
  connect(miLoadRaw, &QAction::triggered, this, &TfrmMain::miLoadRawClick);
  connect(miContents, &QAction::triggered, this, &TfrmMain::miContentsClick);
  // Help's item runs the windowed update check directly, the same one that
  // PollAutomaticUpdateCheck opens when it finds a newer version.
  connect(miCheckUpdate, &QAction::triggered, this, &TfrmMain::CheckForUpdates);
  connect(miOpenWEBSite, &QAction::triggered, this, &TfrmMain::miOpenWEBSiteClick);
  connect(miReportBug, &QAction::triggered, this, &TfrmMain::miReportBugClick);
  connect(miAbout, &QAction::triggered, this, &TfrmMain::miAboutClick);
}

void TfrmMain::BuildPages() {
  pgMain = new QTabWidget(this);
  pgMain->setObjectName("pgMain");
  tsFiles = new QWidget(pgMain);
  tsFiles->setObjectName("tsFiles");
  tsFormats = new QWidget(pgMain);
  tsFormats->setObjectName("tsFormats");
  tsConvert = new QWidget(pgMain);
  tsConvert->setObjectName("tsConvert");
  tsMaintenance = new QWidget(pgMain);
  tsMaintenance->setObjectName("tsMaintenance");
  // The tabs get empty captions here; Translate names them.
  for (QWidget* page : {tsFiles, tsFormats, tsConvert, tsMaintenance}) pgMain->addTab(page, "");
  setCentralWidget(pgMain);

  lblMaintenance = new QLabel("Pixbrook is performing maintenace tasks ...", tsMaintenance);
  lblMaintenance->setObjectName("lblMaintenance");
  lblMaintenance->setAlignment(Qt::AlignCenter);
  auto* maintenance = new QVBoxLayout(tsMaintenance);
  maintenance->addWidget(lblMaintenance);

  // Each page object receives the menu items it drives and the shared status text. runControl_ is
  // also given the source and format lists, along with the plugin registry.
  sourceList_ =
      new PXBSourceList(tsFiles, statusText_, directories_.Settings(), directories_.SettingsFile());
  sourceList_->SetMenuItems(miFileAdd, miDirectoryAdd, miRemoveFile, miClearList);
  formatList_ =
      new PXBFormatList(tsFormats, statusText_, directories_.Formats(), directories_.Plugins());
  formatList_->SetMenuItems(miFormatAdd, miFormatEdit, miFormatRemove, miShowQFormatSel);
  runControl_ = new PXBRunControl(tsConvert, pgMain, statusText_, sourceList_, formatList_,
                                  directories_.LoadOptionsFile());
  runControl_->SetMenuItems(miStart, miPause, miStop);
  runControl_->SetRegistry(registry_.get());

  // Keeps the format list's commands in step with changes in the source list.
  connect(sourceList_, &PXBSourceList::CommandStatesChanged, formatList_,
          &PXBFormatList::UpdateCommandStates);
  // While a run locks the interface, LockUserInterface disables menus and tabs; at the end of a
  // run, EndOfRun applies the power and quit options.
  connect(runControl_, &PXBRunControl::UserInterfaceLocked, this, &TfrmMain::LockUserInterface);
  connect(runControl_, &PXBRunControl::RunEnded, this, &TfrmMain::EndOfRun);
}

void TfrmMain::Translate() {
  using pxb::ui::TranslateComponent;
  pxb::ui::ApplyLanguageDirection(this);
  TranslateComponent(pgMain, -1);
  TranslateComponent(tsFiles, 62);
  TranslateComponent(tsFormats, 63);
  TranslateComponent(tsConvert, 64);
  TranslateComponent(tsMaintenance, 65);
  sourceList_->Translate();
  formatList_->Translate();
  runControl_->Translate();
  // Each pair ties a menu, item or label to its text number in the translation table. A new menu
  // item needs its pair added here, or it keeps an empty caption.
  const std::pair<QObject*, int> items[] = {
      {miSystem, 99},          {miFiles, 100},        {miFormats, 101},
      {miConversion, 102},     {miOptions, 103},      {miHelp, 104},
      {miLanguage, 105},       {miEnglish, 106},      {miRomanian, 107},
      {miDeutsch, 406},        {miArabic, 432},       {miReloadTranslation, 433},
      {miExit, 108},           {miFileAdd, 109},      {miDirectoryAdd, 110},
      {miRemoveFile, 111},     {miClearList, 112},    {miFormatAdd, 113},
      {miFormatEdit, 114},     {miFormatRemove, 115}, {miStart, 116},
      {miPause, 117},          {miStop, 118},         {miQuitWhenReady, 119},
      {miHibernate, 120},      {miShutDown, 121},     {miCheckForUpdates, 122},
      {miShowQFormatSel, 409}, {miImageLoading, 317}, {miLoadJpeg, 318},
      {miLoadRaw, 319},        {miContents, 123},     {miCheckUpdate, 124},
      {miOpenWEBSite, 125},    {miReportBug, 126},    {miAbout, 127},
      {lblMaintenance, 75},
  };
  for (const auto& [component, number] : items) TranslateComponent(component, number);
  // Clears the general status text, so no line in the previous language remains.
  statusText_->SetText(QString());
}

void TfrmMain::SelectLanguage(int language) {
  ns_qorlib::qor_StringTranslator& translator = ns_qorlib::Translator();
  translator.Select(language);
  // Current() is null when the requested language has no loaded table. In that case English is
  // selected instead, and the missing file's full path is built from the program folder, or
  // "language N" when the number has no file name.
  if (translator.Current() != nullptr) return;
  translator.Select(ns_qorlib::qor_LanguageEnglish);
  const char* file = ns_qorlib::LanguageFileName(language);
  QString missing = file != nullptr
                        ? QString::fromStdString(programDirectory_) + QLatin1String(file)
                        : QStringLiteral("language %1").arg(language);
  PXBStatusText* note = PXBStatusText::In(statusBar(), QStringLiteral("lblLanguageMissing"));
  // Without even the English file there is no text to say it in.
  QString prefix = translator.Current() != nullptr ? pxb::ui::Text(445)
                                                   : QStringLiteral("Language file missing: ");
  note->SetText(prefix + missing);
}

void TfrmMain::ApplyLanguage(int language) {
  SelectLanguage(language);
  Translate();
  // The check mark follows the number the translator actually selected, which is English after a
  // fallback, not the number that was asked for.
  for (QAction* item : languageItems_->actions()) {
    if (item->data().toInt() == ns_qorlib::Translator().CurrentNumber()) item->setChecked(true);
  }
  update();
  // This writes to the load-options file under GUI. SaveSettings writes the language again to the
  // settings file's Layout section at exit.
  pxb::IniFile(directories_.LoadOptionsFile())
      .WriteInteger("GUI", "Language", ns_qorlib::Translator().CurrentNumber());
}

void TfrmMain::UpdateCommandStates() {
  sourceList_->UpdateCommandStates();  // also updates the format list's commands
}

void TfrmMain::SetRunOptions(const PXBRunOptions& options) {
  runOptions_ = options;
  miShowQFormatSel->setChecked(options.showPredefinedFormats);
  miShutDown->setChecked(options.turnOff);
  miHibernate->setChecked(options.hibernate);
  miQuitWhenReady->setChecked(options.quitWhenReady);
  miCheckForUpdates->setChecked(options.checkForUpdates);
}

// Only the System, Files and Formats menus, the Files and Formats tabs and Help's update item are
// locked. The Conversion menu, with Start, Pause and Stop, stays usable during a run, and so does
// the Options menu.
void TfrmMain::LockUserInterface(bool locked) {
  for (QMenu* menu : {miSystem, miFiles, miFormats}) menu->menuAction()->setEnabled(!locked);
  pgMain->setTabEnabled(pgMain->indexOf(tsFiles), !locked);
  pgMain->setTabEnabled(pgMain->indexOf(tsFormats), !locked);
  miCheckUpdate->setEnabled(!locked);
}

// The preview is placed beside the main window only while it has no position yet, so a position it
// already has is kept. Either way the updater is told to refresh, and the main window is activated
// again.
void TfrmMain::tbPreviewClick(bool pressed) {
  if (pressed) {
    if (!frmPreview_->HasPosition()) {
      frmPreview_->PlaceBeside(frameGeometry(), screen()->availableGeometry());
    }
    frmPreview_->ShowPreview();
  } else {
    frmPreview_->hide();
  }
  previewUpdater_->SelectionChanged();
  activateWindow();
}

void TfrmMain::miLanguageClick(QAction* item) { ApplyLanguage(item->data().toInt()); }

// The current language number is saved before Clear empties the tables, and it is selected again
// once the files are reloaded; if its file no longer loads, SelectLanguage falls back to English.
// The count of strings for each language goes to the run control's status memo, which is shown
// first.
void TfrmMain::miReloadTranslationClick() {
  QPlainTextEdit* memo = runControl_->memoStatus;
  memo->show();
  memo->appendPlainText("Reloading translation files");
  int current = ns_qorlib::Translator().CurrentNumber();
  ns_qorlib::Translator().Clear();
  int results[ns_qorlib::qor_LanguageCount];
  ns_qorlib::LoadLanguageFiles(ns_qorlib::Translator(), programDirectory_.c_str(), results);
  const char* names[ns_qorlib::qor_LanguageCount] = {"ENGLISH", "ROMANIAN", "DEUTSCH", "ARABIC"};
  for (int language = 0; language < ns_qorlib::qor_LanguageCount; ++language) {
    memo->appendPlainText(
        QString("Loaded %1 -> %2 strings").arg(names[language]).arg(results[language]));
  }
  SelectLanguage(current);
  Translate();
}

// Each Options handler copies its item's check mark into runOptions_, which EndOfRun and
// SaveSettings read.
void TfrmMain::miQuitWhenReadyClick() { runOptions_.quitWhenReady = miQuitWhenReady->isChecked(); }

// Hibernate and Shut Down exclude each other. Checking Hibernate while Shut Down is checked gives
// Shut Down = true && !true = false, so only Hibernate stays on. Unchecking Hibernate leaves Shut
// Down as it was.
void TfrmMain::miHibernateClick() {
  miShutDown->setChecked(miShutDown->isChecked() && !miHibernate->isChecked());
  runOptions_.hibernate = miHibernate->isChecked();
  runOptions_.turnOff = miShutDown->isChecked();
}

// The mirror of miHibernateClick: checking Shut Down clears Hibernate.
void TfrmMain::miShutDownClick() {
  miHibernate->setChecked(miHibernate->isChecked() && !miShutDown->isChecked());
  runOptions_.hibernate = miHibernate->isChecked();
  runOptions_.turnOff = miShutDown->isChecked();
}

void TfrmMain::miCheckForUpdatesClick() {
  runOptions_.checkForUpdates = miCheckForUpdates->isChecked();
}

// Runs the external JPEG load-options editor from the plugins folder, pointed at the JPEG section
// of the load-options file. miLoadRawClick does the same for raw images.
void TfrmMain::miLoadJpegClick() {
  pxb::editors::RunOptionEditor(QString::fromStdString(directories_.Plugins()), "jpgopts",
                                pxb::options::JpegLoadOptions::kSection,
                                QString::fromStdString(directories_.LoadOptionsFile()));
}

void TfrmMain::miLoadRawClick() {
  pxb::editors::RunOptionEditor(QString::fromStdString(directories_.Plugins()), "rawopts",
                                pxb::options::RawLoadOptions::kSection,
                                QString::fromStdString(directories_.LoadOptionsFile()));
}

// Program() is joined without a separator, so its value must end with one.
void TfrmMain::miContentsClick() {
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QString::fromStdString(directories_.Program() + "help/index.html")));
}

// The address comes from settings_ as read during the start sequence, so later edits to the
// settings file take effect only after a restart.
void TfrmMain::miOpenWEBSiteClick() {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(ProductPageAddress(settings_))));
}

void TfrmMain::miReportBugClick() {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(ProblemReportAddress(settings_))));
}

// The dialog is translated again before each showing, because the language may have changed since
// it was built.
void TfrmMain::miAboutClick() {
  frmAbout_->Translate();
  frmAbout_->exec();
}

// Any drag that carries URLs is accepted here; dropEvent then keeps only the local files.
void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Non-local URLs are left out silently; if none are local, AddDropped receives an empty list. The
// Files page is brought forward so the added entries can be seen.
void TfrmMain::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  event->acceptProposedAction();
  sourceList_->AddDropped(paths);
  pgMain->setCurrentWidget(tsFiles);
}
