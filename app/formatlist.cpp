/*
 * Manages the format list page: a toolbar, the visible list of formats and a hidden list holding
 * the rows from the last delete, kept for undo. Each row shows a format's name, description,
 * output path, processing summary and upload marks, and it keeps its definition file path and
 * upload flags as item data under kDefinitionRole; its check box says whether the format is
 * active. Rows come from list files through Load, or from the format wizard as new or replaced
 * rows, and they go back to files through Save. Each change that can alter what the commands allow
 * ends in UpdateCommandStates, which also emits CommandStatesChanged. SetMenuItems and
 * SetProcessingEditor connect menu actions and the processing editor after construction.
 */
#include "app/formatlist.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/lefttorighttext.h"
#include "app/statustext.h"
#include "conversion/Conversionthread.h"
#include "conversion/listfiles.h"
#include "platform/filesystem.h"
#include "processing/ui/Imageprocessing.h"
#include "translation/ui/uitranslator.h"
#include "upload/uploadsites.h"

namespace {

// Columns of a format row; the .pbf path has no column and rides on the name cell.
enum Column {
  kName = 0,
  kDescription = 1,
  kOutputPath = 2,
  kProcessing = 3,
  kPicasa = 4,
  kFacebook = 5,
  kFlickr = 6,
  kColumnCount = 7,
};
// A role beyond Qt's own: it holds the definition path on the name cell and the upload flags on
// the upload cells.
constexpr int kDefinitionRole = Qt::UserRole + 1;
// Translator text numbers for the yes and no upload marks.
constexpr int kTextUploads = 217;
constexpr int kTextNoUploads = 218;

// Makes a flat tool button with a standard icon and the text under the icon, and appends it to the
// row in call order; Translate sets its caption later.
QToolButton* NewButton(QWidget* parent, QHBoxLayout* row, const char* name,
                       QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  row->addWidget(button);
  return button;
}

// Uses the view's explicit length, so the text need not end in a null character.
QString Caption(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QTreeWidget* NewFormatView(QWidget* parent, const char* name) {
  auto* view = new QTreeWidget(parent);
  view->setObjectName(name);
  view->setColumnCount(kColumnCount);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The first four captions stay empty until Translate fills them; the upload captions come from
  // the upload site names.
  view->setHeaderLabels({"", "", "", "", Caption(pxb::UploadSiteListName(pxb::UploadSite::kPicasa)),
                         Caption(pxb::UploadSiteListName(pxb::UploadSite::kFacebook)),
                         Caption(pxb::kFlickrListName)});
  // Only the output path column stretches with the view; the others keep fixed or content widths.
  view->header()->setStretchLastSection(false);
  view->setColumnWidth(kName, 80);
  view->setColumnWidth(kDescription, 180);
  view->header()->setSectionResizeMode(kOutputPath, QHeaderView::Stretch);
  view->setColumnWidth(kProcessing, 120);
  // The upload columns take the width of their translated caption or answer ("Nein", "Nu").
  for (int column : {kPicasa, kFacebook, kFlickr}) {
    view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  view->setItemDelegateForColumn(kOutputPath, new PXBLeftToRightText(view));
  return view;
}

QString UploadMark(bool uploads) { return pxb::ui::Text(uploads ? kTextUploads : kTextNoUploads); }

}  // namespace

PXBFormatList::PXBFormatList(QWidget* page, PXBStatusText* statusText, std::string formatsDirectory,
                             std::string pluginDirectory)
    : QObject(page),
      statusText_(statusText),
      formatsDirectory_(std::move(formatsDirectory)),
      pluginDirectory_(std::move(pluginDirectory)) {
  Panel3 = new QFrame(page);
  Panel3->setObjectName("Panel3");
  auto* buttons = new QHBoxLayout(Panel3);
  buttons->setContentsMargins(2, 2, 2, 2);
  sbWizardAdd = NewButton(Panel3, buttons, "sbWizardAdd", QStyle::SP_FileDialogNewFolder);
  sbWizardEdit = NewButton(Panel3, buttons, "sbWizardEdit", QStyle::SP_FileDialogDetailedView);
  sbExpertAdd = NewButton(Panel3, buttons, "sbExpertAdd", QStyle::SP_FileDialogNewFolder);
  sbExpertEdit = NewButton(Panel3, buttons, "sbExpertEdit", QStyle::SP_FileDialogDetailedView);
  sbProcessing = NewButton(Panel3, buttons, "sbProcessing", QStyle::SP_DesktopIcon);
  sbFormatDelete = NewButton(Panel3, buttons, "sbFormatDelete", QStyle::SP_TrashIcon);
  sbFormatUndo = NewButton(Panel3, buttons, "sbFormatUndo", QStyle::SP_ArrowBack);
  sbDeactivateFormats =
      NewButton(Panel3, buttons, "sbDeactivateFormats", QStyle::SP_DialogNoButton);
  sbFormatSave = NewButton(Panel3, buttons, "sbFormatSave", QStyle::SP_DialogSaveButton);
  sbLoadFormat = NewButton(Panel3, buttons, "sbLoadFormat", QStyle::SP_DialogOpenButton);
  buttons->addStretch(1);
  // Expert mode has no editor of its own; the wizard covers every format.
  sbExpertAdd->hide();
  sbExpertEdit->hide();
  // Processing stays off until SetProcessingEditor supplies a registry and a row is current; undo
  // stays off until a delete has moved rows into lvUndo.
  sbProcessing->setEnabled(false);
  sbFormatUndo->setEnabled(false);

  lvFormats = NewFormatView(page, "lvFormats");
  // lvUndo is built like lvFormats, so rows can move between the two unchanged; it is never shown.
  lvUndo = NewFormatView(page, "lvUndo");
  lvUndo->hide();

  opdlgFormats = new QFileDialog(page);
  opdlgFormats->setObjectName("opdlgFormats");
  opdlgFormats->setAcceptMode(QFileDialog::AcceptOpen);
  // A list saved without an extension is given ".pbf", so both are offered.
  opdlgFormats->setNameFilters({"Pixbrook Format List (*.pbl *.pbf)", "All Files (*)"});

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Panel3);
  layout->addWidget(lvFormats);
  layout->addWidget(lvUndo);

  connect(sbWizardAdd, &QToolButton::clicked, this, &PXBFormatList::sbWizardAddClick);
  connect(sbWizardEdit, &QToolButton::clicked, this, &PXBFormatList::sbWizardEditClick);
  connect(sbProcessing, &QToolButton::clicked, this, &PXBFormatList::sbProcessingClick);
  connect(sbFormatDelete, &QToolButton::clicked, this, &PXBFormatList::sbFormatDeleteClick);
  connect(sbFormatUndo, &QToolButton::clicked, this, &PXBFormatList::sbFormatUndoClick);
  connect(sbDeactivateFormats, &QToolButton::clicked, this,
          &PXBFormatList::sbDeactivateFormatsClick);
  connect(sbFormatSave, &QToolButton::clicked, this, &PXBFormatList::sbFormatSaveClick);
  connect(sbLoadFormat, &QToolButton::clicked, this, &PXBFormatList::sbLoadFormatClick);
  // Checking a box, changing the selection and moving the current row all re-evaluate which
  // commands are enabled.
  connect(lvFormats, &QTreeWidget::itemChanged, this, &PXBFormatList::UpdateCommandStates);
  connect(lvFormats, &QTreeWidget::itemSelectionChanged, this, &PXBFormatList::UpdateCommandStates);
  connect(lvFormats, &QTreeWidget::currentItemChanged, this, &PXBFormatList::UpdateCommandStates);
}

// Add, edit and remove run the same slots as the toolbar buttons. showQuickSelection is only read
// and set by RunWizard, and UpdateCommandStates enables edit and remove together with the buttons.
void PXBFormatList::SetMenuItems(QAction* formatAdd, QAction* formatEdit, QAction* formatRemove,
                                 QAction* showQuickSelection) {
  miFormatAdd = formatAdd;
  miFormatEdit = formatEdit;
  miFormatRemove = formatRemove;
  miShowQFormatSel = showQuickSelection;
  connect(miFormatAdd, &QAction::triggered, this, &PXBFormatList::sbWizardAddClick);
  connect(miFormatEdit, &QAction::triggered, this, &PXBFormatList::sbWizardEditClick);
  connect(miFormatRemove, &QAction::triggered, this, &PXBFormatList::sbFormatDeleteClick);
}

void PXBFormatList::Translate() {
  using pxb::ui::TranslateComponent;
  for (int column = kName; column <= kProcessing; ++column) {
    // Header captions for name through processing come from translator texts 66 to 69, one per
    // column: column 0 uses 66, column 3 uses 69.
    pxb::ui::TranslateColumn(lvFormats, column, 66 + column);
    pxb::ui::TranslateColumn(lvUndo, column, 66 + column);
  }
  // The narrow upload columns cut their captions short; the whole caption is a tip away.
  QTreeWidgetItem* header = lvFormats->headerItem();
  // The tips are set after the translation, so they carry the new captions.
  for (int column = 0; column < header->columnCount(); ++column) {
    header->setToolTip(column, header->text(column));
  }
  TranslateComponent(sbWizardAdd, 81, 82);
  TranslateComponent(sbWizardEdit, 83, 84);
  TranslateComponent(sbExpertAdd, 85, 86);
  TranslateComponent(sbExpertEdit, 87, 88);
  TranslateComponent(sbFormatDelete, 89, 90);
  TranslateComponent(sbFormatUndo, 91, 92);
  TranslateComponent(sbDeactivateFormats, 93, 94);
  TranslateComponent(sbFormatSave, 95, 96);
  TranslateComponent(sbLoadFormat, 97, 98);
  TranslateComponent(sbProcessing, 69);
  TranslateComponent(Panel3, -1);
  // The marks in both lists are rebuilt from the stored flags, so restored undo rows also come
  // back in the current language; the Flickr cell keeps its fixed "n/a".
  for (QTreeWidget* view : {lvFormats, lvUndo}) {
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = view->topLevelItem(i);
      row->setText(kPicasa, UploadMark(row->data(kPicasa, kDefinitionRole).toBool()));
      row->setText(kFacebook, UploadMark(row->data(kFacebook, kDefinitionRole).toBool()));
    }
  }
}

