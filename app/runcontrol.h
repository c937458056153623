// The conversion page: starts a run over the source list and the checked formats, shows its
// progress from a 50 ms timer, pauses and cancels it, and hands the saved files on to upload.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conversion/conversionrun.h"
#include "upload/UploadSettings.h"

class PXBFormatList;
class PXBLiveView;
class PXBPluginRegistry;
class PXBSourceList;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class PXBStatusText;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

class PXBRunControl : public QObject {
  Q_OBJECT

 public:
  PXBRunControl(QWidget* page, QTabWidget* pages, PXBStatusText* statusText,
                PXBSourceList* sourceList, PXBFormatList* formatList, std::string loadOptionsPath);
  ~PXBRunControl() override;

  void SetRegistry(const PXBPluginRegistry* registry) { registry_ = registry; }
  // Where the upload windows connect, and the folder of the Facebook login browser.
  void SetUploadSettings(UploadSettings settings, QString browserStorage);
  void SetMenuItems(QAction* start, QAction* pause, QAction* stop);
  void Translate();

  // The commands of the buttons and of the Conversion menu.
  void Start();
  void PauseOrResume();
  void Cancel();
  // The window is closing: cancels a run and waits for its workers, which use the plugin
  // registry that goes with the window.
  void EndRunNow();

  bool Running() const { return run_ != nullptr; }
  bool Paused() const { return pauseTag_ == 1; }
  // Adds "hh:nn:ss <text>" to the status memo.
  void AddStatusLine(const QString& text);

  QFrame* Panel1;
  QToolButton* sbStartConversion;
  QToolButton* sbPauseConversion;
  QToolButton* sbCancelConversion;
  QCheckBox* ckAllProcessors;
  QProgressBar* aniConversion;  // the busy animation
  QFrame* Panel2;
  QLabel* lblConversionTotal;
  QLabel* lblConversionSuccess;
  QLabel* lblConversionFailed;
  QLabel* lblConversionProgress;
  QLabel* lblGlobalTotal;
  QLabel* lblGlobalSuccess;
  QLabel* lblGlobalFailed;
  QProgressBar* pbGlobal;
  QFrame* pnOnGoingDetails;
  QPlainTextEdit* memoStatus;
  QToolButton* sbOpenFolder;
  PXBLiveView* liveView;  // shows the loaded pictures while a run goes on
  QTimer* tmConversion;

 signals:
  // The pages and menus that must not change during a run are to be locked (true) or unlocked.
  void UserInterfaceLocked(bool locked);
  // A run has ended and the page is unlocked: time for the end-of-run action.
  void RunEnded();

 private:
  void LockUserInterface(bool locked);
  void StartLiveView();
  void StopLiveView();
  void tmConversionTimer();
  void sbOpenFolderClick();
  // Until the upload windows exist, the requests are only listed.
  void HandOverUploads(const std::vector<PXBUploadRequest>& uploads);

  QTabWidget* pages_;
  PXBStatusText* statusText_;
  PXBSourceList* sourceList_;
  PXBFormatList* formatList_;
  std::string loadOptionsPath_;
  UploadSettings uploadSettings_;
  QString browserStorage_;
  const PXBPluginRegistry* registry_ = nullptr;
  std::unique_ptr<PXBConversionRun> run_;
  int pauseTag_ = 0;
  bool timerBusy_ = false;
  QAction* miStart = nullptr;
  QAction* miPause = nullptr;
  QAction* miStop = nullptr;
};

// "hh:nn:ss " of the current local time.
QString StatusTimeStamp();
