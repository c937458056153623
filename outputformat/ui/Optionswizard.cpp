// The format wizard's behaviour: the recipe on the widgets, navigation, writing and loading
// formats and the option editors. The pages' layout is in Optionswizardpages.cpp.
#include "outputformat/ui/Optionswizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "conversion/outputname.h"
#include "core/qor_stringlist.h"
#include "outputformat/ui/editorcopy.h"
#include "outputformat/ui/wizardpictures.h"
#include "platform/inifile.h"
#include "plugins/options/jpeg_save_options.h"
#include "plugins/options/resize_options.h"
#include "translation/ui/uitranslator.h"

using pxb::FormatRecipe;
using pxb::UploadSite;
using pxb::options::JpegSaveOptions;
using pxb::options::ReadMode;
using pxb::options::ResizeOptions;
using pxb::wizard::Rotated;
using pxb::wizard::RotationSample;

namespace {

// The recipe keeps its text as UTF-8 std::string and the widgets use QString, so these two convert
// between them and keep non-ASCII folder names and templates intact both ways.
QString FromStd(const std::string& text) { return QString::fromUtf8(text.c_str()); }
std::string ToStd(const QString& text) { return text.toUtf8().toStdString(); }

// Shorthand for the translated UI string of a text number, the same numbering
// FormatRecipe::SummaryLines and FileFormatText use.
QString T(int number) { return pxb::ui::Text(number); }

// A site's row in the upload list is the numeric value of UploadSite, so the list's rows must stay
// in that enum's order; RefreshUploadSite and StoreCredentials cast a row straight back to a site.
int Row(UploadSite site) { return static_cast<int>(site); }

}  // namespace

// format_ is owned by the dialog and reused by every save, load and editor call, so operations
// from a loaded format stay in it until the next load.
TfrmBasicOptions::TfrmBasicOptions(QWidget* mainWindow)
    : QDialog(mainWindow), format_(std::make_unique<PXBOutputFormat>()) {
  setObjectName(QStringLiteral("TfrmBasicOptions"));
  auto* layout = new QVBoxLayout(this);
  pgWizard = new QTabWidget(this);
  pgWizard->setObjectName(QStringLiteral("pgWizard"));
  pgWizard->setDocumentMode(true);
  // Every step's tab stays in view: the dialog grows to the translated captions instead of hiding
  // the last steps behind scroll arrows.
  pgWizard->setUsesScrollButtons(false);
  pgWizard->setElideMode(Qt::ElideNone);
  layout->addWidget(pgWizard);

  BuildFormatPage();
  BuildSizePage();
  BuildRotatePage();
  BuildDirectoryPage();
  BuildReviewPage();

  odLoadFormat = new QFileDialog(this);
  odLoadFormat->setObjectName(QStringLiteral("odLoadFormat"));
  odLoadFormat->setAcceptMode(QFileDialog::AcceptOpen);
  odLoadFormat->setFileMode(QFileDialog::ExistingFile);
  Translated(odLoadFormat, 289);
  sdSaveFormat = new QFileDialog(this);
  sdSaveFormat->setObjectName(QStringLiteral("sdSaveFormat"));
  sdSaveFormat->setAcceptMode(QFileDialog::AcceptSave);
  sdSaveFormat->setFileMode(QFileDialog::AnyFile);
  Translated(sdSaveFormat, 290);
  // Both dialogs add "pbf" when the typed name has no suffix, so files saved here are the ones the
  // load dialog expects.
  for (QFileDialog* dialog : {odLoadFormat, sdSaveFormat}) dialog->setDefaultSuffix("pbf");

  Translate();
  // The update calls run once on the default recipe, so the JPEG, saver and resize buttons and the
  // rotation preview match it before the dialog is first shown.
  ApplyOutputFormatChange();
  UpdateResizeButton();
  UpdateRotationControls();
  resize(600, 430);
}

TfrmBasicOptions::~TfrmBasicOptions() = default;

// Only stores the paths; an empty definition path later makes every option editor do nothing.
void TfrmBasicOptions::Open(const QString& definitionPath, const QString& pluginDirectory) {
  definitionPath_ = definitionPath;
  pluginDirectory_ = pluginDirectory;
}

void TfrmBasicOptions::SetResults(const QString& formatName, const QString& shortDescription,
                                  const QString& outputDirectory) {
  formatName_ = formatName;
  shortDescription_ = shortDescription;
  outputDirectory_ = outputDirectory;
}

void TfrmBasicOptions::ShowPage(int page) { pgWizard->setCurrentIndex(page); }

