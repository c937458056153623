// The format wizard's pages: their layout, captions and the connections that keep the recipe
// in step with the widgets. The wizard's behaviour is in Optionswizard.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "conversion/outputname.h"
#include "outputformat/ui/Optionswizard.h"
#include "outputformat/ui/wizardpictures.h"
#include "translation/ui/uitranslator.h"

using pxb::FormatRecipe;
using pxb::UploadSite;

namespace {

// Recipe text fields and CheckNameTemplate take UTF-8 std::string, so every QString from an edit
// goes through this.
std::string ToStd(const QString& text) { return text.toUtf8().toStdString(); }

// Every caption, hint and list item on the pages is looked up by its string number here, so a
// language change only needs these numbers again.
QString T(int number) { return pxb::ui::Text(number); }

// The rows of lvUploadSites are filled in the order of UploadSite, so a site's enum value is its
// row; reordering the fill loop would break this mapping.
int Row(UploadSite site) { return static_cast<int>(site); }

}  // namespace

// The label stays empty until Translate runs, because its text comes only from the registered
// caption number; no hint is registered.
QLabel* TfrmBasicOptions::NewLabel(QWidget* page, int caption) {
  auto* label = new QLabel(page);
  label->setWordWrap(true);
  return Translated(label, caption);
}

// Like labels, the button has no text until Translate sets its caption and tooltip; the minimum
// width of 96 keeps the buttons at one width even when a translated caption is short.
QToolButton* TfrmBasicOptions::NewButton(QWidget* page, const char* name, int caption, int hint) {
  auto* button = new QToolButton(page);
  button->setObjectName(QLatin1String(name));
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setMinimumWidth(96);
  return Translated(button, caption, hint);
}

