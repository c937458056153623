#include "outputformat/ui/Optionswizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string>

#include "core/qor_stringlist.h"
#include "editors/launcher/editorlauncher.h"
#include "platform/atomicfile.h"
#include "platform/inifile.h"
#include "platform/process.h"
#include "plugins/options/gif_save_options.h"
#include "plugins/options/jpeg_save_options.h"
#include "plugins/options/resize_options.h"
#include "plugins/options/rotate_options.h"
#include "translation/qor_translator.h"
#include "translation/uitranslator.h"

using ns_qorlib::qor_String;
using pxb::options::GifSaveOptions;
using pxb::options::JpegSaveOptions;
using pxb::options::ReadMode;
using pxb::options::ResizeOptions;
using pxb::options::ResizePrepareOptions;
using pxb::options::RotateOptions;

namespace {

constexpr int kMaximumSize = 32767;

constexpr char kResizeName[] = "Process - Resize";
constexpr char kRotateName[] = "Process - Rotate";
constexpr char kJpegSaveName[] = "Save - Save JPEG";

// Direction written for each item of cmbRotation (item 0 writes no rotate operation).
constexpr std::array<int, 8> kDirectionOfRotation = {1, 6, 8, 3, 2, 4, 5, 7};

struct SaveFunction {
  int32_t index;
  const char* name;
  const char* shortName;  // the format's name in the main window's list
  int baseQuality;        // JPEG only
};

// By item of cmbOutputFormat.
constexpr std::array<SaveFunction, 7> kSaveFunctions = {{
    {kOperationSaveBitmap, "Save - Save Bitmap", "BMP", 0},
    {kOperationSaveGif, "Save - Save GIF", "GIF", 0},
    {kOperationSaveJpeg, kJpegSaveName, "JPG", 50},
    {kOperationSaveJpeg, kJpegSaveName, "JPG", 75},
    {kOperationSaveJpeg, kJpegSaveName, "JPG", 95},
    {kOperationSavePng, "Save - Save PNG", "PNG", 0},
    {kOperationSaveTiff, "Save - Save TIFF", "TIFF", 0},
}};

qor_String ToQor(const QString& text) { return qor_String(text.toUtf8().constData()); }
QString FromQor(const qor_String& text) { return QString::fromUtf8(text.CStr()); }
std::string ToStd(const QString& text) { return text.toUtf8().toStdString(); }

QString T(int number) { return pxb::ui::Text(number); }

int RotationOfDirection(int direction) {
  for (size_t item = 1; item < kDirectionOfRotation.size(); ++item) {
    if (kDirectionOfRotation[item] == direction) return static_cast<int>(item);
  }
  return 0;
}

// The JPEG item a stored quality stands for.
int JpegItemOfQuality(int quality) {
  if (quality >= 0 && quality <= 50) return TfrmBasicOptions::kJpegLow;
  if (quality >= 76 && quality <= 100) return TfrmBasicOptions::kJpegHigh;
  return TfrmBasicOptions::kJpegAverage;
}

// Whether a stored quality may stay with the chosen base quality.
bool QualitySuits(int quality, int baseQuality) {
  if (quality <= 50) return baseQuality == 50;
  if (quality <= 75) return baseQuality == 50 || baseQuality == 75;
  return baseQuality == 75 || baseQuality == 95;
}

// The key=value lines of one section, as the option editors and the JPEG writer see them.
QStringList SectionLines(const pxb::IniDocument& file, const char* section) {
  QStringList lines;
  for (const std::string& key : file.Keys(section)) {
    lines << QString::fromStdString(key + "=" + file.ReadString(section, key, ""));
  }
  return lines;
}

// Appends the lines of an option text to the operation's.
void AddLines(PXBOperation& operation, const std::string& text) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    operation.AddLine(text.substr(start, end - start).c_str());
    start = end + 2;
  }
}

// Appends the section a declaration writes to the operation's option text.
template <typename Options>
void AddOptions(PXBOperation& operation, const Options& options) {
  pxb::IniDocument section;
  options.Write(&section);
  AddLines(operation, section.Text());
}