// Returns an item that no view owns yet; the view it is added to takes ownership. Items are
// checkable and selectable but not editable in place, and the processing cell starts empty until
// the processing editor runs for that row.
QTreeWidgetItem* PXBFormatList::NewRow(const PXBFormatRow& row, bool active) const {
  auto* item = new QTreeWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setIcon(kName, lvFormats->style()->standardIcon(QStyle::SP_FileDialogInfoView));
  item->setText(kName, row.name);
  item->setText(kDescription, row.shortDescription);
  item->setText(kOutputPath, row.outputPath);
  item->setText(kProcessing, QString());
  item->setText(kPicasa, UploadMark(row.uploadToPicasa));
  item->setText(kFacebook, UploadMark(row.uploadToFacebook));
  item->setText(kFlickr, "n/a");
  item->setData(kName, kDefinitionRole, row.definitionPath);
  // The marks are kept as flags too, so a row copied to the undo list and back keeps them
  // whatever the language in between.
  item->setData(kPicasa, kDefinitionRole, row.uploadToPicasa);
  item->setData(kFacebook, kDefinitionRole, row.uploadToFacebook);
  item->setCheckState(kName, active ? Qt::Checked : Qt::Unchecked);
  return item;
}

void PXBFormatList::AppendRow(const PXBFormatRow& row, bool active) {
  lvFormats->addTopLevelItem(NewRow(row, active));
}

