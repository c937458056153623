/*
 * Maintains the source list: a tree of picture paths with a toolbar, fed by file dialogs, folder
 * scans, list files and drops, and read back by the run as paths or source files. Each row keeps
 * its path bytes in an item data role, and a scanned row also keeps its scan folder there; the
 * texts in the columns are only for display. Adding goes through AddRows, which sets listChanging_
 * so the selection signals raised by the change are ignored; callers then refresh the command
 * states and the status text themselves. Removal rebuilds the list instead of taking rows out one
 * by one.
 */
#include "app/sourcelist.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/Directoryscanprogress.h"
#include "app/Selectdirectory.h"
#include "app/lefttorighttext.h"
#include "app/statustext.h"
#include "conversion/listfiles.h"
#include "core/qor_stringlist.h"
#include "platform/filesystem.h"
#include "translation/ui/uitranslator.h"

namespace {

// Column order of lvFiles; the directory column is the stretched last section.
enum Column { kName = 0, kExtension = 1, kDirectory = 2 };

// The path of a row as the bytes it was added with; the texts shown may have lost some.
constexpr int kPathRole = Qt::UserRole;
// The scanned folder a row came from, so that a run can keep the folder structure below it.
constexpr int kScanRootRole = Qt::UserRole + 1;

// Copies the kPathRole bytes with their explicit size, so the path is not cut at a zero byte.
std::string PathOf(const QTreeWidgetItem* row) {
  QByteArray bytes = row->data(kName, kPathRole).toByteArray();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Paths from Qt (dialogs, drops) in the file system's encoding.
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// List files hold paths; a file far larger than any list is not read.
constexpr std::streamoff kMaxListFileBytes = 64 << 20;

// Callback for ns_qorlib::FindFiles. userData must be the std::vector<std::string> that ScanFolder
// passes; each found path is appended, and the callback always returns 0.
int CollectPath(const char* path, void* userData) {
  static_cast<std::vector<std::string>*>(userData)->push_back(path);
  return 0;
}

QToolButton* NewToolButton(QToolBar* bar, const char* name, QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setIcon(bar->style()->standardIcon(icon));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  bar->addWidget(button);
  return button;
}

// The text after the last "." of the file name, ASCII letters lowered; "" without one.
std::string LowerExtension(const std::string& path) {
  // Only a dot after the last slash counts: "/a.b/c" gives "" because its dot lies before the
  // slash, while "/a/B.JPG" gives "jpg".
  size_t slash = path.find_last_of('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace

// Builds the toolbar, the tree and the two list-file dialogs under page. The tree's key presses
// pass through eventFilter for the Delete key.
PXBSourceList::PXBSourceList(QWidget* page, PXBStatusText* statusText,
                             std::string settingsDirectory, std::string settingsFile)
    : QObject(page),
      statusText_(statusText),
      settingsDirectory_(std::move(settingsDirectory)),
      settingsFile_(std::move(settingsFile)) {
  ToolBar1 = new QToolBar(page);
  ToolBar1->setObjectName("ToolBar1");
  tbFiles = NewToolButton(ToolBar1, "tbFiles", QStyle::SP_FileIcon);
  tbDirectories = NewToolButton(ToolBar1, "tbDirectories", QStyle::SP_DirIcon);
  tbDelete = NewToolButton(ToolBar1, "tbDelete", QStyle::SP_TrashIcon);
  tbClearAll = NewToolButton(ToolBar1, "tbClearAll", QStyle::SP_DialogResetButton);
  ToolBar1->addSeparator();
  tbSaveList = NewToolButton(ToolBar1, "tbSaveList", QStyle::SP_DialogSaveButton);
  tbLoadList = NewToolButton(ToolBar1, "tbLoadList", QStyle::SP_DialogOpenButton);
  tbLastList = NewToolButton(ToolBar1, "tbLastList", QStyle::SP_BrowserReload);
  ToolBar1->addSeparator();
  tbPreview = NewToolButton(ToolBar1, "tbPreview", QStyle::SP_FileDialogContentsView);
  tbPreview->setCheckable(true);

  lvFiles = new QTreeWidget(page);
  lvFiles->setObjectName("lvFiles");
  lvFiles->setColumnCount(3);
  lvFiles->setRootIsDecorated(false);
  lvFiles->setUniformRowHeights(true);
  lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvFiles->setColumnWidth(kName, 150);
  lvFiles->setColumnWidth(kExtension, 60);
  lvFiles->headerItem()->setTextAlignment(kExtension, Qt::AlignCenter);
  lvFiles->header()->setStretchLastSection(true);
  lvFiles->setItemDelegateForColumn(kDirectory, new PXBLeftToRightText(lvFiles));
  lvFiles->installEventFilter(this);
  fileIcon_ = lvFiles->style()->standardIcon(QStyle::SP_FileIcon);

  opdlgList = new QFileDialog(page);
  opdlgList->setObjectName("opdlgList");
  opdlgList->setFileMode(QFileDialog::ExistingFiles);
  opdlgList->setAcceptMode(QFileDialog::AcceptOpen);
  opdlgList->setNameFilters({"Pixbrook File List (*.pbl)", "All Files (*)"});
  svdlgList = new QFileDialog(page);
  svdlgList->setObjectName("svdlgList");
  svdlgList->setFileMode(QFileDialog::AnyFile);
  svdlgList->setAcceptMode(QFileDialog::AcceptSave);
  svdlgList->setNameFilters({"Pixbrook File Lists (*.pbl)", "All Files (*)"});

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ToolBar1);
  layout->addWidget(lvFiles);

  connect(tbFiles, &QToolButton::clicked, this, &PXBSourceList::tbFilesClick);
  connect(tbDirectories, &QToolButton::clicked, this, &PXBSourceList::tbDirectoriesClick);
  connect(tbDelete, &QToolButton::clicked, this, &PXBSourceList::tbDeleteClick);
  connect(tbClearAll, &QToolButton::clicked, this, &PXBSourceList::tbClearAllClick);
  connect(tbSaveList, &QToolButton::clicked, this, &PXBSourceList::tbSaveListClick);
  connect(tbLoadList, &QToolButton::clicked, this, &PXBSourceList::tbLoadListClick);
  connect(tbLastList, &QToolButton::clicked, this, &PXBSourceList::tbLastListClick);
  // Selection changes and current-item changes call the same handler, so one click may run it
  // twice; AddRows and RemoveRows silence it through listChanging_.
  connect(lvFiles, &QTreeWidget::itemSelectionChanged, this,
          &PXBSourceList::lvFilesSelectionChanged);
  connect(lvFiles, &QTreeWidget::currentItemChanged, this, &PXBSourceList::lvFilesSelectionChanged);
}

// Until this is called the pointers stay null; UpdateCommandStates checks for that before using
// them.
void PXBSourceList::SetMenuItems(QAction* fileAdd, QAction* directoryAdd, QAction* removeFile,
                                 QAction* clearList) {
  miFileAdd = fileAdd;
  miDirectoryAdd = directoryAdd;
  miRemoveFile = removeFile;
  miClearList = clearList;
  connect(miFileAdd, &QAction::triggered, this, &PXBSourceList::tbFilesClick);
  connect(miDirectoryAdd, &QAction::triggered, this, &PXBSourceList::tbDirectoriesClick);
  connect(miRemoveFile, &QAction::triggered, this, &PXBSourceList::tbDeleteClick);
  connect(miClearList, &QAction::triggered, this, &PXBSourceList::tbClearAllClick);
}

void PXBSourceList::Translate() {
  using pxb::ui::TranslateComponent;
  TranslateComponent(opdlgList, 34);
  TranslateComponent(svdlgList, 35);
  pxb::ui::TranslateColumn(lvFiles, kName, 41);
  pxb::ui::TranslateColumn(lvFiles, kExtension, 42);
  pxb::ui::TranslateColumn(lvFiles, kDirectory, 43);
  TranslateComponent(ToolBar1, -1);
  TranslateComponent(tbFiles, 44, 45);
  TranslateComponent(tbDirectories, 46, 47);
  TranslateComponent(tbDelete, 48, 49);
  TranslateComponent(tbClearAll, 50, 51);
  TranslateComponent(tbSaveList, 52, 53);
  TranslateComponent(tbLoadList, 54, 55);
  TranslateComponent(tbLastList, 56, 57);
  TranslateComponent(tbPreview, 58, 59);
}

// Builds one row without adding it; lastDirectory carries the folder text from row to row within
// one AddRows call.
QTreeWidgetItem* PXBSourceList::NewRow(const std::string& path, const std::string& scanRoot,
                                       QString* lastDirectory) const {
  PXBSourceFile file = PXBSourceFile::FromPath(path);
  auto* row = new QTreeWidgetItem;
  row->setText(kName, QString::fromUtf8(file.name.CStr()));
  row->setData(kName, kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
  if (!scanRoot.empty()) {
    row->setData(kName, kScanRootRole,
                 QByteArray(scanRoot.data(), static_cast<qsizetype>(scanRoot.size())));
  }
  row->setIcon(kName, fileIcon_);
  row->setText(kExtension, QString::fromUtf8(file.extension.CStr()));
  row->setTextAlignment(kExtension, Qt::AlignCenter);
  // Rows of one folder come together; they share one copy of its name.
  QString directory = QString::fromUtf8(file.directory.CStr());
  // Assigning only on change lets consecutive rows of one folder share one implicitly shared
  // QString instead of each holding its own copy.
  if (directory != *lastDirectory) *lastDirectory = directory;
  row->setText(kDirectory, *lastDirectory);
  return row;
}

// Appends one row for each path, in one batch with painting off. Duplicates are not checked, so a
// path added twice appears twice. Empty input returns before the flag is touched.
void PXBSourceList::AddRows(const std::vector<std::string>& paths, const std::string& scanRoot) {
  if (paths.empty()) return;
  // Keeps lvFilesSelectionChanged from reacting to signals raised during the insertion.
  listChanging_ = true;
  lvFiles->setUpdatesEnabled(false);
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(paths.size()));
  QString lastDirectory;
  for (const std::string& path : paths) rows.append(NewRow(path, scanRoot, &lastDirectory));
  lvFiles->addTopLevelItems(rows);
  lvFiles->setUpdatesEnabled(true);
  listChanging_ = false;
}

void PXBSourceList::AddFile(const QString& path) { AddRows({ToPath(path)}); }

void PXBSourceList::AddFile(const std::string& path) { AddRows({path}); }

// Replaces the whole list only when ReadSourceListFile succeeds; on failure the current rows stay.
bool PXBSourceList::ReplaceFromListFile(const std::string& path) {
  std::vector<std::string> files;
  if (!ReadSourceListFile(path, &files)) return false;
  // clear() raises selection signals, and the flag keeps them from being handled.
  listChanging_ = true;
  lvFiles->clear();
  AddRows(files);
  UpdateCommandStates();
  return true;
}

// Reads a plain list file with one path per line and keeps only lines that name an existing
// regular file. A missing, oversized or unreadable file gives an empty list.
std::vector<std::string> PXBSourceList::ListedFiles(const std::string& path) {
  std::vector<std::string> files;
  if (!pxb::IsRegularFile(path)) return files;
  std::ifstream file(path, std::ios::binary);
  file.seekg(0, std::ios::end);
  std::streamoff size = file.tellg();
  // tellg returns -1 when the stream has failed; the size cap bounds the read of the whole file
  // into memory.
  if (!file || size < 0 || size > kMaxListFileBytes) return files;
  file.seekg(0);
  std::string content(static_cast<size_t>(size), '\0');
  if (!file.read(content.data(), size)) return files;
  size_t start = 0;
  while (start < content.size()) {
    // Lines end at CR, LF or CR LF. For "a\r\nb" the first line ends at index 1, the CR LF check
    // below moves start to 3, and "b" runs to the end of the content.
    size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (pxb::IsRegularFile(line)) files.push_back(std::move(line));
    // CR LF is one line end.
    start = end + (content.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return files;
}

void PXBSourceList::AppendFromListFile(const std::string& path) { AddRows(ListedFiles(path)); }

// Appends ".pbl" unless the text after the last dot is exactly "pbl": "list" becomes "list.pbl",
// and "list.PBL" becomes "list.PBL.pbl".
bool PXBSourceList::SaveList(std::string path) const {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.compare(dot + 1, std::string::npos, "pbl") != 0) {
    path += ".pbl";
  }
  return WriteSourceListFile(path, Paths());
}

void PXBSourceList::ScanFolder(const QString& folder, const QString& filter, bool recursive) {
  ScanFolder(ToPath(folder), filter.toStdString(), recursive);
}

// Shows a progress window centred on the list's window and lets it paint. Then it scans on this
// thread, blocking, and adds the whole result in one AddRows call with folder as the scan root of
// every row.
void PXBSourceList::ScanFolder(const std::string& folder, const std::string& filter,
                               bool recursive) {
  statusText_->SetText(pxb::ui::Text(33));
  auto* progress = new TfrmDirScan(lvFiles->window());
  progress->adjustSize();
  QRect owner = lvFiles->window()->frameGeometry();
  progress->move(owner.left() + (owner.width() - progress->width()) / 2,
                 owner.top() + (owner.height() - progress->height()) / 2);
  progress->show();
  // Processes pending events once so the progress window shows before the scan; user input stays
  // queued until later.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

  std::vector<std::string> files;
  ns_qorlib::FindFiles(folder.c_str(), filter.c_str(), &CollectPath, recursive, &files);
  AddRows(files, folder);

  progress->close();
  delete progress;
  ShowStatusText();
  UpdateCommandStates();
}

void PXBSourceList::AddDropped(const QStringList& paths) {
  std::vector<std::string> bytes;
  bytes.reserve(static_cast<size_t>(paths.size()));
  for (const QString& path : paths) bytes.push_back(ToPath(path));
  AddDropped(bytes);
}

void PXBSourceList::AddDropped(const std::vector<std::string>& paths) {
  // Pictures in a row are added together, with one redraw; folders and list files in between
  // keep their place.
  std::vector<std::string> pictures;
  for (const std::string& path : paths) {
    if (pxb::IsDirectory(path)) {
      AddRows(pictures);
      pictures.clear();
      ScanFolder(path, readableExtensions_, true);
      continue;
    }
    std::string extension = LowerExtension(path);
    // A whole pattern must match: ".jp" is no readable extension just because "*.jpg;" is.
    if (!extension.empty() &&
        readableExtensions_.find("." + extension + ";") != std::string::npos) {
      pictures.push_back(path);
    } else if (extension == "txt") {
      std::vector<std::string> listed = ListedFiles(path);
      pictures.insert(pictures.end(), std::make_move_iterator(listed.begin()),
                      std::make_move_iterator(listed.end()));
    }
  }
  AddRows(pictures);
  UpdateCommandStates();
  ShowStatusText();
}

int PXBSourceList::Count() const { return lvFiles->topLevelItemCount(); }

// The stored bytes of each row, top to bottom; SaveList writes them in this order.
std::vector<std::string> PXBSourceList::Paths() const {
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) paths.push_back(PathOf(lvFiles->topLevelItem(i)));
  return paths;
}

// Rows that did not come from a scan have no kScanRootRole data and get an empty root.
std::vector<PXBSourceFile> PXBSourceList::Files() const {
  std::vector<PXBSourceFile> files;
  files.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) {
    const QTreeWidgetItem* row = lvFiles->topLevelItem(i);
    QByteArray root = row->data(kName, kScanRootRole).toByteArray();
    files.push_back(PXBSourceFile::FromPath(PathOf(row), std::string(root.data(), root.size())));
  }
  return files;
}

// The current row, which need not be selected; an empty string when there is none.
std::string PXBSourceList::FocusedPath() const {
  QTreeWidgetItem* row = lvFiles->currentItem();
  return row == nullptr ? std::string() : PathOf(row);
}

// Save and clear need rows, and delete needs a current row; the menu actions follow once
// SetMenuItems has set them.
void PXBSourceList::UpdateCommandStates() {
  bool filled = Count() > 0;
  bool focused = lvFiles->currentItem() != nullptr;
  tbSaveList->setEnabled(filled);
  tbClearAll->setEnabled(filled);
  tbDelete->setEnabled(focused);
  if (miClearList != nullptr) miClearList->setEnabled(filled);
  if (miRemoveFile != nullptr) miRemoveFile->setEnabled(focused);
  emit CommandStatesChanged();
}

void PXBSourceList::ShowStatusText() {
  int selected = SelectedRowCount();
  statusText_->SetText(QString::number(Count()) + pxb::ui::Text(31) + QString::number(selected) +
                       pxb::ui::Text(32));
}

int PXBSourceList::SelectedRowCount() const {
  // Counted from the selected ranges: listing the selected items costs every selected row on
  // each change of the selection.
  std::vector<std::pair<int, int>> ranges;
  for (const QItemSelectionRange& range : lvFiles->selectionModel()->selection()) {
    // Only ranges of top-level rows are kept.
    if (!range.parent().isValid()) ranges.emplace_back(range.top(), range.bottom());
  }
  std::sort(ranges.begin(), ranges.end());
  int count = 0;
  int end = -1;  // rows up to here are counted
  // With the ranges (2,5) and (4,8), the first counts 4 rows and sets end to 5, and the second
  // starts at 6 and counts 3, for 7 in all. A range inside an earlier one is skipped.
  for (const auto& [top, bottom] : ranges) {
    if (bottom <= end) continue;
    count += bottom - std::max(top, end + 1) + 1;
    end = bottom;
  }
  return count;
}

// Asks first, with No as the default; only Yes changes anything.
void PXBSourceList::RemoveRows(bool all) {
  int question = all ? 25 : 26;
  QMessageBox::StandardButton answer =
      QMessageBox::question(lvFiles->window(), pxb::ui::Text(24), pxb::ui::Text(question),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer != QMessageBox::Yes) return;
  listChanging_ = true;
  lvFiles->setUpdatesEnabled(false);
  if (all) {
    lvFiles->clear();
  } else {
    // Taking rows out one by one costs the whole list each time; the list is rebuilt instead.
    std::vector<bool> selected(static_cast<size_t>(Count()), false);
    // Marks each selected top-level index; overlapping ranges just mark the same index again.
    for (const QItemSelectionRange& range : lvFiles->selectionModel()->selection()) {
      if (range.parent().isValid()) continue;
      for (int i = range.top(); i <= range.bottom(); ++i) selected[static_cast<size_t>(i)] = true;
    }
    // takeChildren empties the tree and keeps the row order, so index i matches the marks in
    // selected.
    QList<QTreeWidgetItem*> rows = lvFiles->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> kept;
    kept.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
      if (selected[static_cast<size_t>(i)]) {
        delete rows[i];
      } else {
        kept.append(rows[i]);
      }
    }
    lvFiles->addTopLevelItems(kept);
  }
  // Afterwards no row is current, so the FocusChanged at the end reports that no row has the
  // focus.
  lvFiles->setCurrentItem(nullptr);
  lvFiles->setUpdatesEnabled(true);
  listChanging_ = false;
  UpdateCommandStates();
  ShowStatusText();
  emit FocusChanged();
}

void PXBSourceList::tbFilesClick() {
  // Builds the supported-files filter from the readable extensions split at ';'; with none it
  // falls back to a fixed list of common types.
  QStringList patterns;
  for (const QString& piece : QString::fromStdString(readableExtensions_).split(';')) {
    if (!piece.trimmed().isEmpty()) patterns << piece.trimmed();
  }
  if (patterns.isEmpty())
    patterns = QStringList{"*.jpg", "*.jpeg", "*.bmp", "*.png", "*.gif", "*.tiff", "*.tif"};
  QFileDialog pictures(lvFiles->window());
  pictures.setObjectName("opdlgPictures");
  pictures.setFileMode(QFileDialog::ExistingFiles);
  pictures.setNameFilters({"Supported Files (" + patterns.join(' ') + ")", "JPEG (*.jpg *.jpeg)",
                           "Bitmap (*.bmp)", "PNG (*.png)", "GIF (*.gif)", "TIFF (*.tiff *.tif)",
                           "All Files (*)"});
  if (pictures.exec() != QDialog::Accepted) return;
  std::vector<std::string> paths;
  for (const QString& path : pictures.selectedFiles()) paths.push_back(ToPath(path));
  AddRows(paths);
  UpdateCommandStates();
  ShowStatusText();
}

void PXBSourceList::tbDirectoriesClick() {
  TfrmSelectDir dialog(lvFiles->window(), settingsFile_,
                       QString::fromStdString(readableExtensions_));
  if (dialog.exec() != QDialog::Accepted) return;
  ScanFolder(dialog.Folder(), dialog.Filter(), dialog.Recursive());
}

void PXBSourceList::tbDeleteClick() { RemoveRows(false); }

void PXBSourceList::tbClearAllClick() { RemoveRows(true); }

void PXBSourceList::tbSaveListClick() {
  // Clears the previous name so each save starts with an empty name; SaveList adds ".pbl" when it
  // is missing.
  svdlgList->selectFile(QString());
  if (svdlgList->exec() != QDialog::Accepted || svdlgList->selectedFiles().isEmpty()) return;
  SaveList(ToPath(svdlgList->selectedFiles().first()));
}

void PXBSourceList::tbLoadListClick() {
  opdlgList->selectFile(QString());
  if (opdlgList->exec() != QDialog::Accepted) return;
  // Appends each selected list in turn; unlike ReplaceFromListFile, nothing is cleared.
  for (const QString& path : opdlgList->selectedFiles()) AppendFromListFile(ToPath(path));
  UpdateCommandStates();
  ShowStatusText();
  emit FocusChanged();
}

void PXBSourceList::tbLastListClick() {
  // The file name is appended directly, so settingsDirectory_ must end with a separator.
  AppendFromListFile(settingsDirectory_ + "Last List.pbl");
  UpdateCommandStates();
  ShowStatusText();
  emit FocusChanged();
}

void PXBSourceList::lvFilesSelectionChanged() {
  // Ignores the signals raised while AddRows or RemoveRows change the list.
  if (listChanging_) return;
  ShowStatusText();
  emit FocusChanged();
  UpdateCommandStates();
}

// Delete on the tree removes the selected rows after the same question as the toolbar button;
// returning true keeps the key from the tree.
bool PXBSourceList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvFiles && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    RemoveRows(false);
    return true;
  }
  return QObject::eventFilter(watched, event);
}