// The JPEG option lines with the quality the chosen item takes: a stored quality stays where it
// suits the item's base quality (text that is no number counts as the base), otherwise the base
// quality replaces it at the end.
std::string JpegOptionText(const QStringList& lines, int baseQuality) {
  std::string text = std::string("[") + JpegSaveOptions::kSection + "]\r\n";
  for (const QString& line : lines) text += ToStd(line) + "\r\n";
  pxb::IniDocument options = pxb::IniDocument::Parse(text);
  pxb::options::RangeKey quality = JpegSaveOptions::kQuality;
  quality.def = baseQuality;
  const bool stored = options.KeyExists(JpegSaveOptions::kSection, quality.name);
  pxb::options::OptionReader reader(options, JpegSaveOptions::kSection, ReadMode::kAsStored);
  if (!stored || !QualitySuits(reader.Read(quality), baseQuality)) {
    options.DeleteKey(JpegSaveOptions::kSection, quality.name);
    pxb::options::OptionWriter(&options, JpegSaveOptions::kSection).Write(quality, baseQuality);
  }
  return options.Text();
}

QString JoinPath(const QString& directory, const QString& name) {
  return directory.endsWith(QLatin1Char('/')) ? directory + name
                                              : directory + QLatin1Char('/') + name;
}

// An asymmetric sample picture, so that every turn and flip looks different.
QImage RotationSample() {
  QImage image(48, 64, QImage::Format_RGB32);
  image.fill(QColor(0xf4, 0xf1, 0xe8));
  QPainter painter(&image);
  painter.fillRect(10, 8, 8, 48, QColor(0x1f, 0x4e, 0x96));
  painter.fillRect(10, 8, 28, 8, QColor(0x1f, 0x4e, 0x96));
  painter.fillRect(10, 28, 20, 7, QColor(0x1f, 0x4e, 0x96));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xd0, 0x30, 0x30));
  painter.drawEllipse(QPoint(38, 50), 5, 5);
  painter.end();
  return image;
}

// The sample as the rotate function turns it for a direction code.
QImage Rotated(const QImage& image, int direction) {
  const QTransform clockwise = QTransform().rotate(90);
  const QTransform counterClockwise = QTransform().rotate(-90);
  switch (direction) {
    case 2:
      return image.mirrored(true, false);
    case 3:
      return image.transformed(QTransform().rotate(180));
    case 4:
      return image.mirrored(false, true);
    case 5:
      return image.transformed(clockwise).mirrored(true, false);
    case 6:
      return image.transformed(clockwise);
    case 7:
      return image.transformed(counterClockwise).mirrored(true, false);
    case 8:
      return image.transformed(counterClockwise);
    default:
      return image;
  }
}

QPixmap SiteIcon(const QColor& colour, const QString& letter) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(QRectF(0, 0, 20, 20), 4, 4);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(14);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, letter);
  return pixmap;
}

}  // namespace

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
  for (QFileDialog* dialog : {odLoadFormat, sdSaveFormat}) dialog->setDefaultSuffix("pbf");

  Translate();
  ApplyOutputFormatChange();
  UpdateResizeButton();
  UpdateRotationControls();
  resize(600, 430);
}

TfrmBasicOptions::~TfrmBasicOptions() = default;

QLabel* TfrmBasicOptions::NewLabel(QWidget* page, int caption) {
  auto* label = new QLabel(page);
  label->setWordWrap(true);
  return Translated(label, caption);
}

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

QWidget* NewPage(QTabWidget* tabs, const char* name) {
  auto* page = new QWidget(tabs);
  page->setObjectName(QLatin1String(name));
  tabs->addTab(page, QString());
  return page;
}

}  // namespace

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
  options->addWidget(sbLoad);
  options->addStretch(1);
  options->addWidget(sbAdvancedJPEG);
  frame.body->addLayout(options);
  frame.body->addStretch(1);
  sbNext1 = NewButton(tsFormat, "sbNext1", 253, 254);
  frame.buttons->addWidget(sbNext1);

  connect(cmbOutputFormat, &QComboBox::currentIndexChanged, this,
          &TfrmBasicOptions::ApplyOutputFormatChange);
  connect(cmbOutputMode, &QComboBox::currentIndexChanged, this,
          &TfrmBasicOptions::ApplyOutputFormatChange);
  connect(sbLoad, &QToolButton::clicked, this, &TfrmBasicOptions::LoadFromFile);
  connect(sbAdvancedJPEG, &QToolButton::clicked, this, &TfrmBasicOptions::AdvancedJpeg);
  connect(sbNext1, &QToolButton::clicked, this, [this] { NextPage(kSizePage); });
}