int PXBFormatList::Count() const { return lvFormats->topLevelItemCount(); }

// Rebuilds a row from the visible texts and the stored data; the index must lie between 0 and
// Count() - 1.
PXBFormatRow PXBFormatList::Row(int index) const {
  QTreeWidgetItem* item = lvFormats->topLevelItem(index);
  PXBFormatRow row;
  row.name = item->text(kName);
  row.shortDescription = item->text(kDescription);
  row.outputPath = item->text(kOutputPath);
  row.uploadToPicasa = item->data(kPicasa, kDefinitionRole).toBool();
  row.uploadToFacebook = item->data(kFacebook, kDefinitionRole).toBool();
  row.definitionPath = item->data(kName, kDefinitionRole).toString();
  return row;
}

bool PXBFormatList::Active(int index) const {
  return lvFormats->topLevelItem(index)->checkState(kName) == Qt::Checked;
}

// Definition paths of the checked rows, in list order.
std::vector<std::string> PXBFormatList::CheckedDefinitions() const {
  std::vector<std::string> paths;
  for (int i = 0; i < Count(); ++i) {
    if (Active(i)) paths.push_back(Row(i).definitionPath.toStdString());
  }
  return paths;
}

std::vector<std::string> PXBFormatList::AllDefinitions() const {
  std::vector<std::string> paths;
  for (int i = 0; i < Count(); ++i) paths.push_back(Row(i).definitionPath.toStdString());
  return paths;
}