namespace {

// A page with its heading and description above the controls and its buttons at the bottom.
struct PageFrame {
  QVBoxLayout* body;
  QHBoxLayout* buttons;
};

// The body gets stretch factor 1, so it takes the page's spare height, and the button row starts
// with a stretch, so buttons added with addWidget sit at the right; insertWidget(0, ...) puts one
// at the left instead.
PageFrame NewPageFrame(QWidget* page, QLabel* heading, QLabel* description) {
  auto* layout = new QVBoxLayout(page);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  layout->addWidget(description);
  auto* body = new QVBoxLayout;
  layout->addLayout(body, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  layout->addLayout(buttons);
  return {body, buttons};
}

// The tab title is left empty here; the caller registers the page for translation, and Translate
// gives the tab its text.
QWidget* NewPage(QTabWidget* tabs, const char* name) {
  auto* page = new QWidget(tabs);
  page->setObjectName(QLatin1String(name));
  tabs->addTab(page, QString());
  return page;
}

}  // namespace

// The two combo boxes start empty: Translate fills them, and their index is the recipe's value
// (file format or output mode), since items are added in order from 0.
void TfrmBasicOptions::BuildFormatPage() {
  tsFormat = Translated(NewPage(pgWizard, "tsFormat"), 233);
  PageFrame frame = NewPageFrame(tsFormat, NewLabel(tsFormat, 293), NewLabel(tsFormat, 238));
  auto* form = new QFormLayout;
  cmbOutputFormat = new QComboBox(tsFormat);
  cmbOutputFormat->setObjectName(QStringLiteral("cmbOutputFormat"));
  Translated(cmbOutputFormat, -1, 240);
  cmbOutputMode = new QComboBox(tsFormat);
  cmbOutputMode->setObjectName(QStringLiteral("cmbOutputMode"));
  Translated(cmbOutputMode, -1, 248);
  form->addRow(NewLabel(tsFormat, 239), cmbOutputFormat);
  form->addRow(NewLabel(tsFormat, 434), cmbOutputMode);
  frame.body->addLayout(form);
  auto* options = new QHBoxLayout;
  sbLoad = NewButton(tsFormat, "sbLoad", 249, 250);
  sbAdvancedJPEG = NewButton(tsFormat, "sbAdvancedJPEG", 251, 252);
  sbSaverOptions = NewButton(tsFormat, "sbSaverOptions", 473, 474);
  options->addWidget(sbLoad);
  options->addStretch(1);
  options->addWidget(sbAdvancedJPEG);
  options->addWidget(sbSaverOptions);
  frame.body->addLayout(options);
  frame.body->addStretch(1);
  sbNext1 = NewButton(tsFormat, "sbNext1", 253, 254);
  frame.buttons->addWidget(sbNext1);

  // Clearing or refilling the combo reports -1 or another index; Bind ignores it while
  // showingRecipe_ is set, but ApplyOutputFormatChange still runs so the upload and JPEG rules
  // follow what the widget shows.
  connect(cmbOutputFormat, &QComboBox::currentIndexChanged, this, [this](int item) {
    Bind([item](FormatRecipe& recipe) { recipe.fileFormat = item; });
    ApplyOutputFormatChange();
  });
  connect(cmbOutputMode, &QComboBox::currentIndexChanged, this, [this](int item) {
    Bind([item](FormatRecipe& recipe) { recipe.outputMode = item; });
    ApplyOutputFormatChange();
  });
  connect(sbLoad, &QToolButton::clicked, this, &TfrmBasicOptions::LoadFromFile);
  connect(sbAdvancedJPEG, &QToolButton::clicked, this, &TfrmBasicOptions::AdvancedJpeg);
  connect(sbSaverOptions, &QToolButton::clicked, this, &TfrmBasicOptions::SaverOptions);
  connect(sbNext1, &QToolButton::clicked, this, [this] { NextPage(kSizePage); });
}

void TfrmBasicOptions::BuildSizePage() {
  tsSize = Translated(NewPage(pgWizard, "tsSize"), 234);
  PageFrame frame = NewPageFrame(tsSize, NewLabel(tsSize, 294), NewLabel(tsSize, 255));
  auto* form = new QFormLayout;
  // Builds a spin box from 0 to kMaximumSize starting at 0, and names the QLineEdit that QSpinBox
  // creates inside itself, so the text fields can be found by name too; the caller fetches that
  // edit again for its own field.
  auto newSize = [this](const char* upDownName, const char* editName, int hint) {
    auto* upDown = new QSpinBox(tsSize);
    upDown->setObjectName(QLatin1String(upDownName));
    upDown->setRange(0, FormatRecipe::kMaximumSize);
    upDown->setValue(0);
    auto* edit = upDown->findChild<QLineEdit*>();
    edit->setObjectName(QLatin1String(editName));
    Translated(upDown, -1, hint);
    return upDown;
  };
  udWidth = newSize("udWidth", "edtWidth", 258);
  edtWidth = udWidth->findChild<QLineEdit*>();
  udHeight = newSize("udHeight", "edtHeight", 259);
  edtHeight = udHeight->findChild<QLineEdit*>();
  form->addRow(NewLabel(tsSize, 256), udWidth);
  form->addRow(NewLabel(tsSize, 257), udHeight);
  frame.body->addLayout(form);
  ckPercentage = Translated(new QCheckBox(tsSize), 260, 261);
  ckPercentage->setObjectName(QStringLiteral("ckPercentage"));
  frame.body->addWidget(ckPercentage);
  auto* more = new QFormLayout;
  // A long side of 0 leaves the size to width and height, which is why the range starts at 0.
  udLongSide = newSize("udLongSide", "edtLongSide", 492);
  more->addRow(NewLabel(tsSize, 480), udLongSide);
  cmbCrop = new QComboBox(tsSize);
  cmbCrop->setObjectName(QStringLiteral("cmbCrop"));
  Translated(cmbCrop, -1, 494);
  frame.body->addLayout(more);
  // Label above the list, as for existing files: the longer translations need the whole width.
  frame.body->addWidget(NewLabel(tsSize, 482));
  frame.body->addWidget(cmbCrop);
  ckShrinkOnly = Translated(new QCheckBox(tsSize), 481, 493);
  ckShrinkOnly->setObjectName(QStringLiteral("ckShrinkOnly"));
  frame.body->addWidget(ckShrinkOnly);
  ckShrinkOnLoad = Translated(new QCheckBox(tsSize), 570, 571);
  ckShrinkOnLoad->setObjectName(QStringLiteral("ckShrinkOnLoad"));
  // Set before the connection below exists, so this default does not reach the recipe through the
  // handler.
  ckShrinkOnLoad->setChecked(pxb::options::ResizeOptions().shrinkOnLoad);  // a new recipe's
  frame.body->addWidget(ckShrinkOnLoad);
  auto* options = new QHBoxLayout;
  sbResizeOptions = NewButton(tsSize, "sbResizeOptions", 262, 263);
  options->addStretch(1);
  options->addWidget(sbResizeOptions);
  frame.body->addLayout(options);
  frame.body->addStretch(1);
  sbNext2 = NewButton(tsSize, "sbNext2", 264, 265);
  frame.buttons->addWidget(sbNext2);

  // Width, height and long side all refresh the resize button after updating the recipe, since the
  // button's state depends on the size values.
  connect(udWidth, &QSpinBox::valueChanged, this, [this](int width) {
    Bind([width](FormatRecipe& recipe) { recipe.width = width; });
    UpdateResizeButton();
  });
  connect(udHeight, &QSpinBox::valueChanged, this, [this](int height) {
    Bind([height](FormatRecipe& recipe) { recipe.height = height; });
    UpdateResizeButton();
  });
  connect(ckPercentage, &QCheckBox::toggled, this, [this](bool checked) {
    Bind([checked](FormatRecipe& recipe) { recipe.percentage = checked; });
  });
  connect(udLongSide, &QSpinBox::valueChanged, this, [this](int side) {
    Bind([side](FormatRecipe& recipe) { recipe.longSide = side; });
    UpdateResizeButton();
  });
  connect(ckShrinkOnly, &QCheckBox::toggled, this, [this](bool checked) {
    Bind([checked](FormatRecipe& recipe) { recipe.shrinkOnly = checked; });
  });
  connect(ckShrinkOnLoad, &QCheckBox::toggled, this, [this](bool checked) {
    Bind([checked](FormatRecipe& recipe) { recipe.resizeAlgorithms.shrinkOnLoad = checked; });
  });
  // With N crops offered, items 0 to N-1 are those crops and item N is the extra entry
  // ShowCropItems adds for a kept crop; e.g. with five offered, item 5 stores kCropKept and item 2
  // stores 2, and a -1 from clearing becomes 0.
  connect(cmbCrop, &QComboBox::currentIndexChanged, this, [this](int item) {
    // The item after the list's crops stands for the loaded format's own.
    const int offered = static_cast<int>(FormatRecipe::kCropAspects.size());
    Bind([item, offered](FormatRecipe& recipe) {
      recipe.crop = item >= offered ? FormatRecipe::kCropKept : std::max(0, item);
    });
  });
  connect(sbResizeOptions, &QToolButton::clicked, this, &TfrmBasicOptions::AdvancedResize);
  connect(sbNext2, &QToolButton::clicked, this, [this] { NextPage(kRotatePage); });
}

void TfrmBasicOptions::BuildRotatePage() {
  tsRotate = Translated(NewPage(pgWizard, "tsRotate"), 235);
  PageFrame frame = NewPageFrame(tsRotate, NewLabel(tsRotate, 295), NewLabel(tsRotate, 320));
  ckAutoRotate = Translated(new QCheckBox(tsRotate), 321, 322);
  ckAutoRotate->setObjectName(QStringLiteral("ckAutoRotate"));
  frame.body->addWidget(ckAutoRotate);

  auto* choice = new QWidget(tsRotate);
  choice->setObjectName(QStringLiteral("pnRotation"));
  auto* grid = new QGridLayout(choice);
  grid->setContentsMargins(0, 0, 0, 0);
  cmbRotation = new QComboBox(choice);
  cmbRotation->setObjectName(QStringLiteral("cmbRotation"));
  Translated(cmbRotation, -1, 334);
  // Eight items with empty text; Translate sets item k to string 323 + k, so the item index is the
  // recipe's rotation number.
  for (int item = 0; item < 8; ++item) cmbRotation->addItem(QString());
  cmbRotation->setCurrentIndex(0);
  grid->addWidget(NewLabel(choice, 331), 0, 0);
  grid->addWidget(cmbRotation, 0, 1, 1, 2);
  imgRotationOriginal = new QLabel(choice);
  imgRotationOriginal->setObjectName(QStringLiteral("imgRotationOriginal"));
  imgRotationOriginal->setPixmap(QPixmap::fromImage(pxb::wizard::RotationSample()));
  // Only the original gets a picture here; the result label starts empty.
  imgRotationResult = new QLabel(choice);
  imgRotationResult->setObjectName(QStringLiteral("imgRotationResult"));
  for (QLabel* preview : {imgRotationOriginal, imgRotationResult}) {
    preview->setFixedSize(72, 72);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
  }
  grid->addWidget(NewLabel(choice, 332), 1, 1, Qt::AlignHCenter);
  grid->addWidget(NewLabel(choice, 333), 1, 2, Qt::AlignHCenter);
  grid->addWidget(imgRotationOriginal, 2, 1, Qt::AlignHCenter);
  grid->addWidget(imgRotationResult, 2, 2, Qt::AlignHCenter);
  // The empty fourth column takes the spare width, keeping the selector and previews at the left.
  grid->setColumnStretch(3, 1);
  frame.body->addWidget(choice);
  frame.body->addStretch(1);
  sbNext5 = NewButton(tsRotate, "sbNext5", 266, 267);
  frame.buttons->addWidget(sbNext5);

  connect(ckAutoRotate, &QCheckBox::toggled, this, [this](bool checked) {
    Bind([checked](FormatRecipe& recipe) { recipe.autoRotate = checked; });
    UpdateRotationControls();
  });
  connect(cmbRotation, &QComboBox::currentIndexChanged, this, [this](int item) {
    // std::max guards against the -1 a combo reports while it has no current item.
    Bind([item](FormatRecipe& recipe) { recipe.rotation = std::max(0, item); });
    UpdateRotationControls();
  });
  connect(sbNext5, &QToolButton::clicked, this, [this] { NextPage(kDirectoryPage); });
}

void TfrmBasicOptions::BuildDirectoryPage() {
  tsDirectory = Translated(NewPage(pgWizard, "tsDirectory"), 236);
  PageFrame frame =
      NewPageFrame(tsDirectory, NewLabel(tsDirectory, 296), NewLabel(tsDirectory, 268));
  frame.body->addWidget(NewLabel(tsDirectory, 269));
  auto* directory = new QHBoxLayout;
  edtOutputDir = new QLineEdit(tsDirectory);
  edtOutputDir->setObjectName(QStringLiteral("edtOutputDir"));
  Translated(edtOutputDir, -1, 270);
  btnSelOutputDir = new QToolButton(tsDirectory);
  btnSelOutputDir->setObjectName(QStringLiteral("btnSelOutputDir"));
  btnSelOutputDir->setText(QStringLiteral("..."));
  Translated(btnSelOutputDir, -1, 271);
  directory->addWidget(edtOutputDir, 1);
  directory->addWidget(btnSelOutputDir);
  frame.body->addLayout(directory);
  ckErrorLog = Translated(new QCheckBox(tsDirectory), 272, 273);
  ckErrorLog->setObjectName(QStringLiteral("ckErrorLog"));
  // A new page starts with the error log on.
  ckErrorLog->setChecked(true);
  frame.body->addWidget(ckErrorLog);
  // Label above the list, as for the folder: the longer translations need the whole width.
  cmbExistingFiles = new QComboBox(tsDirectory);
  cmbExistingFiles->setObjectName(QStringLiteral("cmbExistingFiles"));
  frame.body->addWidget(NewLabel(tsDirectory, 440));
  frame.body->addWidget(cmbExistingFiles);
  edtNameTemplate = new QLineEdit(tsDirectory);
  edtNameTemplate->setObjectName(QStringLiteral("edtNameTemplate"));
  Translated(edtNameTemplate, -1, 511);
  frame.body->addWidget(NewLabel(tsDirectory, 510));
  frame.body->addWidget(edtNameTemplate);
  lblNameProblem = Translated(new QLabel(tsDirectory), 514);
  lblNameProblem->setObjectName(QStringLiteral("lblNameProblem"));
  lblNameProblem->setWordWrap(true);
  // The warning stays hidden until the name template handler finds a problem.
  lblNameProblem->setStyleSheet(QStringLiteral("color: #b00020"));
  lblNameProblem->hide();
  frame.body->addWidget(lblNameProblem);
  ckKeepFolders = Translated(new QCheckBox(tsDirectory), 512, 513);
  ckKeepFolders->setObjectName(QStringLiteral("ckKeepFolders"));
  frame.body->addWidget(ckKeepFolders);

  frame.body->addWidget(NewLabel(tsDirectory, 274));
  auto* upload = new QHBoxLayout;
  lvUploadSites = new QListWidget(tsDirectory);
  lvUploadSites->setObjectName(QStringLiteral("lvUploadSites"));
  Translated(lvUploadSites, -1, 275);
  lvUploadSites->setMaximumHeight(64);
  // In the order of UploadSite, whose number is the row.
  for (UploadSite site : {UploadSite::kPicasa, UploadSite::kFacebook}) {
    const std::string_view name = pxb::UploadSiteListName(site);
    auto* item =
        new QListWidgetItem(QIcon(pxb::wizard::SiteIcon(site)),
                            QString::fromUtf8(name.data(), qsizetype(name.size())), lvUploadSites);
    // Sites can be selected and checked but not renamed, so itemChanged comes from check changes
    // here.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // A site is current from the start, so the credential fields always belong to one site.
  lvUploadSites->setCurrentRow(Row(UploadSite::kPicasa));
  upload->addWidget(lvUploadSites, 1);
  auto* credentials = new QGridLayout;
  imgSite = new QLabel(tsDirectory);
  imgSite->setObjectName(QStringLiteral("imgSite"));
  imgSite->setFixedSize(20, 20);
  edtUser = new QLineEdit(tsDirectory);
  edtUser->setObjectName(QStringLiteral("edtUser"));
  Translated(edtUser, -1, 278);
  edtPass = new QLineEdit(tsDirectory);
  edtPass->setObjectName(QStringLiteral("edtPass"));
  edtPass->setEchoMode(QLineEdit::Password);
  Translated(edtPass, -1, 279);
  credentials->addWidget(imgSite, 0, 0);
  credentials->addWidget(NewLabel(tsDirectory, 276), 0, 1);
  credentials->addWidget(edtUser, 0, 2);
  credentials->addWidget(NewLabel(tsDirectory, 277), 1, 1);
  credentials->addWidget(edtPass, 1, 2);
  upload->addLayout(credentials, 1);
  frame.body->addLayout(upload);
  frame.body->addStretch(1);
  sbNext3 = NewButton(tsDirectory, "sbNext3", 280, 281);
  frame.buttons->addWidget(sbNext3);

  connect(btnSelOutputDir, &QToolButton::clicked, this, &TfrmBasicOptions::ChooseOutputDirectory);
  connect(edtOutputDir, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Capturing text by reference is fine because Bind runs the change at once, inside this
    // handler.
    Bind([&text](FormatRecipe& recipe) { recipe.outputDirectory = ToStd(text); });
  });
  connect(ckErrorLog, &QCheckBox::toggled, this, [this](bool checked) {
    Bind([checked](FormatRecipe& recipe) { recipe.writeLog = checked; });
  });
  connect(cmbExistingFiles, &QComboBox::currentIndexChanged, this, [this](int item) {
    Bind([item](FormatRecipe& recipe) { recipe.existingFiles = item; });
  });
  connect(edtNameTemplate, &QLineEdit::textChanged, this, [this](const QString& text) {
    Bind([&text](FormatRecipe& recipe) { recipe.nameTemplate = ToStd(text); });
    // A name that would leave the output folder is never saved into a format.
    const bool usable = CheckNameTemplate(ToStd(text)).empty();
    lblNameProblem->setVisible(!usable);
    sbNext3->setEnabled(usable);
    UpdateReviewButtons();
  });
  connect(ckKeepFolders, &QCheckBox::toggled, this, [this](bool checked) {
    Bind([checked](FormatRecipe& recipe) { recipe.keepFolders = checked; });
  });
  connect(lvUploadSites, &QListWidget::currentRowChanged, this,
          &TfrmBasicOptions::RefreshUploadSite);
  connect(lvUploadSites, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = lvUploadSites->row(item);
    // Only the two known rows reach the recipe; the row is cast back to UploadSite, relying on the
    // same row order as the fill loop.
    if (row == Row(UploadSite::kPicasa) || row == Row(UploadSite::kFacebook)) {
      const bool checked = item->checkState() == Qt::Checked;
      Bind([row, checked](FormatRecipe& recipe) {
        recipe.SiteOf(static_cast<UploadSite>(row)).checked = checked;
      });
    }
    // Checking a site also selects it, so its credentials show.
    if (lvUploadSites->currentItem() != item) {
      lvUploadSites->setCurrentItem(item);
    } else {
      // When the item is already current, currentRowChanged does not fire, so the credentials are
      // refreshed here directly.
      RefreshUploadSite();
    }
  });
  // textEdited fires only for user typing, not for setText, so filling the fields for another site
  // does not store them back; editingFinished also stores when focus leaves or Enter is pressed.
  connect(edtUser, &QLineEdit::textEdited, this, &TfrmBasicOptions::StoreCredentials);
  connect(edtPass, &QLineEdit::textEdited, this, &TfrmBasicOptions::StoreCredentials);
  connect(edtUser, &QLineEdit::editingFinished, this, &TfrmBasicOptions::StoreCredentials);
  connect(edtPass, &QLineEdit::editingFinished, this, &TfrmBasicOptions::StoreCredentials);
  connect(sbNext3, &QToolButton::clicked, this, [this] { NextPage(kReviewPage); });
}