void TfrmBasicOptions::BuildSizePage() {
  tsSize = Translated(NewPage(pgWizard, "tsSize"), 234);
  PageFrame frame = NewPageFrame(tsSize, NewLabel(tsSize, 294), NewLabel(tsSize, 255));
  auto* form = new QFormLayout;
  auto newSize = [this](const char* upDownName, const char* editName, int hint) {
    auto* upDown = new QSpinBox(tsSize);
    upDown->setObjectName(QLatin1String(upDownName));
    upDown->setRange(0, kMaximumSize);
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
  auto* options = new QHBoxLayout;
  sbResizeOptions = NewButton(tsSize, "sbResizeOptions", 262, 263);
  options->addStretch(1);
  options->addWidget(sbResizeOptions);
  frame.body->addLayout(options);
  frame.body->addStretch(1);
  sbNext2 = NewButton(tsSize, "sbNext2", 264, 265);
  frame.buttons->addWidget(sbNext2);

  connect(udWidth, &QSpinBox::valueChanged, this, &TfrmBasicOptions::UpdateResizeButton);
  connect(udHeight, &QSpinBox::valueChanged, this, &TfrmBasicOptions::UpdateResizeButton);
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
  for (int item = 0; item < 8; ++item) cmbRotation->addItem(QString());
  cmbRotation->setCurrentIndex(0);
  grid->addWidget(NewLabel(choice, 331), 0, 0);
  grid->addWidget(cmbRotation, 0, 1, 1, 2);
  imgRotationOriginal = new QLabel(choice);
  imgRotationOriginal->setObjectName(QStringLiteral("imgRotationOriginal"));
  imgRotationOriginal->setPixmap(QPixmap::fromImage(RotationSample()));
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
  grid->setColumnStretch(3, 1);
  frame.body->addWidget(choice);
  frame.body->addStretch(1);
  sbNext5 = NewButton(tsRotate, "sbNext5", 266, 267);
  frame.buttons->addWidget(sbNext5);

  connect(ckAutoRotate, &QCheckBox::toggled, this, &TfrmBasicOptions::UpdateRotationControls);
  connect(cmbRotation, &QComboBox::currentIndexChanged, this,
          &TfrmBasicOptions::UpdateRotationControls);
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
  ckErrorLog->setChecked(true);
  frame.body->addWidget(ckErrorLog);
  // Label above the list, as for the folder: the longer translations need the whole width.
  cmbExistingFiles = new QComboBox(tsDirectory);
  cmbExistingFiles->setObjectName(QStringLiteral("cmbExistingFiles"));
  frame.body->addWidget(NewLabel(tsDirectory, 440));
  frame.body->addWidget(cmbExistingFiles);

  frame.body->addWidget(NewLabel(tsDirectory, 274));
  auto* upload = new QHBoxLayout;
  lvUploadSites = new QListWidget(tsDirectory);
  lvUploadSites->setObjectName(QStringLiteral("lvUploadSites"));
  Translated(lvUploadSites, -1, 275);
  lvUploadSites->setMaximumHeight(64);
  const std::pair<const char*, QPixmap> sites[] = {
      {"Google Picasa", SiteIcon(QColor(0x4a, 0x8a, 0xf4), QStringLiteral("P"))},
      {"Facebook", SiteIcon(QColor(0x3b, 0x59, 0x98), QStringLiteral("f"))},
  };
  for (const auto& [name, icon] : sites) {
    auto* item = new QListWidgetItem(QIcon(icon), QLatin1String(name), lvUploadSites);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  lvUploadSites->setCurrentRow(kPicasa);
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
  connect(lvUploadSites, &QListWidget::currentRowChanged, this,
          &TfrmBasicOptions::RefreshUploadSite);
  connect(lvUploadSites, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Checking a site also selects it, so its credentials show.
    if (lvUploadSites->currentItem() != item) {
      lvUploadSites->setCurrentItem(item);
    } else {
      RefreshUploadSite();
    }
  });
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
  frame.buttons->insertWidget(0, sbSave);
  frame.buttons->addWidget(sbAccept);
  frame.buttons->addWidget(sbCancel);

  connect(sbSave, &QToolButton::clicked, this, &TfrmBasicOptions::SaveToFile);
  connect(sbAccept, &QToolButton::clicked, this, &TfrmBasicOptions::Accept);
  connect(sbCancel, &QToolButton::clicked, this, &QDialog::reject);
  connect(pgWizard, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == kReviewPage) FillSummary();
  });
  connect(cmbOutputFormat, &QComboBox::currentIndexChanged, this,
          &TfrmBasicOptions::UpdateReviewButtons);
  connect(edtOutputDir, &QLineEdit::textChanged, this, &TfrmBasicOptions::UpdateReviewButtons);
}