// Output paths of the checked rows, in list order.
QStringList PXBFormatList::CheckedOutputPaths() const {
  QStringList paths;
  for (int i = 0; i < Count(); ++i) {
    if (Active(i)) paths << Row(i).outputPath;
  }
  return paths;
}

void PXBFormatList::Load(const std::string& path) {
  std::vector<PXBFormatListEntry> entries;
  std::vector<std::string> dropped;
  // When the file cannot be read, the current list is left as it was.
  if (!ReadFormatListFile(path, &entries, &dropped)) return;
  if (!dropped.empty() && statusText_ != nullptr) {
    // Rows whose format file is gone are left out; say which, instead of losing them silently.
    std::string text = dropped.front();
    // Three dropped rows show as the first name followed by " (+2)".
    if (dropped.size() > 1) text += " (+" + std::to_string(dropped.size() - 1) + ")";
    statusText_->SetText(QString::fromStdString(PrintableText(text)));
  }
  // Drawing is paused and the rows are added in one batch, so a long list is not redrawn row by
  // row; clear deletes the old items, while lvUndo keeps its rows.
  lvFormats->setUpdatesEnabled(false);
  lvFormats->clear();
  QList<QTreeWidgetItem*> rows;
  for (const PXBFormatListEntry& entry : entries) {
    PXBFormatRow row{QString::fromStdString(entry.name),
                     QString::fromStdString(entry.shortDescription),
                     QString::fromStdString(entry.outputPath),
                     entry.uploadToPicasa,
                     entry.uploadToFacebook,
                     QString::fromStdString(entry.definitionPath)};
    rows.append(NewRow(row, entry.active));
  }
  lvFormats->addTopLevelItems(rows);
  lvFormats->setUpdatesEnabled(true);
  UpdateCommandStates();
}

void PXBFormatList::Save(const std::string& path) const {
  // An empty path writes nothing. Otherwise each row becomes an entry with its texts, definition
  // path and active state, in list order.
  if (path.empty()) return;
  std::vector<PXBFormatListEntry> entries;
  for (int i = 0; i < Count(); ++i) {
    PXBFormatRow row = Row(i);
    PXBFormatListEntry entry;
    entry.name = row.name.toStdString();
    entry.shortDescription = row.shortDescription.toStdString();
    entry.outputPath = row.outputPath.toStdString();
    entry.definitionPath = row.definitionPath.toStdString();
    entry.active = Active(i);
    entries.push_back(std::move(entry));
  }
  WriteFormatListFile(path, entries);
}

