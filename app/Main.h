// The main window: four pages (source files, output formats, conversion, maintenance) with the
// menus over them. The pages' work is done by PXBSourceList, PXBFormatList and PXBRunControl; this
// class runs the start sequence, the menus, the translation and the shut-down sequence.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "app/commandline.h"
#include "app/mainsettings.h"
#include "platform/appdirectories.h"
#include "platform/inifile.h"
#include "update/Autoupdate.h"

class QTimer;

class PXBFormatList;
class PXBPluginRegistry;
class PXBRunControl;
class PXBSourceList;
class PXBStatusText;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QTabWidget;
class QWidget;
class PXBPreviewUpdater;
class TfrmAbout;
class TfrmLogo;
class TfrmPreview;

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // programDirectory holds the language files and the plugins folder; the writable folders are
  // resolved from it (PIXBROOK_HOME overrides them). arguments exclude the program name.
  TfrmMain(std::string programDirectory, std::vector<std::string> arguments,
           QWidget* parent = nullptr);
  ~TfrmMain() override;

  bool StartSequenceDone() const { return startSequenceDone_; }
  bool Closing() const { return closing_; }
  const pxb::AppDirectories& Directories() const { return directories_; }
  const PXBRunOptions& RunOptions() const { return runOptions_; }
  PXBSourceList* SourceList() const { return sourceList_; }
  PXBFormatList* FormatList() const { return formatList_; }
  PXBRunControl* RunControl() const { return runControl_; }
  const PXBPluginRegistry& Registry() const { return *registry_; }
  TfrmPreview* Preview() const { return frmPreview_; }

  // Selects a language, translates the window and records the choice in loadoptions.ini.
  void ApplyLanguage(int language);
  // Selects the language, or English when its file did not load, and says so once in a
  // permanent part of the status bar, so the window never loses its captions and menus.
  void SelectLanguage(int language);

  QTabWidget* pgMain;
  QWidget* tsFiles;
  QWidget* tsFormats;
  QWidget* tsConvert;
  QWidget* tsMaintenance;
  QLabel* lblMaintenance;

  QMenu* miSystem;
  QMenu* miLanguage;
  QAction* miEnglish;
  QAction* miRomanian;
  QAction* miDeutsch;
  QAction* miArabic;
  QAction* miReloadTranslation;
  QAction* miExit;
  QMenu* miFiles;
  QAction* miFileAdd;
  QAction* miDirectoryAdd;
  QAction* miRemoveFile;
  QAction* miClearList;
  QMenu* miFormats;
  QAction* miFormatAdd;
  QAction* miFormatEdit;
  QAction* miFormatRemove;
  QMenu* miConversion;
  QAction* miStart;
  QAction* miPause;
  QAction* miStop;
  QMenu* miOptions;
  QAction* miQuitWhenReady;
  QAction* miHibernate;
  QAction* miShutDown;
  QAction* miCheckForUpdates;
  QAction* miShowQFormatSel;
  QMenu* miImageLoading;
  QAction* miLoadJpeg;
  QAction* miLoadRaw;
  QMenu* miHelp;
  QAction* miContents;
  QAction* miCheckUpdate;
  QAction* miOpenWEBSite;
  QAction* miReportBug;
  QAction* miAbout;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  static std::string UnreadableReason(const std::string& path);
  void StartAutomaticUpdateCheck();
  void PollAutomaticUpdateCheck();
  void BuildMenus();
  void BuildPages();
  void Translate();
  void UpdateCommandStates();
  void SetRunOptions(const PXBRunOptions& options);
  void ApplyWindowLayout(const pxb::IniDocument& settings);

  // Start and shut-down sequences (Main_startup.cpp).
  void RunStartSequence();
  void ShutDown();
  void SaveSettings();
  void CheckForUpdates();
  void EndOfRun();
  void LockUserInterface(bool locked);
  void tbPreviewClick(bool pressed);

  // Menu commands.
  void miLanguageClick(QAction* item);
  void miReloadTranslationClick();
  void miQuitWhenReadyClick();
  void miHibernateClick();
  void miShutDownClick();
  void miCheckForUpdatesClick();
  void miLoadJpegClick();
  void miLoadRawClick();
  void miContentsClick();
  void miOpenWEBSiteClick();
  void miReportBugClick();
  void miAboutClick();

  std::string programDirectory_;
  std::vector<std::string> arguments_;
  pxb::AppDirectories directories_;
  pxb::IniDocument settings_;  // as read at start: web pages and update server
  // Why the settings file could not be read ("" when it was read or is missing): such a file is
  // never replaced at exit, so none of the user's keys and comments are lost.
  std::string settingsUnreadable_;
  // The automatic update check runs without a window; only a newer version opens one.
  std::unique_ptr<UpdateThread> automaticUpdate_;
  QTimer* automaticUpdateTimer_ = nullptr;
  PXBCommandLine commandLine_;
  PXBRunOptions runOptions_;
  std::unique_ptr<PXBPluginRegistry> registry_;
  PXBSourceList* sourceList_ = nullptr;
  PXBFormatList* formatList_ = nullptr;
  PXBRunControl* runControl_ = nullptr;
  TfrmPreview* frmPreview_ = nullptr;
  PXBPreviewUpdater* previewUpdater_ = nullptr;
  PXBStatusText* statusText_ = nullptr;
  TfrmAbout* frmAbout_ = nullptr;
  QActionGroup* languageItems_ = nullptr;

  bool activatedOnce_ = false;
  bool startSequenceRunning_ = false;
  bool startSequenceDone_ = false;
  bool closeAfterStart_ = false;
  bool closing_ = false;
};