// Only a move to the review page checks the output folder; any other tag switches tabs at once,
// and a refused or failed folder creation keeps the current page.
void TfrmBasicOptions::NextPage(int tag) {
  if (tag == kReviewPage && !LeaveDirectoryPage()) return;
  ShowPage(tag);
}

bool TfrmBasicOptions::LeaveDirectoryPage() {
  // Stored first so the login typed for the selected site is in the recipe before the summary or a
  // save reads it.
  StoreCredentials();
  const QString directory = edtOutputDir->text();
  // Three characters or fewer name a root ("C:\" where the program began), which always exists.
  if (QFileInfo(directory).isDir() || directory.size() <= 3) return true;
  bool created = false;
  if (QMessageBox::question(this, T(24), T(27), QMessageBox::Yes | QMessageBox::No) ==
      QMessageBox::Yes) {
    // A return of 0 counts as created; anything else shows the error message and keeps the user on
    // the page.
    created = ns_qorlib::CreateDirectoryPath(ToStd(directory).c_str(), true) == 0;
    if (!created) QMessageBox::critical(this, T(24), T(28));
  }
  if (!created) edtOutputDir->setFocus();
  return created;
}

void TfrmBasicOptions::SetRecipe(const FormatRecipe& recipe) {
  recipe_ = recipe;
  ShowRecipe();
}

void TfrmBasicOptions::ShowRecipe() {
  showingRecipe_ = true;
  // A value of -1 (no file format, or a loaded mode or existing-files choice the lists lack) sets
  // the combo to no selection rather than to an item.
  cmbOutputFormat->setCurrentIndex(recipe_.fileFormat);
  cmbOutputMode->setCurrentIndex(recipe_.outputMode);
  cmbExistingFiles->setCurrentIndex(recipe_.existingFiles);
  edtNameTemplate->setText(FromStd(recipe_.nameTemplate));
  ckKeepFolders->setChecked(recipe_.keepFolders);
  udWidth->setValue(recipe_.width);
  udHeight->setValue(recipe_.height);
  ckPercentage->setChecked(recipe_.percentage);
  udLongSide->setValue(recipe_.longSide);
  ckShrinkOnly->setChecked(recipe_.shrinkOnly);
  ckShrinkOnLoad->setChecked(recipe_.resizeAlgorithms.shrinkOnLoad);
  ShowCropItems();
  ckAutoRotate->setChecked(recipe_.autoRotate);
  cmbRotation->setCurrentIndex(recipe_.rotation);
  edtOutputDir->setText(FromStd(recipe_.outputDirectory));
  ckErrorLog->setChecked(recipe_.writeLog);
  // Picasa before Facebook: checking a site selects it, so the last one checked shows.
  for (UploadSite site : {UploadSite::kPicasa, UploadSite::kFacebook}) {
    lvUploadSites->item(Row(site))->setCheckState(recipe_.SiteOf(site).checked ? Qt::Checked
                                                                               : Qt::Unchecked);
  }
  // Lowered before the update calls so those run once on the fully filled widgets.
  showingRecipe_ = false;
  ApplyOutputFormatChange();
  UpdateResizeButton();
  UpdateRotationControls();
  UpdateReviewButtons();
}

// Reads recipe_, not the combo, so recipe_.fileFormat must already hold the new format when this
// is called.
void TfrmBasicOptions::ApplyOutputFormatChange() {
  lvUploadSites->setEnabled(recipe_.Uploadable());
  RefreshUploadSite();
  sbAdvancedJPEG->setVisible(recipe_.IsJpeg());
  sbSaverOptions->setVisible(recipe_.SaverSection() != nullptr);
}

void TfrmBasicOptions::ShowUploadSite(UploadSite site) {
  lvUploadSites->setCurrentRow(Row(site));
  RefreshUploadSite();
}

// Any row other than Picasa or Facebook, including -1 with nothing selected, blanks the fields and
// the icon; the fields are editable only for a checked site while the format is uploadable, and a
// disabled field gets the window colour as its background.
void TfrmBasicOptions::RefreshUploadSite() {
  const int row = lvUploadSites->currentRow();
  const bool known = row == Row(UploadSite::kPicasa) || row == Row(UploadSite::kFacebook);
  const auto site = static_cast<UploadSite>(row);
  edtUser->setText(known ? FromStd(recipe_.SiteOf(site).user) : QString());
  edtPass->setText(known ? FromStd(recipe_.SiteOf(site).password) : QString());
  imgSite->setPixmap(known ? lvUploadSites->item(row)->icon().pixmap(20, 20) : QPixmap());
  // Facebook asks for its login in a browser window at upload time.
  const bool editable = known && recipe_.Uploadable() &&
                        lvUploadSites->item(row)->checkState() == Qt::Checked &&
                        site != UploadSite::kFacebook;
  for (QLineEdit* field : {edtUser, edtPass}) {
    field->setEnabled(editable);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, editable ? this->palette().color(QPalette::Base)
                                              : this->palette().color(QPalette::Window));
    field->setPalette(palette);
  }
}