void TfrmBasicOptions::Translate() {
  pxb::ui::TranslateControl(this, 232);
  for (const Translation& t : translations_) {
    if (t.caption == -1) {
      if (auto* widget = qobject_cast<QWidget*>(t.component)) widget->setToolTip(T(t.hint));
    } else {
      pxb::ui::TranslateComponent(t.component, t.caption, t.hint);
    }
  }
  const int format = cmbOutputFormat->currentIndex();
  cmbOutputFormat->clear();
  for (int number = 241; number <= 247; ++number) cmbOutputFormat->addItem(T(number));
  cmbOutputFormat->setCurrentIndex(format);
  const int mode = std::max(0, cmbOutputMode->currentIndex());
  cmbOutputMode->clear();
  for (int number = 435; number <= 437; ++number) cmbOutputMode->addItem(T(number));
  cmbOutputMode->setCurrentIndex(mode);
  const int existing = std::max(0, cmbExistingFiles->currentIndex());
  cmbExistingFiles->clear();
  for (int number = 441; number <= 443; ++number) cmbExistingFiles->addItem(T(number));
  cmbExistingFiles->setCurrentIndex(existing);
  for (int item = 0; item < cmbRotation->count(); ++item) {
    cmbRotation->setItemText(item, T(323 + item));
  }
  const QString filter = T(291) + QStringLiteral(" (*.pbf);;") + T(292) + QStringLiteral(" (*)");
  odLoadFormat->setNameFilter(filter);
  sdSaveFormat->setNameFilter(filter);
  pxb::ui::ApplyLanguageDirection(this);
}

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

void TfrmBasicOptions::NextPage(int tag) {
  if (tag == kReviewPage && !LeaveDirectoryPage()) return;
  ShowPage(tag);
}

bool TfrmBasicOptions::LeaveDirectoryPage() {
  StoreCredentials();
  const QString directory = edtOutputDir->text();
  // Three characters or fewer name a root ("C:\" where the program began), which always exists.
  if (QFileInfo(directory).isDir() || directory.size() <= 3) return true;
  bool created = false;
  if (QMessageBox::question(this, T(24), T(27), QMessageBox::Yes | QMessageBox::No) ==
      QMessageBox::Yes) {
    created = ns_qorlib::CreateDirectoryPath(ToStd(directory).c_str(), true) == 0;
    if (!created) QMessageBox::critical(this, T(24), T(28));
  }
  if (!created) edtOutputDir->setFocus();
  return created;
}

void TfrmBasicOptions::ApplyOutputFormatChange() {
  const int format = cmbOutputFormat->currentIndex();
  // Only JPEG and PNG files can go to the upload sites.
  const bool uploadable = format >= kJpegLow && format <= kPng;
  for (UploadCredentials& site : sites_) site.allowed = uploadable;
  lvUploadSites->setEnabled(uploadable);
  RefreshUploadSite();
  sbAdvancedJPEG->setVisible(format >= kJpegLow && format <= kJpegHigh);
}

