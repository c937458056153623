/*
 * Runs the format wizard on one definition file and copies its outcome into a row. The wizard
 * always opens the file first. In edit mode it then gets the row's texts and loads the format. In
 * add mode the quick selection may run before it. Only an accepted wizard writes *result.
 */
#include "app/formatwizard.h"

#include "outputformat/ui/Optionswizard.h"
#include "outputformat/ui/Quickselection.h"

bool PXBFormatWizard::Run(QWidget* owner, const QString& pluginDirectory,
                          const QString& definitionPath, const PXBFormatRow* editRow,
                          bool quickSelection, bool* showQuickSelectionNextTime,
                          PXBFormatRow* result) {
  TfrmBasicOptions wizard(owner);
  wizard.Open(definitionPath, pluginDirectory);
  if (editRow != nullptr) {
    wizard.SetResults(editRow->name, editRow->shortDescription, editRow->outputPath);
    wizard.LoadFormat(definitionPath);
  } else if (quickSelection) {
    // The quick selection is parented to the wizard and runs before it; its "hide next time"
    // answer is inverted into the caller's flag.
    TfrmQuickFormatSelection quick(&wizard, owner);
    quick.exec();
    if (showQuickSelectionNextTime != nullptr) *showQuickSelectionNextTime = !quick.HideNextTime();
  }
  // A rejected wizard leaves *result untouched.
  if (wizard.exec() != QDialog::Accepted) return false;
  result->name = wizard.FormatName();
  result->shortDescription = wizard.ShortDescription();
  result->outputPath = wizard.OutputDirectory();
  result->uploadToPicasa = wizard.PicasaChecked();
  result->uploadToFacebook = wizard.FacebookChecked();
  result->definitionPath = wizard.DefinitionPath();
  return true;
}
