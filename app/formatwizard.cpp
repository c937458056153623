#include "app/formatwizard.h"

#ifdef PXB_HAVE_FORMAT_WIZARD
#include "outputformat/Optionswizard.h"
#include "outputformat/Quickselection.h"
#endif

bool PXBFormatWizard::Available() {
#ifdef PXB_HAVE_FORMAT_WIZARD
  return true;
#else
  return false;
#endif
}

bool PXBFormatWizard::Run(QWidget* owner, const QString& pluginDirectory,
                          const QString& definitionPath, const PXBFormatRow* editRow,
                          bool quickSelection, bool* showQuickSelectionNextTime,
                          PXBFormatRow* result) {
#ifdef PXB_HAVE_FORMAT_WIZARD
  TfrmBasicOptions wizard(owner);
  wizard.Open(definitionPath, pluginDirectory);
  if (editRow != nullptr) {
    wizard.SetResults(editRow->name, editRow->shortDescription, editRow->outputPath);
    wizard.LoadFormat(definitionPath);
  } else if (quickSelection) {
    TfrmQuickFormatSelection quick(&wizard, owner);
    quick.exec();
    if (showQuickSelectionNextTime != nullptr) *showQuickSelectionNextTime = !quick.HideNextTime();
  }
  if (wizard.exec() != QDialog::Accepted) return false;
  result->name = wizard.FormatName();
  result->shortDescription = wizard.ShortDescription();
  result->outputPath = wizard.OutputDirectory();
  result->uploadToPicasa = wizard.PicasaChecked();
  result->uploadToFacebook = wizard.FacebookChecked();
  result->definitionPath = wizard.DefinitionPath();
  return true;
#else
  // Hook: the wizard's library is not part of this build yet.
  (void)owner, (void)pluginDirectory, (void)definitionPath, (void)editRow, (void)quickSelection;
  (void)showQuickSelectionNextTime, (void)result;
  return false;
#endif
}