void TfrmBasicOptions::RefreshUploadSite() {
  const int site = lvUploadSites->currentRow();
  const bool known = site == kPicasa || site == kFacebook;
  edtUser->setText(known ? sites_[site].user : QString());
  edtPass->setText(known ? sites_[site].password : QString());
  imgSite->setPixmap(known ? lvUploadSites->item(site)->icon().pixmap(20, 20) : QPixmap());
  // Facebook asks for its login in a browser window at upload time.
  const bool editable = known && sites_[site].allowed &&
                        lvUploadSites->item(site)->checkState() == Qt::Checked && site != kFacebook;
  for (QLineEdit* field : {edtUser, edtPass}) {
    field->setEnabled(editable);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, editable ? this->palette().color(QPalette::Base)
                                              : this->palette().color(QPalette::Window));
    field->setPalette(palette);
  }
}

void TfrmBasicOptions::StoreCredentials() {
  const int site = lvUploadSites->currentRow();
  if (site != kPicasa && site != kFacebook) return;
  if (!edtUser->isEnabled()) return;
  sites_[site].user = edtUser->text();
  sites_[site].password = edtPass->text();
}

bool TfrmBasicOptions::UploadsTo(int site) const {
  return sites_[site].allowed && lvUploadSites->item(site)->checkState() == Qt::Checked;
}

bool TfrmBasicOptions::PicasaChecked() const { return UploadsTo(kPicasa); }
bool TfrmBasicOptions::FacebookChecked() const { return UploadsTo(kFacebook); }

void TfrmBasicOptions::UpdateResizeButton() {
  sbResizeOptions->setVisible(udWidth->value() + udHeight->value() != 0);
}

void TfrmBasicOptions::UpdateRotationControls() {
  const bool automatic = ckAutoRotate->isChecked();
  cmbRotation->parentWidget()->setVisible(!automatic);
  const int item = std::max(0, cmbRotation->currentIndex());
  imgRotationResult->setPixmap(
      QPixmap::fromImage(Rotated(RotationSample(), kDirectionOfRotation[item])));
}

void TfrmBasicOptions::UpdateReviewButtons() {
  const bool complete = cmbOutputFormat->currentIndex() >= 0 && !edtOutputDir->text().isEmpty();
  sbAccept->setEnabled(complete);
  sbSave->setEnabled(complete);
}

void TfrmBasicOptions::FillSummary() {
  StoreCredentials();
  auto dimension = [this](int value, int before, int automatic) {
    if (value == 0) return T(automatic);
    return T(before) + QString::number(value) +
           (ckPercentage->isChecked() ? QStringLiteral("%") : QString());
  };
  QStringList lines;
  lines << T(298) << QString() << T(299) + cmbOutputFormat->currentText() + QLatin1Char('.')
        << T(305) + dimension(udWidth->value(), 301, 302) + T(306) +
               dimension(udHeight->value(), 303, 304) + QLatin1Char('.')
        << QString() << T(307) + edtOutputDir->text() + QLatin1Char('.')
        << T(ckErrorLog->isChecked() ? 308 : 309);
  if (UploadsTo(kPicasa)) {
    lines << QString();
    lines << (sites_[kPicasa].user.isEmpty() ? T(310) : T(313) + sites_[kPicasa].user);
  }
  if (UploadsTo(kFacebook)) {
    lines << QString();
    lines << (sites_[kFacebook].user.isEmpty() ? T(312) : T(315) + sites_[kFacebook].user);
  }
  memoSummary->setPlainText(lines.join(QLatin1Char('\n')));
  UpdateReviewButtons();
}

PXBOperation TfrmBasicOptions::SaveOperation(int outputFormat) const {
  const SaveFunction& function = kSaveFunctions[outputFormat];
  PXBOperation operation(function.index, function.name, "");
  if (function.index == kOperationSaveGif) {
    AddOptions(operation, GifSaveOptions{.outputMode = cmbOutputMode->currentIndex()});
  } else if (function.index == kOperationSaveJpeg) {
    AddLines(operation, JpegOptionText(jpegOptionLines_, function.baseQuality));
  }
  return operation;
}