// Nothing is stored while the fields are disabled, so the blank Facebook fields or an unchecked
// site never overwrite credentials already in the recipe.
void TfrmBasicOptions::StoreCredentials() {
  const int row = lvUploadSites->currentRow();
  if (row != Row(UploadSite::kPicasa) && row != Row(UploadSite::kFacebook)) return;
  if (!edtUser->isEnabled()) return;
  Bind([&](FormatRecipe& recipe) {
    FormatRecipe::Site& site = recipe.SiteOf(static_cast<UploadSite>(row));
    site.user = ToStd(edtUser->text());
    site.password = ToStd(edtPass->text());
  });
}

// Both also need an uploadable format: a checked Picasa with PNG counts, with GIF it does not.
bool TfrmBasicOptions::PicasaChecked() const { return recipe_.UploadsTo(UploadSite::kPicasa); }
bool TfrmBasicOptions::FacebookChecked() const { return recipe_.UploadsTo(UploadSite::kFacebook); }

QStringList TfrmBasicOptions::JpegOptionLines() const {
  QStringList lines;
  for (const std::string& line : recipe_.jpegOptionLines) lines << FromStd(line);
  return lines;
}

// Reads the spin boxes rather than recipe_, so the button follows typing; for example width 0,
// height 0 and long side 1200 give 1200 and show it.
void TfrmBasicOptions::UpdateResizeButton() {
  sbResizeOptions->setVisible(udWidth->value() + udHeight->value() + udLongSide->value() != 0);
}

void TfrmBasicOptions::UpdateRotationControls() {
  const bool automatic = ckAutoRotate->isChecked();
  cmbRotation->parentWidget()->setVisible(!automatic);
  // An empty combo gives -1, which is treated as item 0 and so previews the sample unturned; the
  // preview follows the combo even while automatic rotation hides it.
  const int item = std::max(0, cmbRotation->currentIndex());
  imgRotationResult->setPixmap(
      QPixmap::fromImage(Rotated(RotationSample(), FormatRecipe::DirectionOfRotation(item))));
}

// Reads the widgets directly; an empty result from CheckNameTemplate means the template is
// accepted, including an empty template.
void TfrmBasicOptions::UpdateReviewButtons() {
  const bool complete = cmbOutputFormat->currentIndex() >= 0 && !edtOutputDir->text().isEmpty() &&
                        CheckNameTemplate(ToStd(edtNameTemplate->text())).empty();
  sbAccept->setEnabled(complete);
  sbSave->setEnabled(complete);
}

void TfrmBasicOptions::FillSummary() {
  StoreCredentials();
  QStringList lines;
  for (const std::string& line : recipe_.SummaryLines()) lines << FromStd(line);
  memoSummary->setPlainText(lines.join(QLatin1Char('\n')));
  UpdateReviewButtons();
}

// Returns Save's status code unchanged; Write and OptionFileToEdit each test it against a
// different status.
int TfrmBasicOptions::SaveFormat(const QString& path) {
  StoreCredentials();
  recipe_.ApplyTo(*format_);
  return format_->Save(ToStd(path).c_str());
}

// Only kSaved counts as written.
bool TfrmBasicOptions::Write(const QString& path) {
  return SaveFormat(path) == PXBOutputFormat::kSaved;
}

void TfrmBasicOptions::LoadFormat(const QString& path) {
  format_->Load(ToStd(path).c_str());
  recipe_.ReadFrom(*format_);
  ShowRecipe();
}

void TfrmBasicOptions::ReportWriteFailure(const QString& path) {
  QMessageBox::critical(this, T(24), T(29) + QStringLiteral(": ") + path);
}

void TfrmBasicOptions::Accept() {
  // A format that is not on disk must not reach the format list as if it were.
  if (!Write(definitionPath_)) {
    ReportWriteFailure(definitionPath_);
    return;
  }
  formatName_ = FromStd(recipe_.FormatName());
  // The sizes as typed, which is what the format list has always shown.
  shortDescription_ = T(316) + edtWidth->text() + QLatin1Char('x') + edtHeight->text();
  // A long side alone would read as 0x0.
  if (recipe_.longSide != 0 && recipe_.width == 0 && recipe_.height == 0) {
    shortDescription_ = T(316) + T(496) + QString::number(recipe_.longSide);
  }
  // Set only after the definition was written, so the caller never gets results for a failed save.
  outputDirectory_ = edtOutputDir->text();
  accept();
}

