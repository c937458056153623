// "Add folder": the folder to scan (with a history of the last ten), the file filter and whether
// to search subfolders.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

class TfrmSelectDir : public QDialog {
  Q_OBJECT

 public:
  // The history comes from, and goes to, section "Directory History" of settingsFile.
  TfrmSelectDir(QWidget* owner, std::string settingsFile, const QString& readableExtensions);

  QString Folder() const;
  QString Filter() const;
  bool Recursive() const;

  QComboBox* cmbDir;
  QToolButton* btnBrowse;
  QLabel* lblExtensions;
  QComboBox* cmbExtensions;
  QCheckBox* ckFilter;
  QCheckBox* ckRecurse;
  QPushButton* btnAdd;
  QPushButton* btnCancel;

 private:
  void ReadHistory();
  void WriteHistory();
  void btnBrowseClick();
  void ckFilterClick();
  void btnAddClick();

  std::string settingsFile_;
  QString readableExtensions_;
};