void PXBFormatList::UpdateCommandStates() {
  // Edit, processing and delete need a current row; processing also needs a registry. Deactivate
  // needs at least one checked row, and the scan stops at the first one found. Save needs at least
  // one row.
  bool focused = lvFormats->currentItem() != nullptr;
  bool anyChecked = false;
  for (int i = 0; i < Count() && !anyChecked; ++i) anyChecked = Active(i);
  sbWizardEdit->setEnabled(focused);
  sbProcessing->setEnabled(focused && registry_ != nullptr);
  sbFormatDelete->setEnabled(focused);
  if (miFormatEdit != nullptr) miFormatEdit->setEnabled(focused);
  if (miFormatRemove != nullptr) miFormatRemove->setEnabled(focused);
  sbDeactivateFormats->setEnabled(anyChecked);
  sbFormatSave->setEnabled(Count() > 0);
  emit CommandStatesChanged();
}

// "temporary.<n>.pbf" with the smallest n from the row count on that no row, no removed row
// waiting for undo and no file on disk uses: a new format never takes another format's file.
QString PXBFormatList::UnusedDefinitionPath() const {
  QSet<QString> used;
  for (QTreeWidget* list : {lvFormats, lvUndo}) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      used.insert(list->topLevelItem(i)->data(kName, kDefinitionRole).toString());
    }
  }
  // With 3 rows, where temporary.3.pbf is already taken on disk, the search tries 4 next and
  // returns temporary.4.pbf if nothing uses it. The loop ends at the first free candidate.
  for (int n = Count();; ++n) {
    std::string path = formatsDirectory_ + "temporary." + std::to_string(n) + ".pbf";
    QString candidate = QString::fromStdString(path);
    if (!used.contains(candidate) && !pxb::NameTaken(path)) return candidate;
  }
}

void PXBFormatList::RunWizard(bool edit) {
  QTreeWidgetItem* selected = lvFormats->currentItem();
  // Editing with no current row only shows a status text.
  if (edit && selected == nullptr) {
    statusText_->SetText(pxb::ui::Text(70));
    return;
  }
  PXBFormatRow current;
  QString definitionPath;
  if (edit) {
    current = Row(lvFormats->indexOfTopLevelItem(selected));
    definitionPath = current.definitionPath;
  } else {
    definitionPath = UnusedDefinitionPath();
  }
  // The quick selection is offered only for a new format and only while the menu toggle is on. The
  // wizard can change whether it shows next time, and that answer goes back to the toggle even
  // when the wizard is cancelled.
  bool quick = !edit && miShowQFormatSel != nullptr && miShowQFormatSel->isChecked();
  bool showQuickNextTime = quick;
  PXBFormatRow result;
  bool accepted = PXBFormatWizard::Run(
      lvFormats->window(), QString::fromStdString(pluginDirectory_), definitionPath,
      edit ? &current : nullptr, quick, &showQuickNextTime, &result);
  if (quick) miShowQFormatSel->setChecked(showQuickNextTime);
  if (!accepted) return;
  // The row built from the wizard's result is always active. An edited row replaces the old one at
  // the same index, so the order is kept, and the old item is deleted.
  QTreeWidgetItem* row = NewRow(result, true);
  if (edit) {
    int index = lvFormats->indexOfTopLevelItem(selected);
    delete lvFormats->takeTopLevelItem(index);
    lvFormats->insertTopLevelItem(index, row);
  } else {
    lvFormats->addTopLevelItem(row);
  }
  // The new or edited row becomes the only selected row and the current one.
  lvFormats->clearSelection();
  lvFormats->setCurrentItem(row);
  UpdateCommandStates();
}

void PXBFormatList::sbWizardAddClick() { RunWizard(false); }

void PXBFormatList::sbWizardEditClick() { RunWizard(true); }

// The processing button becomes usable once a registry is given. samplePath is called each time
// the editor opens, so it can supply a different sample each time.
void PXBFormatList::SetProcessingEditor(const PXBPluginRegistry* registry,
                                        std::string loadOptionsPath,
                                        std::function<std::string()> samplePath) {
  registry_ = registry;
  loadOptionsPath_ = std::move(loadOptionsPath);
  samplePath_ = std::move(samplePath);
  UpdateCommandStates();
}

