// The format wizard: creates or edits one output format in five pages (output file format,
// new size, rotation, output directory with log and upload choices, review) and writes it as a
// definition file with its option files.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "outputformat/Outputformat.h"
#include "outputformat/formatrecipe.h"
#include "upload/uploadsites.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

class TfrmBasicOptions : public QDialog {
  Q_OBJECT

 public:
  // Items of cmbOutputFormat: the recipe's file formats.
  enum OutputFormatItem {
    kNoOutputFormat = pxb::FormatRecipe::kNoFileFormat,
    kBitmap = pxb::FormatRecipe::kBitmap,
    kGif = pxb::FormatRecipe::kGif,
    kJpegLow = pxb::FormatRecipe::kJpegLow,
    kJpegAverage = pxb::FormatRecipe::kJpegAverage,
    kJpegHigh = pxb::FormatRecipe::kJpegHigh,
    kPng = pxb::FormatRecipe::kPng,
    kTiff = pxb::FormatRecipe::kTiff,
    kWebp = pxb::FormatRecipe::kWebp,
    kAvif = pxb::FormatRecipe::kAvif,
    kHeic = pxb::FormatRecipe::kHeic,
  };
  // Pages of pgWizard.
  enum Page {
    kFormatPage = 0,
    kSizePage = 1,
    kRotatePage = 2,
    kDirectoryPage = 3,
    kReviewPage = 4
  };
  // The main window is the parent; it is repainted while an option editor runs.
  explicit TfrmBasicOptions(QWidget* mainWindow = nullptr);
  ~TfrmBasicOptions() override;

  // The definition file (.pbf) that Accept writes, and the folder holding the option editors.
  void Open(const QString& definitionPath, const QString& pluginDirectory);
  // Edit mode presets the result texts with the row's texts before LoadFormat.
  void SetResults(const QString& formatName, const QString& shortDescription,
                  const QString& outputDirectory);
  // Fills every page from a definition file (the edited format, or "Load from file...").
  void LoadFormat(const QString& path);
  // The choices the pages show; SetRecipe shows another set (the quick selection's presets).
  const pxb::FormatRecipe& Recipe() const { return recipe_; }
  void SetRecipe(const pxb::FormatRecipe& recipe);
  // Builds the format from the pages and saves it to `path`; false when a file of it could not be
  // written.
  bool Write(const QString& path);
  // Shows a page; the quick selection jumps to the review page.
  void ShowPage(int page);
  // Selects an upload site in the list, showing its credentials.
  void ShowUploadSite(pxb::UploadSite site);

  // Results, read by the main window after the dialog closed with Accepted.
  QString DefinitionPath() const { return definitionPath_; }
  QString PluginDirectory() const { return pluginDirectory_; }
  QString FormatName() const { return formatName_; }
  QString ShortDescription() const { return shortDescription_; }
  QString OutputDirectory() const { return outputDirectory_; }
  bool PicasaChecked() const;
  bool FacebookChecked() const;

  // The stored "Save - JPEG" key=value lines and the resize algorithms, as the pages use them.
  QStringList JpegOptionLines() const;
  int EnlargeAlgorithm() const { return recipe_.resizeAlgorithms.enlargeAlgorithm; }
  int ShrinkAlgorithm() const { return recipe_.resizeAlgorithms.shrinkAlgorithm; }