bool TfrmBasicOptions::Write(const QString& path) {
  StoreCredentials();
  PXBOutputFormat& format = *format_;
  const QString directory = edtOutputDir->text();
  format.SetOutputDirectory(ToQor(directory));
  // Unchecked keeps the log settings the format already had.
  if (ckErrorLog->isChecked()) {
    format.SetLogFile(ToQor(JoinPath(directory, QStringLiteral("processing.log"))), 1);
  }

  const int width = udWidth->value();
  const int height = udHeight->value();
  if (width != 0 || height != 0) {
    PXBOperation resize(kOperationResize, kResizeName, "");
    AddOptions(resize,
               ResizePrepareOptions{
                   .width = width, .height = height, .percentage = ckPercentage->isChecked()});
    AddOptions(resize, resizeOptions_);
    format.AddOrReplaceOperation(resize);
  } else {
    format.RemoveOperation(kOperationResize);
  }

  const int rotation = std::max(0, cmbRotation->currentIndex());
  if (ckAutoRotate->isChecked() || rotation != 0) {
    PXBOperation rotate(kOperationRotate, kRotateName, "");
    AddOptions(rotate, RotateOptions{.direction = ckAutoRotate->isChecked()
                                                      ? RotateOptions::kAutomatic
                                                      : kDirectionOfRotation[rotation]});
    format.AddOrReplaceOperation(rotate);
  } else {
    format.RemoveOperation(kOperationRotate);
  }

  // Without a chosen output file format there is no save function to name; the chain keeps the
  // save operations it has, so no operation without a function is ever written.
  const int outputFormat = cmbOutputFormat->currentIndex();
  if (outputFormat >= kBitmap && outputFormat <= kTiff) {
    // The chosen save replaces every other one: a format edited from JPEG to PNG writes PNG only.
    const int32_t chosen = kSaveFunctions[outputFormat].index;
    std::vector<int32_t> otherSaves;
    for (uint32_t i = 0; i < format.OperationCount(); ++i) {
      const PXBOperation& operation = *format.Operation(i);
      if (operation.Name().StartsWith("Save") && operation.Index() != chosen) {
        otherSaves.push_back(operation.Index());
      }
    }
    for (int32_t index : otherSaves) format.RemoveOperation(index);
    format.AddOrReplaceOperation(SaveOperation(outputFormat));
  }

  format.SetPicasaUpload(UploadsTo(kPicasa) ? 1 : 0, ToQor(sites_[kPicasa].user),
                         ToQor(sites_[kPicasa].password));
  format.SetFacebookUpload(UploadsTo(kFacebook) ? 1 : 0);
  if (cmbOutputMode->currentIndex() >= 0) format.SetOutputMode(cmbOutputMode->currentIndex());
  format.SetExistingFiles(std::max(0, cmbExistingFiles->currentIndex()));
  return format.Save(ToStd(path).c_str()) == PXBOutputFormat::kSaved;
}