void TfrmBasicOptions::BuildReviewPage() {
  tsReview = Translated(NewPage(pgWizard, "tsReview"), 237);
  PageFrame frame = NewPageFrame(tsReview, NewLabel(tsReview, 297), NewLabel(tsReview, 282));
  memoSummary = new QPlainTextEdit(tsReview);
  memoSummary->setObjectName(QStringLiteral("memoSummary"));
  memoSummary->setReadOnly(true);
  frame.body->addWidget(memoSummary, 1);
  sbSave = NewButton(tsReview, "sbSave", 283, 284);
  sbAccept = NewButton(tsReview, "sbAccept", 285, 286);
  sbCancel = NewButton(tsReview, "sbCancel", 287, 288);
  // Index 0 is before the row's stretch, so Save sits at the left and Accept and Cancel at the
  // right.
  frame.buttons->insertWidget(0, sbSave);
  frame.buttons->addWidget(sbAccept);
  frame.buttons->addWidget(sbCancel);

  connect(sbSave, &QToolButton::clicked, this, &TfrmBasicOptions::SaveToFile);
  connect(sbAccept, &QToolButton::clicked, this, &TfrmBasicOptions::Accept);
  connect(sbCancel, &QToolButton::clicked, this, &QDialog::reject);
  // The summary is rebuilt each time the review page is shown, so it reflects edits made on the
  // other pages.
  connect(pgWizard, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == kReviewPage) FillSummary();
  });
  // These connections are made here because the review buttons exist only now; the format and
  // directory pages must therefore be built before this one.
  connect(cmbOutputFormat, &QComboBox::currentIndexChanged, this,
          &TfrmBasicOptions::UpdateReviewButtons);
  connect(edtOutputDir, &QLineEdit::textChanged, this, &TfrmBasicOptions::UpdateReviewButtons);
}