void PXBFormatList::sbProcessingClick() {
  QTreeWidgetItem* row = lvFormats->currentItem();
  if (row == nullptr || registry_ == nullptr) return;
  const std::string definition = row->data(kName, kDefinitionRole).toString().toStdString();
  TfrmProcessing editor(lvFormats->window());
  editor.SetPluginRegistry(registry_);
  // A sample picture is loaded only when a provider was given.
  if (samplePath_) editor.LoadSample(samplePath_(), loadOptionsPath_);
  editor.ReadFormat(definition);
  editor.SetDefinitionPath(definition);
  editor.exec();
  // The processing cell takes the editor's summary once exec returns, however the editor was
  // closed.
  row->setText(kProcessing, QString::fromStdString(editor.SummaryText()));
}

void PXBFormatList::sbFormatDeleteClick() {
  // Undo covers only the last delete: the previous batch is cleared first. Rows are walked from
  // the end so that taking one does not shift the indices still to visit, and they land in lvUndo
  // in reverse order.
  lvUndo->clear();
  for (int i = Count() - 1; i >= 0; --i) {
    QTreeWidgetItem* row = lvFormats->topLevelItem(i);
    if (!row->isSelected()) continue;
    lvUndo->addTopLevelItem(lvFormats->takeTopLevelItem(i));
    sbFormatUndo->setEnabled(true);
  }
  lvFormats->setCurrentItem(nullptr);
  UpdateCommandStates();
}

void PXBFormatList::sbFormatUndoClick() {
  // Walking backwards restores the original order: deleting rows 1 and 3 leaves lvUndo as [3, 1],
  // and undo appends 1 and then 3 to the end of lvFormats rather than at their old places.
  for (int i = lvUndo->topLevelItemCount() - 1; i >= 0; --i) {
    lvFormats->addTopLevelItem(lvUndo->takeTopLevelItem(i));
  }
  sbFormatUndo->setEnabled(false);
  UpdateCommandStates();
}

void PXBFormatList::sbDeactivateFormatsClick() {
  // Each uncheck fires itemChanged, so UpdateCommandStates runs once per row and once more at the
  // end.
  for (int i = 0; i < Count(); ++i) lvFormats->topLevelItem(i)->setCheckState(kName, Qt::Unchecked);
  UpdateCommandStates();
}

void PXBFormatList::sbFormatSaveClick() {
  // The dialog is shared with loading, so its file mode is saved and restored around the save
  // prompt; clearing the selected name drops the last choice.
  QFileDialog::FileMode mode = opdlgFormats->fileMode();
  opdlgFormats->setFileMode(QFileDialog::AnyFile);
  pxb::ui::TranslateComponent(opdlgFormats, 219);
  opdlgFormats->selectFile(QString());
  bool chosen =
      opdlgFormats->exec() == QDialog::Accepted && !opdlgFormats->selectedFiles().isEmpty();
  opdlgFormats->setFileMode(mode);
  if (!chosen) return;
  QString path = opdlgFormats->selectedFiles().first();
  // ".pbf" is added only when the file name has no dot at all: "trip" becomes "trip.pbf", while
  // "trip.v2" stays as it is.
  if (!QFileInfo(path).fileName().contains('.')) path += ".pbf";
  Save(path.toStdString());
}

void PXBFormatList::sbLoadFormatClick() {
  // Only an existing file can be chosen; a failed read in Load leaves the list unchanged.
  opdlgFormats->setFileMode(QFileDialog::ExistingFile);
  pxb::ui::TranslateComponent(opdlgFormats, 220);
  opdlgFormats->selectFile(QString());
  if (opdlgFormats->exec() != QDialog::Accepted || opdlgFormats->selectedFiles().isEmpty()) return;
  Load(opdlgFormats->selectedFiles().first().toStdString());
}
