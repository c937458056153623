// The source list of the main window's first page: the images a run converts, with every way of
// filling it (file dialog, folder scan, drops, list files) and emptying it.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "conversion/conversionrun.h"

class QAction;
class QFileDialog;
class PXBStatusText;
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
  PXBSourceList(QWidget* page, PXBStatusText* statusText, std::string settingsDirectory,
                std::string settingsFile);

  // The menu items that share the tool buttons' commands and enabled states.
  void SetMenuItems(QAction* fileAdd, QAction* directoryAdd, QAction* removeFile,
                    QAction* clearList);
  // The patterns every loader reported ("*.bmp;*.gif;"): default scan filter, test for drops.
  void SetReadableExtensions(const std::string& extensions) { readableExtensions_ = extensions; }
  const std::string& ReadableExtensions() const { return readableExtensions_; }

  void Translate();

  // Appends one row; the file is not checked. A row keeps the bytes of its path as they are: a
  // name that is not valid UTF-8 is shown with replacement characters but loaded, converted and
  // saved in lists under its real name.
  void AddFile(const QString& path);
  void AddFile(const std::string& path);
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
  void ScanFolder(const std::string& folder, const std::string& filter, bool recursive);
  // Folders are scanned with every readable extension; files are added when a loader reads
  // their extension; other ".txt" files are list files. The paths keep their order.
  void AddDropped(const QStringList& paths);
  // The same for paths as the system gives them (command-line arguments), byte for byte.
  void AddDropped(const std::vector<std::string>& paths);

  int Count() const;
  // The full paths, in list order, with the bytes they were added with.
  std::vector<std::string> Paths() const;
  std::vector<PXBSourceFile> Files() const;
  // The full path of the row with the focus, or "" (bytes as in Paths()).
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
  QTreeWidgetItem* NewRow(const std::string& path, const std::string& scanRoot,
                         QString* lastDirectory) const;
  // Adds all rows with one redraw of the list.
  // scanRoot: the folder whose scan found the paths, "" for files added on their own.
  void AddRows(const std::vector<std::string>& paths, const std::string& scanRoot = {});
  // The files named by the lines of a list file, lines taken as they are.
  static std::vector<std::string> ListedFiles(const std::string& path);
  void RemoveRows(bool all);
  int SelectedRowCount() const;

  void tbFilesClick();
  void tbDirectoriesClick();
  void tbDeleteClick();
  void tbClearAllClick();
  void tbSaveListClick();
  void tbLoadListClick();
  void tbLastListClick();
  void lvFilesSelectionChanged();

  PXBStatusText* statusText_;
  std::string settingsDirectory_;
  std::string settingsFile_;
  std::string readableExtensions_;
  // One icon shared by every row: an icon of its own takes tens of kilobytes a row.
  QIcon fileIcon_;
  bool listChanging_ = false;
  QAction* miFileAdd = nullptr;
  QAction* miDirectoryAdd = nullptr;
  QAction* miRemoveFile = nullptr;
  QAction* miClearList = nullptr;
};