void TfrmBasicOptions::LoadFormat(const QString& path) {
  PXBOutputFormat& format = *format_;
  format.Load(ToStd(path).c_str());
  const int mode = format.OutputMode();
  cmbOutputMode->setCurrentIndex(mode >= 0 && mode < cmbOutputMode->count() ? mode : -1);
  edtOutputDir->setText(FromQor(format.OutputDirectory()));
  ckErrorLog->setChecked(format.LogOverwrite() == 1);
  cmbExistingFiles->setCurrentIndex(format.ExistingFiles());
  lvUploadSites->item(kPicasa)->setCheckState(format.PicasaUpload() ? Qt::Checked : Qt::Unchecked);
  if (format.PicasaUpload()) {
    sites_[kPicasa].user = FromQor(format.PicasaUser());
    sites_[kPicasa].password = FromQor(format.PicasaPassword());
  }
  lvUploadSites->item(kFacebook)->setCheckState(format.FacebookUpload() ? Qt::Checked
                                                                        : Qt::Unchecked);

  udWidth->setValue(0);
  udHeight->setValue(0);
  ckPercentage->setChecked(false);
  resizeOptions_ = ResizeOptions();
  ckAutoRotate->setChecked(false);
  cmbRotation->setCurrentIndex(0);

  for (uint32_t position = 0; position < format.OperationCount(); ++position) {
    const PXBOperation* operation = format.Operation(position);
    const pxb::IniDocument options = pxb::IniDocument::Parse(operation->OptionTextBlock());
    const std::string name = operation->Name().CStr();
    // Values are taken as stored: the wizard carries on what it does not change.
    if (name == kResizeName) {
      ResizePrepareOptions prepare;
      prepare.Read(options, ReadMode::kAsStored);
      udWidth->setValue(prepare.width);
      udHeight->setValue(prepare.height);
      ckPercentage->setChecked(prepare.percentage);
      resizeOptions_.Read(options, ReadMode::kAsStored);
    } else if (name == kRotateName) {
      RotateOptions rotate;
      rotate.Read(options, ReadMode::kAsStored);
      ckAutoRotate->setChecked(rotate.direction == RotateOptions::kAutomatic);
      cmbRotation->setCurrentIndex(RotationOfDirection(rotate.direction));
    } else if (name == kJpegSaveName) {
      JpegSaveOptions jpeg;
      jpeg.Read(options, ReadMode::kAsStored);
      cmbOutputFormat->setCurrentIndex(JpegItemOfQuality(jpeg.quality));
      jpegOptionLines_ = SectionLines(options, JpegSaveOptions::kSection);
    } else {
      for (size_t item = 0; item < kSaveFunctions.size(); ++item) {
        if (name == kSaveFunctions[item].name) cmbOutputFormat->setCurrentIndex(int(item));
      }
    }
  }
  ApplyOutputFormatChange();
  UpdateReviewButtons();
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
  const int outputFormat = cmbOutputFormat->currentIndex();
  formatName_ = outputFormat >= kBitmap && outputFormat <= kTiff
                    ? QLatin1String(kSaveFunctions[outputFormat].shortName)
                    : QString();
  shortDescription_ = T(316) + edtWidth->text() + QLatin1Char('x') + edtHeight->text();
  outputDirectory_ = edtOutputDir->text();
  accept();
}

void TfrmBasicOptions::LoadFromFile() {
  odLoadFormat->selectFile(QString());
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

int TfrmBasicOptions::RunAdvancedEditor(const char* operationName, const char* program,
                                        const char* section, QString* temporaryFile) {
  temporaryFile->clear();
  if (definitionPath_.isEmpty()) return pxb::kStillActive;
  Write(definitionPath_);

  const pxb::IniDocument definition = pxb::IniFile(ToStd(definitionPath_)).Snapshot();
  std::string optionFile;
  for (int n = 0;; ++n) {
    const std::string prefix = "Operation " + std::to_string(n);
    const std::string name = definition.ReadString("FormatData", prefix + " Name", "");
    if (name.empty()) break;
    if (name == operationName) {
      optionFile = definition.ReadString("FormatData", prefix + " Parameter 0", "");
      break;
    }
  }
  // An operation that is not in the chain has no options to edit.
  if (optionFile.empty()) return pxb::kStillActive;

  // The editor works on a copy, so the format's own file changes only through Write.
  const std::string copy = optionFile + ".temporary";
  pxb::IniDocument options;
  options.Load(optionFile);
  options.WriteInteger("GUI", "Language", ns_qorlib::Translator().CurrentNumber());
  if (!options.Save(copy)) return pxb::kStillActive;
  *temporaryFile = QString::fromStdString(copy);
  return pxb::editors::RunOptionEditor(pluginDirectory_, QLatin1String(program),
                                       QLatin1String(section), *temporaryFile);
}

void TfrmBasicOptions::AdvancedJpeg() {
  QString copy;
  if (RunAdvancedEditor(kJpegSaveName, "jpgopts", JpegSaveOptions::kSection, &copy) == 0) {
    pxb::IniDocument options;
    options.Load(ToStd(copy));
    jpegOptionLines_ = SectionLines(options, JpegSaveOptions::kSection);
  }
  if (!copy.isEmpty()) QFile::remove(copy);
}

void TfrmBasicOptions::AdvancedResize() {
  QString copy;
  if (RunAdvancedEditor(kResizeName, "sizeopts", ResizeOptions::kSection, &copy) == 0) {
    pxb::IniDocument options;
    options.Load(ToStd(copy));
    resizeOptions_.Read(options, ReadMode::kAsStored);
  }
  if (!copy.isEmpty()) QFile::remove(copy);
}