void TfrmBasicOptions::ShowCropItems() {
  // The flag is saved and restored rather than cleared, because Translate calls this while it has
  // the flag set and must keep it set afterwards.
  const bool wasShowing = showingRecipe_;
  showingRecipe_ = true;
  cmbCrop->clear();
  // Strings 483 to 487 by item; 495 for a crop of a loaded format that the list does not have.
  const int offered = static_cast<int>(FormatRecipe::kCropAspects.size());
  for (int item = 0; item < offered; ++item) cmbCrop->addItem(T(483 + item));
  // The extra item exists only while the recipe's crop is kCropKept, so its index is always the
  // number of offered crops.
  if (recipe_.crop == FormatRecipe::kCropKept) cmbCrop->addItem(T(495));
  cmbCrop->setCurrentIndex(recipe_.crop == FormatRecipe::kCropKept ? offered
                                                                   : std::max(0, recipe_.crop));
  showingRecipe_ = wasShowing;
}

void TfrmBasicOptions::Translate() {
  // Refilling the lists passes their selections through -1; the recipe keeps its choices.
  showingRecipe_ = true;
  pxb::ui::TranslateControl(this, 232);
  for (const Translation& t : translations_) {
    if (t.caption == -1) {
      if (auto* widget = qobject_cast<QWidget*>(t.component)) widget->setToolTip(T(t.hint));
    } else {
      pxb::ui::TranslateComponent(t.component, t.caption, t.hint);
    }
  }
  // The format index is restored as it was, so an empty selection stays empty, while the mode and
  // existing-files lists below fall back to item 0 through std::max.
  const int format = cmbOutputFormat->currentIndex();
  cmbOutputFormat->clear();
  for (int item = 0; item < FormatRecipe::kFileFormatCount; ++item) {
    cmbOutputFormat->addItem(T(FormatRecipe::FileFormatText(item)));
  }
  cmbOutputFormat->setCurrentIndex(format);
  const int mode = std::max(0, cmbOutputMode->currentIndex());
  cmbOutputMode->clear();
  // Strings 435 to 437 are the three modes, their index being the recipe's outputMode.
  for (int number = 435; number <= 437; ++number) cmbOutputMode->addItem(T(number));
  cmbOutputMode->setCurrentIndex(mode);
  const int existing = std::max(0, cmbExistingFiles->currentIndex());
  cmbExistingFiles->clear();
  for (int number = 441; number <= 443; ++number) cmbExistingFiles->addItem(T(number));
  cmbExistingFiles->setCurrentIndex(existing);
  for (int item = 0; item < cmbRotation->count(); ++item) {
    cmbRotation->setItemText(item, T(323 + item));
  }
  ShowCropItems();
  // The same two-entry filter serves loading and saving: .pbf definition files first, then all
  // files.
  const QString filter = T(291) + QStringLiteral(" (*.pbf);;") + T(292) + QStringLiteral(" (*)");
  odLoadFormat->setNameFilter(filter);
  sdSaveFormat->setNameFilter(filter);
  // The flag ends false whatever it was before, so Translate is not meant to run in the middle of
  // ShowRecipe.
  showingRecipe_ = false;
  // Layout direction is applied after all texts are set, once per translation.
  pxb::ui::ApplyLanguageDirection(this);
}
