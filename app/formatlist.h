// The format list of the main window's second page: one checkable row per output format, added
// and edited through the wizard, removed with a one-step undo, saved to and loaded from
// format-list files.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "app/formatwizard.h"

class QAction;
class QFileDialog;
class QFrame;
class PXBPluginRegistry;
class PXBStatusText;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class PXBFormatList : public QObject {
  Q_OBJECT

 public:
  // Builds the page's buttons and lists inside `page`. New formats get definition files in
  // formatsDirectory; the wizard's editors live in pluginDirectory.
  PXBFormatList(QWidget* page, PXBStatusText* statusText, std::string formatsDirectory,
                std::string pluginDirectory);

  void SetMenuItems(QAction* formatAdd, QAction* formatEdit, QAction* formatRemove,
                    QAction* showQuickSelection);
  void Translate();
  // What the processing steps editor needs: the plugin functions, the loaders' option file and
  // the path of the sample picture when the button is clicked.
  void SetProcessingEditor(const PXBPluginRegistry* registry, std::string loadOptionsPath,
                           std::function<std::string()> samplePath);

  // Replaces the rows by the entries of a format-list file whose .pbf exists. A missing file
  // changes nothing.
  void Load(const std::string& path);
  // Writes every row; errors are ignored, as the list in the window is what counts.
  void Save(const std::string& path) const;

  void AppendRow(const PXBFormatRow& row, bool active);
  int Count() const;
  PXBFormatRow Row(int index) const;
  bool Active(int index) const;
  // The .pbf paths of the checked rows, and of all rows, in list order.
  std::vector<std::string> CheckedDefinitions() const;
  std::vector<std::string> AllDefinitions() const;
  // The output paths of the checked rows, in list order.
  QStringList CheckedOutputPaths() const;

  void UpdateCommandStates();

  QFrame* Panel3;
  QToolButton* sbWizardAdd;
  QToolButton* sbWizardEdit;
  QToolButton* sbExpertAdd;
  QToolButton* sbExpertEdit;
  QToolButton* sbProcessing;
  QToolButton* sbFormatDelete;
  QToolButton* sbFormatUndo;
  QToolButton* sbDeactivateFormats;
  QToolButton* sbFormatSave;
  QToolButton* sbLoadFormat;
  QTreeWidget* lvFormats;
  QTreeWidget* lvUndo;
  QFileDialog* opdlgFormats;

 signals:
  void CommandStatesChanged();

 private:
  QTreeWidgetItem* NewRow(const PXBFormatRow& row, bool active) const;
  void RunWizard(bool edit);

  void sbWizardAddClick();
  void sbWizardEditClick();
  void sbProcessingClick();
  void sbFormatDeleteClick();
  void sbFormatUndoClick();
  QString UnusedDefinitionPath() const;
  void sbDeactivateFormatsClick();
  void sbFormatSaveClick();
  void sbLoadFormatClick();

  PXBStatusText* statusText_;
  std::string formatsDirectory_;
  std::string pluginDirectory_;
  const PXBPluginRegistry* registry_ = nullptr;
  std::string loadOptionsPath_;
  std::function<std::string()> samplePath_;
  QAction* miFormatAdd = nullptr;
  QAction* miFormatEdit = nullptr;
  QAction* miFormatRemove = nullptr;
  QAction* miShowQFormatSel = nullptr;
};