void TfrmBasicOptions::LoadFromFile() {
  odLoadFormat->selectFile(QString());
  // Cancelling or choosing no file leaves the recipe and widgets as they were; a loaded format
  // opens on the review page.
  if (odLoadFormat->exec() != QDialog::Accepted || odLoadFormat->selectedFiles().isEmpty()) return;
  LoadFormat(odLoadFormat->selectedFiles().first());
  ShowPage(kReviewPage);
}

void TfrmBasicOptions::SaveToFile() {
  sdSaveFormat->selectFile(QString());
  if (sdSaveFormat->exec() != QDialog::Accepted || sdSaveFormat->selectedFiles().isEmpty()) return;
  const QString path = sdSaveFormat->selectedFiles().first();
  if (!Write(path)) ReportWriteFailure(path);
}

void TfrmBasicOptions::ChooseOutputDirectory() {
  const QString directory = QFileDialog::getExistingDirectory(this, T(300), edtOutputDir->text());
  if (!directory.isEmpty()) edtOutputDir->setText(directory);
}

// Writes the definition first so the editor opens the options the wizard currently holds; returns
// "" without a definition path, when the definition was not written, or when no operation has that
// name; with JPEG saves at indices 5 and 3 it returns index 3's file.
std::string TfrmBasicOptions::OptionFileToEdit(const char* operationName) {
  if (definitionPath_.isEmpty()) return std::string();
  // A definition that did not reach the disk has no option files to hand to an editor.
  if (SaveFormat(definitionPath_) == PXBOutputFormat::kDefinitionNotWritten) return std::string();
  // Save pointed every operation at its option file; the file lists the operations by index, so
  // the first one of that name is the one of lowest index.
  const PXBOperation* edited = nullptr;
  for (uint32_t i = 0; i < format_->OperationCount(); ++i) {
    const PXBOperation* operation = format_->Operation(i);
    if (std::string(operation->Name().CStr()) == operationName &&
        (edited == nullptr || operation->Index() < edited->Index())) {
      edited = operation;
    }
  }
  return edited == nullptr ? std::string() : std::string(edited->OptionFile().CStr());
}

void TfrmBasicOptions::AdvancedJpeg() {
  const std::string optionFile = OptionFileToEdit("Save - Save JPEG");
  if (optionFile.empty()) return;
  pxb::IniDocument saved;
  // On 0 the edited section replaces the recipe's JPEG lines; on apply, their quality stays only
  // where it suits the chosen JPEG item's base quality.
  if (pxb::wizard::EditCopy(pluginDirectory_, "jpgopts", JpegSaveOptions::kSection, optionFile,
                            &saved) == 0) {
    recipe_.ReadJpegOptions(saved);
  }
}

void TfrmBasicOptions::SaverOptions() {
  const char* section = recipe_.SaverSection();
  // Only WebP, AVIF and HEIC have a saver section; for other formats the button does nothing.
  if (section == nullptr) return;
  const std::string optionFile = OptionFileToEdit(recipe_.SaveFunctionName());
  if (optionFile.empty()) return;
  pxb::IniDocument saved;
  if (pxb::wizard::EditCopy(pluginDirectory_, "webopts", section, optionFile, &saved) == 0) {
    // The whole edited text is kept; ApplyTo later copies only the chosen saver's section into the
    // save operation.
    recipe_.saverOptionText = saved.Text();
  }
}

void TfrmBasicOptions::AdvancedResize() {
  const std::string optionFile = OptionFileToEdit("Process - Resize");
  if (optionFile.empty()) return;
  pxb::IniDocument saved;
  if (pxb::wizard::EditCopy(pluginDirectory_, "sizeopts", ResizeOptions::kSection, optionFile,
                            &saved) == 0) {
    recipe_.resizeAlgorithms.Read(saved, ReadMode::kAsStored);
    // The editor also sets the long side and Shrink Only; the page shows what it chose.
    pxb::options::ResizePrepareOptions prepare;
    prepare.Read(saved, ReadMode::kAsStored);
    // Clamped to 0..kMaximumSize, the same range ReadFrom applies to a loaded long side.
    udLongSide->setValue(std::clamp(prepare.longSide, 0, FormatRecipe::kMaximumSize));
    ckShrinkOnly->setChecked(prepare.shrinkOnly);
    ckShrinkOnLoad->setChecked(recipe_.resizeAlgorithms.shrinkOnLoad);
  }
}
