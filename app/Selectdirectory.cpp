/*
 * Builds a modal dialog that asks for a folder to add, an extension filter and whether to search
 * subfolders, and keeps a history of chosen folders in an INI settings file. The constructor lays
 * out the widgets, connects the buttons, fills the folder box from the history and then brings the
 * filter controls in line with the checkbox. Browsing only fills in the folder box. The Add button
 * checks that the text names an existing directory, appends it to the history and writes the
 * history back when it is new, then accepts. Callers read the choices through Folder, Filter and
 * Recursive once exec returns.
 */
#include "app/Selectdirectory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <utility>

#include "platform/inifile.h"
#include "translation/ui/uitranslator.h"

namespace {

constexpr char kHistorySection[] = "Directory History";
// Number of slots read at start; writing also deletes the unused keys up to this count.
constexpr int kHistoryEntries = 10;

// Reading and writing both build keys here so they agree: index 3 gives "Item 3".
std::string HistoryKey(int index) { return "Item " + std::to_string(index); }

}  // namespace

TfrmSelectDir::TfrmSelectDir(QWidget* owner, std::string settingsFile,
                             const QString& readableExtensions)
    : QDialog(owner),
      settingsFile_(std::move(settingsFile)),
      readableExtensions_(readableExtensions) {
  setObjectName("frmSelectDir");
  setWindowTitle("Add folder");
  setModal(true);

  auto* lblDir = new QLabel("Folder:", this);
  cmbDir = new QComboBox(this);
  cmbDir->setObjectName("cmbDir");
  cmbDir->setEditable(true);
  cmbDir->setMinimumWidth(360);
  // Long folder names and the whole extension list scroll inside their boxes instead of widening
  // the dialog past the screen.
  cmbDir->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The combo never adds typed text itself; btnAddClick adds a folder only after checking that it
  // is a directory.
  cmbDir->setInsertPolicy(QComboBox::NoInsert);
  btnBrowse = new QToolButton(this);
  btnBrowse->setObjectName("btnBrowse");
  btnBrowse->setText("...");
  lblExtensions = new QLabel("Filter:", this);
  lblExtensions->setObjectName("lblExtensions");
  cmbExtensions = new QComboBox(this);
  cmbExtensions->setObjectName("cmbExtensions");
  cmbExtensions->setEditable(true);
  cmbExtensions->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The single item is the full extension list, so the user can edit from it and ckFilterClick can
  // put it back.
  cmbExtensions->addItem(readableExtensions_);
  cmbExtensions->setToolTip(readableExtensions_);
  ckFilter = new QCheckBox("Add all images (ignore filter)", this);
  ckFilter->setObjectName("ckFilter");
  ckFilter->setChecked(true);
  ckRecurse = new QCheckBox("Recurse subdirectories", this);
  ckRecurse->setObjectName("ckRecurse");
  ckRecurse->setChecked(true);
  btnAdd = new QPushButton("Add to list", this);
  btnAdd->setObjectName("btnAdd");
  // Enter anywhere in the dialog presses Add.
  btnAdd->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");

  auto* grid = new QGridLayout(this);
  grid->addWidget(lblDir, 0, 0);
  grid->addWidget(cmbDir, 0, 1);
  grid->addWidget(btnBrowse, 0, 2);
  grid->addWidget(ckRecurse, 1, 1, 1, 2);
  grid->addWidget(ckFilter, 2, 1, 1, 2);
  grid->addWidget(lblExtensions, 3, 0);
  grid->addWidget(cmbExtensions, 3, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnAdd);
  buttons->addWidget(btnCancel);
  grid->addLayout(buttons, 4, 0, 1, 3);

  connect(btnBrowse, &QToolButton::clicked, this, &TfrmSelectDir::btnBrowseClick);
  connect(ckFilter, &QCheckBox::toggled, this, &TfrmSelectDir::ckFilterClick);
  connect(btnAdd, &QPushButton::clicked, this, &TfrmSelectDir::btnAddClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The history is loaded before the dialog is shown. ckFilterClick runs once by hand because
  // toggled fires only on a change, and the box starts checked; without this call the filter box
  // would stay enabled.
  ReadHistory();
  ckFilterClick();
  pxb::ui::ApplyLanguageDirection(this);
}

QString TfrmSelectDir::Folder() const { return cmbDir->currentText(); }
QString TfrmSelectDir::Filter() const { return cmbExtensions->currentText(); }
bool TfrmSelectDir::Recursive() const { return ckRecurse->isChecked(); }

void TfrmSelectDir::ReadHistory() {
  pxb::IniDocument settings;
  settings.Load(settingsFile_);
  for (int i = 0; i < kHistoryEntries; ++i) {
    std::string folder = settings.ReadString(kHistorySection, HistoryKey(i), "");
    // Empty or missing keys are skipped, so gaps in the numbering leave no blank rows.
    if (!folder.empty()) cmbDir->addItem(QString::fromStdString(folder));
  }
  // Shows the first stored entry, or an empty box when the file held none.
  cmbDir->setCurrentIndex(cmbDir->count() > 0 ? 0 : -1);
}

// Every entry goes under its index, however many there are; only the first ten are read back.
// Folder names keep their case: on this system two spellings are two folders.
void TfrmSelectDir::WriteHistory() {
  // One locked change of the settings file, which is left alone when it cannot be read: the
  // history is not worth the user's other settings.
  pxb::IniFile(settingsFile_).Update([this](pxb::IniDocument& history) {
    // Each list item is written under its own index, and the keys from the list size up to the
    // tenth slot are deleted, so a shorter list leaves no old entries behind: four items write
    // Item 0 to 3 and delete Item 4 to 9.
    for (int i = 0; i < cmbDir->count(); ++i) {
      history.WriteString(kHistorySection, HistoryKey(i), cmbDir->itemText(i).toStdString());
    }
    for (int i = cmbDir->count(); i < kHistoryEntries; ++i) {
      history.DeleteKey(kHistorySection, HistoryKey(i));
    }
    return true;
  });
}

void TfrmSelectDir::btnBrowseClick() {
  QString folder = QFileDialog::getExistingDirectory(this, "Please select the directory...",
                                                     cmbDir->currentText());
  // The folder dialog returns an empty string on cancel, which leaves the box as it was.
  if (!folder.isEmpty()) cmbDir->setCurrentText(folder);
}

void TfrmSelectDir::ckFilterClick() {
  bool useAll = ckFilter->isChecked();
  // Checking the box resets any edited filter to the full extension list; unchecking keeps the
  // current text and lets the user edit it.
  if (useAll) {
    cmbExtensions->setCurrentText(readableExtensions_);
    cmbExtensions->lineEdit()->setCursorPosition(0);  // the list reads from its start
  }
  cmbExtensions->setEnabled(!useAll);
  lblExtensions->setEnabled(!useAll);
}

void TfrmSelectDir::btnAddClick() {
  QString folder = cmbDir->currentText();
  // An empty entry, or a path that is not an existing directory (a file, say), shows an error and
  // keeps the dialog open; the title and text come from the translator.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    QMessageBox::critical(this, pxb::ui::Text(29), pxb::ui::Text(30));
    return;
  }
  // The match is exact and case-sensitive, so "/Photos" and "/photos" are two entries. Only a new
  // folder is appended, made current and written to the settings file; a folder already listed is
  // accepted without touching the file.
  if (cmbDir->findText(folder, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
    cmbDir->addItem(folder);
    cmbDir->setCurrentIndex(cmbDir->count() - 1);
    WriteHistory();
  }
  accept();
}
