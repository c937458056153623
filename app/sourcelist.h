// The source list of the main window's first page: the images a run converts, with every way of
// filling it (file dialog, folder scan, drops, list files) and emptying it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "conversion/conversionrun.h"

class QAction;
class QFileDialog;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class PXBSourceList : public QObject {
  Q_OBJECT

 public:
  // Builds the page's tool bar and list inside `page`. `settingsDirectory` holds
  // "Last List.pbl"; `settingsFile` the folder history of "Add folder".
  PXBSourceList(QWidget* page, QStatusBar* statusBar, std::string settingsDirectory,
                std::string settingsFile);

  // The menu items that share the tool buttons' commands and enabled states.
  void SetMenuItems(QAction* fileAdd, QAction* directoryAdd, QAction* removeFile,
                    QAction* clearList);
  // The patterns every loader reported ("*.bmp;*.gif;"): default scan filter, test for drops.
  void SetReadableExtensions(const std::string& extensions) { readableExtensions_ = extensions; }
  const std::string& ReadableExtensions() const { return readableExtensions_; }

  void Translate();

  // Appends one row; the file is not checked.
  void AddFile(const QString& path);
  // "files=": when the file exists, the list becomes its existing files (lines trimmed at the
  // end). False, with the list unchanged, when it does not.
  bool ReplaceFromListFile(const std::string& path);
  // The list buttons: appends the existing files of every line, lines taken as they are.
  void AppendFromListFile(const std::string& path);
  // Writes the list; a name whose extension is not exactly "pbl" gets ".pbl" appended.
  bool SaveList(std::string path) const;
  // Searches the folder (and its subfolders) for files matching the patterns of `filter` that
  // end with ";", with the progress window shown.
  void ScanFolder(const QString& folder, const QString& filter, bool recursive);
  // Folders are scanned with every readable extension; files are added when a loader reads
  // their extension; other ".txt" files are list files.
  void AddDropped(const QStringList& paths);

  int Count() const;
  // The full paths, in list order.
  std::vector<std::string> Paths() const;
  std::vector<PXBSourceFile> Files() const;
  // The full path of the row with the focus, or "".
  std::string FocusedPath() const;
  bool Changing() const { return listChanging_; }

  void UpdateCommandStates();
  void ShowStatusText();

  QToolBar* ToolBar1;
  QToolButton* tbFiles;
  QToolButton* tbDirectories;
  QToolButton* tbDelete;
  QToolButton* tbClearAll;
  QToolButton* tbSaveList;
  QToolButton* tbLoadList;
  QToolButton* tbLastList;
  QToolButton* tbPreview;
  QTreeWidget* lvFiles;
  QFileDialog* opdlgList;
  QFileDialog* svdlgList;

 signals:
  // After any change of the rows, the selection or the focus.
  void CommandStatesChanged();
  // The focused row changed outside a bulk change (the preview follows it).
  void FocusChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidgetItem* NewRow(const std::string& path) const;
  // Adds all rows with one redraw of the list.
  void AddRows(const std::vector<std::string>& paths);
  void RemoveRows(bool all);

  void tbFilesClick();
  void tbDirectoriesClick();
  void tbDeleteClick();
  void tbClearAllClick();
  void tbSaveListClick();
  void tbLoadListClick();
  void tbLastListClick();
  void lvFilesSelectionChanged();

  QStatusBar* statusBar_;
  std::string settingsDirectory_;
  std::string settingsFile_;
  std::string readableExtensions_;
  bool listChanging_ = false;
  QAction* miFileAdd = nullptr;
  QAction* miDirectoryAdd = nullptr;
  QAction* miRemoveFile = nullptr;
  QAction* miClearList = nullptr;
};