  // The controls, named as the window names them (also their objectName).
  QTabWidget* pgWizard;
  QWidget* tsFormat;
  QWidget* tsSize;
  QWidget* tsRotate;
  QWidget* tsDirectory;
  QWidget* tsReview;
  QComboBox* cmbOutputFormat;
  QComboBox* cmbOutputMode;
  QComboBox* cmbExistingFiles;  // what a save does with an output file from before the run
  QLineEdit* edtNameTemplate;   // output names; empty keeps the sources' names
  QLabel* lblNameProblem;       // shown while the name template cannot be used
  QCheckBox* ckKeepFolders;
  QToolButton* sbLoad;
  QToolButton* sbAdvancedJPEG;
  QToolButton* sbSaverOptions;  // WebP, AVIF and HEIC: webopts
  QToolButton* sbNext1;
  QSpinBox* udWidth;
  QLineEdit* edtWidth;  // the text field of udWidth
  QSpinBox* udHeight;
  QLineEdit* edtHeight;  // the text field of udHeight
  QCheckBox* ckPercentage;
  QSpinBox* udLongSide;  // 0: width and height decide
  QCheckBox* ckShrinkOnly;
  QCheckBox* ckShrinkOnLoad;  // the resize options' Shrink On Load
  QComboBox* cmbCrop;  // the recipe's crop items, and one more for a loaded crop they lack
  QToolButton* sbResizeOptions;
  QToolButton* sbNext2;
  QCheckBox* ckAutoRotate;
  QComboBox* cmbRotation;
  QLabel* imgRotationOriginal;
  QLabel* imgRotationResult;
  QToolButton* sbNext5;
  QLineEdit* edtOutputDir;
  QToolButton* btnSelOutputDir;
  QCheckBox* ckErrorLog;
  QListWidget* lvUploadSites;
  QLineEdit* edtUser;
  QLineEdit* edtPass;
  QToolButton* sbNext3;
  QPlainTextEdit* memoSummary;
  QToolButton* sbSave;
  QToolButton* sbAccept;
  QToolButton* sbCancel;
  QLabel* imgSite;  // the selected upload site's icon
  QFileDialog* odLoadFormat;
  QFileDialog* sdSaveFormat;

 private:
  void BuildFormatPage();
  void BuildSizePage();
  void BuildRotatePage();
  void BuildDirectoryPage();
  void BuildReviewPage();
  void Translate();
  // Registers a component for translation; returns it.
  template <typename Component>
  Component* Translated(Component* component, int caption, int hint = -1) {
    translations_.push_back({component, caption, hint});
    return component;
  }
  QLabel* NewLabel(QWidget* page, int caption);
  QToolButton* NewButton(QWidget* page, const char* name, int caption, int hint);

  // Puts the recipe on the widgets; their change handlers leave the recipe alone meanwhile.
  void ShowRecipe();
  // Runs `change` on the recipe unless the widgets are being filled from it.
  template <typename Change>
  void Bind(Change change) {
    if (!showingRecipe_) change(recipe_);
  }
  // Applies the rules that follow a change of the output file format or conversion mode: which
  // upload sites are allowed and whether the JPEG button shows.
  void ApplyOutputFormatChange();
  // Shows the credentials of the selected upload site and enables its fields when allowed.
  void RefreshUploadSite();
  void NextPage(int tag);
  bool LeaveDirectoryPage();
  void UpdateResizeButton();
  // Fills cmbCrop in the current language and selects the recipe's crop.
  void ShowCropItems();
  void UpdateRotationControls();
  void StoreCredentials();
  void FillSummary();
  void UpdateReviewButtons();
  void Accept();
  // Tells the user that the format could not be written to `path`.
  void ReportWriteFailure(const QString& path);
  void LoadFromFile();
  void SaveToFile();
  void ChooseOutputDirectory();
  void AdvancedJpeg();
  void SaverOptions();
  void AdvancedResize();
  // Builds the format from the recipe and saves it; the format's Save result.
  int SaveFormat(const QString& path);
  // Writes the format so that the operation and its option file exist; the option file of the
  // operation named `operationName`, or "" when there is none to edit.
  std::string OptionFileToEdit(const char* operationName);

  QString definitionPath_;
  QString pluginDirectory_;
  QString formatName_;
  QString shortDescription_;
  QString outputDirectory_;
  std::unique_ptr<PXBOutputFormat> format_;
  pxb::FormatRecipe recipe_;
  bool showingRecipe_ = false;
  // Every translated component with its caption and hint numbers (-1: none).
  struct Translation {
    QObject* component;
    int caption;
    int hint;
  };
  std::vector<Translation> translations_;
};
