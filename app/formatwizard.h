// The format list's door to the format wizard and the quick format selection: the one place that
// knows their classes, so the format list deals only in rows.
#pragma once

#include <QString>

class QWidget;

struct PXBFormatRow {
  QString name;
  QString shortDescription;
  QString outputPath;
  bool uploadToPicasa = false;
  bool uploadToFacebook = false;
  QString definitionPath;  // the .pbf file
};

class PXBFormatWizard {
 public:
  // Shows the wizard modally on definitionPath. Edit mode (editRow given) loads that file first;
  // add mode shows the quick selection first when `quickSelection` is set and then reports in
  // *showQuickSelectionNextTime whether the user still wants it. True when the user accepted;
  // *result then holds the row's new texts.
  static bool Run(QWidget* owner, const QString& pluginDirectory, const QString& definitionPath,
                  const PXBFormatRow* editRow, bool quickSelection,
                  bool* showQuickSelectionNextTime, PXBFormatRow* result);
};
