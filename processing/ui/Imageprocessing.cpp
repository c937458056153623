/*
 * Builds and drives the processing-steps dialog. A list of steps on the left switches a stack of
 * four option pages. The controls on those pages are read into a ProcessingSteps by Steps() and
 * written back by SetSteps(). A timer runs the active steps on the sample's thumbnail and paints
 * the result into whichever of the two small preview slots was last clicked, so the other slot
 * keeps an older result to compare. The Preview button runs the same steps on the full sample into
 * a separate window, and Accept passes the steps to AcceptSteps and keeps the summary it returns.
 * Both preview paths return false until SetPluginRegistry has supplied a registry.
 */
#include "processing/ui/Imageprocessing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "pluginhost/pluginregistry.h"
#include "processing/previewmath.h"
#include "processing/steprun.h"
#include "processing/ui/Imageprocessing_watermark.h"
#include "processing/ui/Previewprocessing.h"
#include "translation/ui/uitranslator.h"

namespace {

using pxb::processing::kStepCount;
using pxb::processing::Limits;
using pxb::processing::ProcessingSteps;

// Milliseconds between timer ticks of the small previews; every tick runs each active step again
// on the thumbnail, so a shorter interval means more work per second.
constexpr int kPreviewIntervalMs = 350;
// Side in pixels of the original box and both preview boxes; RefreshPreview also uses it as the
// watermark limit when the sample is not thumbnail-sized.
constexpr int kBoxSize = 128;

// The colours of the colour boxes, as Windows colour values 0x00BBGGRR.
constexpr uint32_t kColors[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Takes the low byte as red, the next as green and the third as blue, so 0x0000FF gives pure red
// and 0xFF0000 pure blue.
QColor FromWindows(uint32_t color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// One swatch per entry of kColors, in that order; each item's data is the raw colour value, which
// ColorOf and SelectColor read back, and its text stays empty.
QComboBox* ColorBox(QWidget* parent, const char* name, int swatchWidth = 64) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  // Swatches without names: the language files have no colour names, and a swatch needs none.
  const QSize size(swatchWidth, 14);
  box->setIconSize(size);
  for (uint32_t color : kColors) {
    QPixmap swatch(size);
    swatch.fill(FromWindows(color));
    // The painter is a temporary, so it finishes drawing the one-pixel outline in its default pen
    // before the pixmap goes into the icon; the outline keeps light swatches such as white
    // visible.
    QPainter(&swatch).drawRect(0, 0, size.width() - 1, size.height() - 1);
    box->addItem(QIcon(swatch), QString(), QVariant::fromValue(color));
  }
  return box;
}

// The first entry with the colour; the selection stays when there is none.
void SelectColor(QComboBox* box, uint32_t color) {
  // The lookup compares against the uint32_t that ColorBox stored, so the colour must be passed
  // with that same type.
  const int index = box->findData(QVariant::fromValue(color));
  if (index >= 0) box->setCurrentIndex(index);
}

// The stored colour of the current entry; an empty box or no selection gives 0.
uint32_t ColorOf(const QComboBox* box) { return box->currentData().toUInt(); }

// Horizontal slider over low..high inclusive; Qt clamps any value later passed to setValue into
// this range.
QSlider* TrackBar(QWidget* parent, const char* name, int low, int high) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(name);
  slider->setRange(low, high);
  return slider;
}

// Icon 2 x step for a step that is off (grey), 2 x step + 1 for one that is on.
QIcon StepIcon(int step, bool enabled) {
  // One colour per step, indexed directly by the step number when that step is enabled.
  static const QColor kStepColors[] = {QColor(0xE0, 0xA0, 0x20), QColor(0x40, 0x80, 0xC0),
                                       QColor(0x30, 0xA0, 0x60), QColor(0x70, 0x70, 0x70)};
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A disabled step is drawn in light grey, so on and off differ by colour while the shape still
  // identifies the step.
  const QColor color = enabled ? kStepColors[step] : QColor(0xC8, 0xC8, 0xC8);
  painter.setPen(QPen(color.darker(140), 2));
  // Step 1 is drawn as an outline only; every other step is filled.
  painter.setBrush(step == 1 ? Qt::NoBrush : QBrush(color));
  switch (step) {
    case 0:
      painter.drawEllipse(4, 4, 16, 16);
      break;
    case 1:
      painter.drawRect(3, 3, 18, 18);
      break;
    case 2:
      painter.drawRoundedRect(3, 6, 18, 12, 3, 3);
      break;
    default:
      painter.drawRect(4, 4, 16, 16);
      break;
  }
  return QIcon(pixmap);
}

}  // namespace

// Creates both child dialogs first, because Steps(), SettingsClick, RunFullPreview and Translate
// all reach into them.
TfrmProcessing::TfrmProcessing(QWidget* parent) : QDialog(parent) {
  setObjectName("frmProcessing");
  frmWatermarkSettings = new TfrmWatermarkSettings(this);
  frmProcessingPreview = new TfrmProcessingPreview(this);

  lbSteps = new QListWidget(this);
  lbSteps->setObjectName("lbSteps");
  lbSteps->setIconSize(QSize(24, 24));
  lbSteps->setMinimumWidth(170);
  // One empty item per step, present before UpdateIcon sets item(step)'s icon below; Translate
  // gives the items their text.
  for (int step = 0; step < kStepCount; ++step) lbSteps->addItem(new QListWidgetItem);

  pcOptions = new QStackedWidget(this);
  pcOptions->setObjectName("pcOptions");
  // Page order must match the list rows and the cbEnabled indices, because the currentRowChanged
  // connection below maps row n straight to page n.
  pcOptions->addWidget(BuildBrightnessPage());
  pcOptions->addWidget(BuildFramePage());
  pcOptions->addWidget(BuildWatermarkPage());
  pcOptions->addWidget(BuildGrayscalePage());

  auto* previews = new QGridLayout;
  imgOriginal = new QLabel(this);
  imgOriginal->setObjectName("imgOriginal");
  captions_[0] = new QLabel(this);
  previews->addWidget(captions_[0], 0, 0);
  previews->addWidget(imgOriginal, 1, 0);
  for (int i = 0; i < 2; ++i) {
    imgPreview[i] = new QLabel(this);
    imgPreview[i]->setObjectName(i == 0 ? "imgPreview1" : "imgPreview2");
    // The filter sends a click on either box to eventFilter, which selects that slot for the next
    // preview.
    imgPreview[i]->installEventFilter(this);
    imgPreview[i]->setCursor(Qt::PointingHandCursor);
    lblPreview[i] = new QLabel(this);
    lblPreview[i]->setObjectName(i == 0 ? "lblPreview1" : "lblPreview2");
    previews->addWidget(lblPreview[i], 0, i + 1);
    previews->addWidget(imgPreview[i], 1, i + 1);
  }
  // All three boxes are a fixed kBoxSize square and stretch their pixmap to fill it.
  for (QLabel* box : {imgOriginal, imgPreview[0], imgPreview[1]}) {
    box->setFixedSize(kBoxSize, kBoxSize);
    box->setFrameShape(QFrame::Box);
    box->setScaledContents(true);
  }

  btnPreview = new QPushButton(this);
  btnPreview->setObjectName("btnPreview");
  btnAccept = new QPushButton(this);
  btnAccept->setObjectName("btnAccept");
  btnDiscard = new QPushButton(this);
  btnDiscard->setObjectName("btnDiscard");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnPreview);
  buttons->addStretch(1);
  buttons->addWidget(btnAccept);
  buttons->addWidget(btnDiscard);

  // The options take the preview panel's width, above it.
  auto* right = new QVBoxLayout;
  right->addWidget(pcOptions, 1);
  right->addLayout(previews);
  auto* top = new QHBoxLayout;
  top->addWidget(lbSteps);
  top->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);

  tmrPreview = new QTimer(this);
  tmrPreview->setObjectName("tmrPreview");
  tmrPreview->setInterval(kPreviewIntervalMs);
  // Each tick calls RefreshPreview, and its bool result is dropped here.
  connect(tmrPreview, &QTimer::timeout, this, [this] { RefreshPreview(); });
  connect(lbSteps, &QListWidget::currentRowChanged, pcOptions, &QStackedWidget::setCurrentIndex);
  // Connected only now, because the page builders above create the checkboxes; UpdateIcon runs
  // once per step so the icons match the initial unchecked state.
  for (int step = 0; step < kStepCount; ++step) {
    connect(cbEnabled[step], &QCheckBox::toggled, this, [this, step] { UpdateIcon(step); });
    UpdateIcon(step);
  }
  connect(btnPreview, &QPushButton::clicked, this, &TfrmProcessing::PreviewClick);
  connect(btnAccept, &QPushButton::clicked, this, &TfrmProcessing::AcceptClick);
  // Discard closes with reject and leaves summary_ as it was.
  connect(btnDiscard, &QPushButton::clicked, this, &QDialog::reject);
  lbSteps->setCurrentRow(0);
  SelectSlot(0);
  UpdateLabels();
  UpdateChannel();
  Translate();
  // Started last, after every control, label and text exists.
  tmrPreview->start();
}

TfrmProcessing::~TfrmProcessing() = default;

// Brightness and contrast each span -100 to 100 and start at 0; their value labels follow through
// UpdateLabels.
QWidget* TfrmProcessing::BuildBrightnessPage() {
  auto* page = new QWidget;
  page->setObjectName("tsBrightness");
  cbEnabled[0] = new QCheckBox(page);
  cbEnabled[0]->setObjectName("cbBrightness");
  tbBrightness = TrackBar(page, "tbBrightness", -100, 100);
  tbContrast = TrackBar(page, "tbContrast", -100, 100);
  lblBrightnessValue = new QLabel(page);
  lblContrastValue = new QLabel(page);
  // A minimum width keeps the slider from shifting as the text grows from 0% to -100%.
  for (QLabel* value : {lblBrightnessValue, lblContrastValue}) value->setMinimumWidth(48);
  captions_[1] = new QLabel(page);
  captions_[2] = new QLabel(page);
  auto* grid = new QGridLayout(page);
  grid->addWidget(cbEnabled[0], 0, 0, 1, 3);
  grid->addWidget(captions_[1], 1, 0);
  grid->addWidget(tbBrightness, 1, 1);
  grid->addWidget(lblBrightnessValue, 1, 2);
  grid->addWidget(captions_[2], 2, 0);
  grid->addWidget(tbContrast, 2, 1);
  grid->addWidget(lblContrastValue, 2, 2);
  grid->setRowStretch(3, 1);
  connect(tbBrightness, &QSlider::valueChanged, this, &TfrmProcessing::UpdateLabels);
  connect(tbContrast, &QSlider::valueChanged, this, &TfrmProcessing::UpdateLabels);
  return page;
}

// Frame page. The width is an editable combo box, so any text can be typed, and Steps() passes it
// on as text without parsing it.
QWidget* TfrmProcessing::BuildFramePage() {
  auto* page = new QWidget;
  page->setObjectName("tsFrame");
  cbEnabled[1] = new QCheckBox(page);
  cbEnabled[1]->setObjectName("cbFrame");
  cbFrameColor = ColorBox(page, "cbFrameColor");
  cbFrameWidth = new QComboBox(page);
  cbFrameWidth->setObjectName("cbFrameWidth");
  cbFrameWidth->setEditable(true);
  cbFrameWidth->addItems({"5", "10", "20", "30", "50", "100"});
  cbFrameWidth->setCurrentText("20");
  tbFrameTransparency = TrackBar(page, "tbFrameTransparency", 0, 100);
  // Starts at 0% to match the slider. UpdateLabels does not touch this label; SummaryOf refreshes
  // it when a preview runs the frame step.
  lblFrameTransparencyValue = new QLabel("0%", page);
  lblFrameTransparencyValue->setMinimumWidth(48);
  cbFrameMode = new QComboBox(page);
  cbFrameMode->setObjectName("cbFrameMode");
  // Two empty entries for the frame modes, which Translate fills in.
  cbFrameMode->addItems({"", ""});
  lblFrameNote = new QLabel(page);
  lblFrameNote->setWordWrap(true);
  for (int i = 3; i <= 6; ++i) captions_[i] = new QLabel(page);
  auto* grid = new QGridLayout(page);
  grid->addWidget(cbEnabled[1], 0, 0, 1, 3);
  grid->addWidget(captions_[3], 1, 0);
  grid->addWidget(cbFrameColor, 1, 1, 1, 2);
  grid->addWidget(captions_[4], 2, 0);
  grid->addWidget(cbFrameWidth, 2, 1, 1, 2);
  grid->addWidget(captions_[5], 3, 0);
  grid->addWidget(tbFrameTransparency, 3, 1);
  grid->addWidget(lblFrameTransparencyValue, 3, 2);
  grid->addWidget(captions_[6], 4, 0);
  grid->addWidget(cbFrameMode, 4, 1, 1, 2);
  grid->addWidget(lblFrameNote, 5, 0, 1, 3);
  grid->setRowStretch(6, 1);
  return page;
}

QWidget* TfrmProcessing::BuildWatermarkPage() {
  auto* page = new QWidget;
  page->setObjectName("tsWatermark");
  cbEnabled[2] = new QCheckBox(page);
  cbEnabled[2]->setObjectName("cbWatermark");
  edWatermarkText = new QLineEdit(page);
  edWatermarkText->setObjectName("edWatermarkText");
  edWatermarkFile = new QLineEdit(page);
  edWatermarkFile->setObjectName("edWatermarkFile");
  // Room for a word of text and the end of a path, whatever the labels' language takes.
  edWatermarkText->setMinimumWidth(160);
  edWatermarkFile->setMinimumWidth(160);
  sbBrowse = new QToolButton(page);
  sbBrowse->setObjectName("sbBrowse");
  sbBrowse->setText("...");
  btnFont = new QPushButton(page);
  btnFont->setObjectName("btnFont");
  // The text's colour, which the font dialog of this platform does not offer.
  cbFontColor = ColorBox(page, "cbFontColor", 24);
  btnSettings = new QPushButton(page);
  btnSettings->setObjectName("btnSettings");
  tbWatermarkTransparency = TrackBar(page, "tbWatermarkTransparency", 0, 100);
  // Watermark transparency starts at 50.
  tbWatermarkTransparency->setValue(50);
  lblWatermarkTransparencyValue = new QLabel(page);
  lblWatermarkTransparencyValue->setMinimumWidth(48);
  cbTransparentColor = ColorBox(page, "cbTransparentColor");
  // White is preselected as the transparent colour.
  SelectColor(cbTransparentColor, 0xFFFFFF);
  lblWatermarkNote = new QLabel(page);
  lblWatermarkNote->setWordWrap(true);
  for (int i = 7; i <= 10; ++i) captions_[i] = new QLabel(page);
  auto* grid = new QGridLayout(page);
  grid->addWidget(cbEnabled[2], 0, 0, 1, 5);
  grid->addWidget(captions_[7], 1, 0);
  grid->addWidget(edWatermarkText, 1, 1, 1, 2);
  grid->addWidget(btnFont, 1, 3);
  grid->addWidget(cbFontColor, 1, 4);
  grid->addWidget(captions_[8], 2, 0);
  grid->addWidget(edWatermarkFile, 2, 1);
  grid->addWidget(sbBrowse, 2, 2);
  grid->addWidget(btnSettings, 2, 3, 1, 2);
  grid->addWidget(captions_[9], 3, 0);
  grid->addWidget(tbWatermarkTransparency, 3, 1, 1, 2);
  grid->addWidget(lblWatermarkTransparencyValue, 3, 3, 1, 2);
  grid->addWidget(captions_[10], 4, 0);
  grid->addWidget(cbTransparentColor, 4, 1, 1, 4);
  grid->addWidget(lblWatermarkNote, 5, 0, 1, 5);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(6, 1);
  connect(tbWatermarkTransparency, &QSlider::valueChanged, this, &TfrmProcessing::UpdateLabels);
  connect(btnFont, &QPushButton::clicked, this, &TfrmProcessing::ChooseFont);
  connect(btnSettings, &QPushButton::clicked, this, &TfrmProcessing::SettingsClick);
  connect(sbBrowse, &QToolButton::clicked, this, &TfrmProcessing::BrowseClick);
  return page;
}

// Grayscale page. Six algorithm entries and three channel entries, with all texts filled in by
// Translate.
QWidget* TfrmProcessing::BuildGrayscalePage() {
  auto* page = new QWidget;
  page->setObjectName("tsGrayscale");
  cbEnabled[3] = new QCheckBox(page);
  cbEnabled[3]->setObjectName("cbGrayscale");
  cbAlgorithm = new QComboBox(page);
  cbAlgorithm->setObjectName("cbAlgorithm");
  for (int i = 0; i < 6; ++i) cbAlgorithm->addItem(QString());
  cbChannel = new QComboBox(page);
  cbChannel->setObjectName("cbChannel");
  for (int i = 0; i < 3; ++i) cbChannel->addItem(QString());
  captions_[11] = new QLabel(page);
  lblChannel = new QLabel(page);
  lblChannel->setObjectName("lblChannel");
  auto* grid = new QGridLayout(page);
  grid->addWidget(cbEnabled[3], 0, 0, 1, 2);
  grid->addWidget(captions_[11], 1, 0);
  grid->addWidget(cbAlgorithm, 1, 1);
  grid->addWidget(lblChannel, 2, 0);
  grid->addWidget(cbChannel, 2, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(3, 1);
  // The channel choice applies to only one algorithm, so every change of algorithm re-runs
  // UpdateChannel.
  connect(cbAlgorithm, &QComboBox::currentIndexChanged, this, &TfrmProcessing::UpdateChannel);
  return page;
}

void TfrmProcessing::UpdateIcon(int step) {
  // The icon is drawn fresh each time from the state of the step's checkbox.
  lbSteps->item(step)->setIcon(StepIcon(step, cbEnabled[step]->isChecked()));
}

// Only brightness, contrast and watermark transparency are labelled here; the frame transparency
// label is set in SummaryOf.
void TfrmProcessing::UpdateLabels() {
  lblBrightnessValue->setText(QString::number(tbBrightness->value()) + "%");
  lblContrastValue->setText(QString::number(tbContrast->value()) + "%");
  lblWatermarkTransparencyValue->setText(QString::number(tbWatermarkTransparency->value()) + "%");
}

void TfrmProcessing::UpdateChannel() {
  // Index 5 is the last algorithm entry and the only one that enables the channel box; the channel
  // label is drawn black or grey to match.
  const bool oneChannel = cbAlgorithm->currentIndex() == 5;
  cbChannel->setEnabled(oneChannel);
  QPalette palette = lblChannel->palette();
  palette.setColor(QPalette::WindowText, oneChannel ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
  lblChannel->setPalette(palette);
}

ProcessingSteps TfrmProcessing::Steps() const {
  ProcessingSteps steps;
  steps.brightness = {cbEnabled[0]->isChecked(), tbBrightness->value(), tbContrast->value()};
  steps.frame.enabled = cbEnabled[1]->isChecked();
  steps.frame.color = ColorOf(cbFrameColor);
  steps.frame.transparency = tbFrameTransparency->value();
  steps.frame.width = cbFrameWidth->currentText().toStdString();
  steps.frame.mode = cbFrameMode->currentIndex();
  steps.watermark.enabled = cbEnabled[2]->isChecked();
  steps.watermark.transparency = tbWatermarkTransparency->value();
  steps.watermark.transparentColor = ColorOf(cbTransparentColor);
  steps.watermark.text = edWatermarkText->text().toStdString();
  steps.watermark.file = edWatermarkFile->text().toStdString();
  steps.watermark.area = frmWatermarkSettings->Area();
  // The font comes from font_, which ChooseFont and SetSteps fill in, but its colour is always
  // taken from the colour box and overrides whatever font_ holds.
  steps.watermark.font = font_;
  steps.watermark.font.color = ColorOf(cbFontColor);
  steps.grayscale = {cbEnabled[3]->isChecked(), cbAlgorithm->currentIndex(),
                     cbChannel->currentIndex()};
  return steps;
}

// Writes back in the same field order as Steps(). A colour missing from kColors, or a mode,
// algorithm or channel index outside its box, leaves that control as it was; slider values outside
// their range are clamped.
void TfrmProcessing::SetSteps(const ProcessingSteps& steps) {
  cbEnabled[0]->setChecked(steps.brightness.enabled);
  tbBrightness->setValue(steps.brightness.brightness);
  tbContrast->setValue(steps.brightness.contrast);
  cbEnabled[1]->setChecked(steps.frame.enabled);
  SelectColor(cbFrameColor, steps.frame.color);
  tbFrameTransparency->setValue(steps.frame.transparency);
  cbFrameWidth->setCurrentText(QString::fromStdString(steps.frame.width));
  if (steps.frame.mode >= 0 && steps.frame.mode < cbFrameMode->count())
    cbFrameMode->setCurrentIndex(steps.frame.mode);
  cbEnabled[2]->setChecked(steps.watermark.enabled);
  tbWatermarkTransparency->setValue(steps.watermark.transparency);
  SelectColor(cbTransparentColor, steps.watermark.transparentColor);
  edWatermarkText->setText(QString::fromStdString(steps.watermark.text));
  edWatermarkFile->setText(QString::fromStdString(steps.watermark.file));
  frmWatermarkSettings->SetArea(steps.watermark.area);
  font_ = steps.watermark.font;
  SelectColor(cbFontColor, font_.color);
  cbEnabled[3]->setChecked(steps.grayscale.enabled);
  if (steps.grayscale.algorithm >= 0 && steps.grayscale.algorithm < cbAlgorithm->count())
    cbAlgorithm->setCurrentIndex(steps.grayscale.algorithm);
  if (steps.grayscale.channel >= 0 && steps.grayscale.channel < cbChannel->count())
    cbChannel->setCurrentIndex(steps.grayscale.channel);
  // Refreshed explicitly rather than through the toggled and valueChanged signals, which fire only
  // when a value actually changes.
  for (int step = 0; step < kStepCount; ++step) UpdateIcon(step);
  UpdateLabels();
  UpdateChannel();
}

// ReadFormatSteps receives the steps as the controls hold them now; whatever it leaves in them is
// then shown through SetSteps.
void TfrmProcessing::ReadFormat(const std::string& definitionPath) {
  ProcessingSteps steps = Steps();
  pxb::processing::ReadFormatSteps(definitionPath, &steps);
  SetSteps(steps);
}

// Without a registry the call fails and sample_ is untouched. A failed load empties sample_ to 0 x
// 0. A failed thumbnail keeps the loaded sample, but imgOriginal keeps its previous picture.
bool TfrmProcessing::LoadSample(const std::string& path, const std::string& loadOptionsPath) {
  if (registry_ == nullptr) return false;
  if (registry_->LoadImageFile(path.c_str(), &sample_, loadOptionsPath.c_str()) != 0) {
    sample_.SetSize(0, 0);
    return false;
  }
  if (!pxb::processing::MakeThumbnail(sample_, &thumbnail_)) return false;
  ShowImage(imgOriginal, thumbnail_);
  return true;
}

// DisplayBitmap yields one 32-bit value per pixel, row after row; an empty result clears the box.
void TfrmProcessing::ShowImage(QLabel* box, const ns_qorlib::qor_Image& image) {
  const std::vector<uint32_t> pixels = pxb::processing::DisplayBitmap(image, 0, 0, 0, 0);
  if (pixels.empty()) {
    box->setPixmap(QPixmap());
    return;
  }
  const int w = static_cast<int>(image.Width());
  const int h = static_cast<int>(image.Height());
  QImage bitmap(w, h, QImage::Format_RGB32);
  // Each row is copied to scanLine(row), the start of that row in the QImage buffer, and the
  // offset is computed in size_t so row * w cannot overflow int.
  for (int row = 0; row < h; ++row) {
    std::copy_n(pixels.data() + size_t(row) * size_t(w), w,
                reinterpret_cast<uint32_t*>(bitmap.scanLine(row)));
  }
  box->setPixmap(QPixmap::fromImage(bitmap));
}

// Besides returning the summary, sets the frame transparency label when the frame step is the one
// summarised.
std::string TfrmProcessing::SummaryOf(const ProcessingSteps& steps, int step) {
  if (step == pxb::processing::kFrame) {
    lblFrameTransparencyValue->setText(QString::number(steps.frame.transparency) + "%");
  }
  return pxb::processing::Summary(steps, step, cbAlgorithm->currentText().toStdString(),
                                  cbChannel->currentText().toStdString());
}

// Works on a copy of the thumbnail. Each step reads from working and writes into the selected
// slot, which is then copied back into working as the next step's input.
bool TfrmProcessing::RefreshPreview() {
  // A tick while the last one still runs (a slow watermark) is dropped.
  if (busy_ || registry_ == nullptr) return false;
  busy_ = true;
  const ProcessingSteps steps = Steps();
  // The thumbnail is sampled from the full picture, so the frame is scaled the same way; a
  // sample that is itself 128 pixels wide needs no scaling.
  const int32_t sampleWidth = static_cast<int32_t>(std::min<uint32_t>(sample_.Width(), 32000));
  // A sample exactly kThumbnailSize wide uses kFullSize for both the frame and the watermark.
  const bool small = sample_.Width() == pxb::processing::kThumbnailSize;
  const Limits frameLimits =
      small ? pxb::processing::kFullSize : Limits{sampleWidth, sampleWidth / 2};
  const Limits watermarkLimits = small ? pxb::processing::kFullSize : Limits{kBoxSize, kBoxSize};
  ns_qorlib::qor_Image64bitRGB working;
  pxb::processing::CopyPicture(thumbnail_, &working);
  // The slot is chosen once per tick; the other slot keeps its earlier picture.
  ns_qorlib::qor_Image64bitRGB& slot = slots_[slot_];
  std::string hint;
  for (int step : pxb::processing::kRunOrder) {
    // A step runs when its box is checked or when its page is the one shown, so the step being
    // edited always appears in the preview.
    if (!cbEnabled[step]->isChecked() && pcOptions->currentIndex() != step) continue;
    const Limits limits = step == pxb::processing::kFrame       ? frameLimits
                          : step == pxb::processing::kWatermark ? watermarkLimits
                                                                : pxb::processing::kFullSize;
    // A nonzero result ends the tick: busy_ is cleared and the preview box keeps its previous
    // picture.
    if (pxb::processing::RunStep(*registry_, steps, step, &slot, working, limits) != 0) {
      busy_ = false;
      return false;
    }
    pxb::processing::CopyPicture(slot, &working);
    // Only the last step's summary is kept, as the box's tooltip; with no active step the tooltip
    // becomes empty and the slot is shown as it stood.
    hint = SummaryOf(steps, step);
  }
  ShowImage(imgPreview[slot_], slot);
  imgPreview[slot_]->setToolTip(QString::fromStdString(hint));
  busy_ = false;
  return true;
}

// Uses the same step selection as RefreshPreview, but on the full sample with kFullSize limits,
// writing straight into the preview window's image. There is no busy_ check here; PreviewClick
// disables its button instead.
bool TfrmProcessing::RunFullPreview() {
  if (registry_ == nullptr) return false;
  const ProcessingSteps steps = Steps();
  ns_qorlib::qor_Image64bitRGB working;
  pxb::processing::CopyPicture(sample_, &working);
  for (int step : pxb::processing::kRunOrder) {
    if (!cbEnabled[step]->isChecked() && pcOptions->currentIndex() != step) continue;
    if (pxb::processing::RunStep(*registry_, steps, step, &frmProcessingPreview->Image(), working,
                                 pxb::processing::kFullSize) != 0) {
      return false;
    }
    pxb::processing::CopyPicture(frmProcessingPreview->Image(), &working);
  }
  // The window is given the registry, fitted and translated only after every step has succeeded.
  frmProcessingPreview->SetPluginRegistry(registry_);
  frmProcessingPreview->Fit();
  frmProcessingPreview->Translate();
  return true;
}

void TfrmProcessing::PreviewClick() {
  // The button stays disabled through the run and the modal window, so repeated clicks cannot
  // start a second run.
  btnPreview->setEnabled(false);
  if (RunFullPreview()) frmProcessingPreview->exec();
  btnPreview->setEnabled(true);
}

void TfrmProcessing::AcceptClick() {
  // summary_ takes whatever AcceptSteps returns for definitionPath_, and only then does the dialog
  // close as accepted.
  summary_ = pxb::processing::AcceptSteps(definitionPath_, Steps());
  accept();
}

// No range check is done; callers pass 0 or 1, which index slots_, imgPreview and lblPreview.
void TfrmProcessing::SelectSlot(int slot) {
  slot_ = slot;
  for (int i = 0; i < 2; ++i) {
    QFont font = lblPreview[i]->font();
    // Bold marks the slot that the next tick writes into.
    font.setBold(i == slot);
    lblPreview[i]->setFont(font);
  }
}

bool TfrmProcessing::eventFilter(QObject* watched, QEvent* event) {
  // A press or double click on a preview box selects it; the event is then passed on as usual, not
  // consumed.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < 2; ++i) {
      if (watched == imgPreview[i]) SelectSlot(i);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmProcessing::ChooseFont() {
  // The size is raised to at least 1 so that the QFont gets a positive point size.
  QFont current(QString::fromStdString(font_.name), std::max(font_.size, 1));
  current.setBold(font_.bold);
  current.setItalic(font_.italic);
  current.setUnderline(font_.underline);
  current.setStrikeOut(font_.strikeout);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, current, this);
  if (!ok) return;
  font_.name = chosen.family().toStdString();
  // Falls back to 96 when the widget reports no vertical DPI.
  font_.ppi = logicalDpiY() > 0 ? logicalDpiY() : 96;
  // A pixel-sized font is converted to points: 24 pixels at 96 ppi gives 24 * 72 / 96 = 18, and
  // the result is never below 1.
  font_.size = chosen.pointSize() > 0 ? chosen.pointSize()
                                      : std::max(1, chosen.pixelSize() * 72 / font_.ppi);
  // Negative: the character height, as the size in points gives it at this resolution.
  font_.height = -static_cast<int32_t>(std::lround(font_.size * font_.ppi / 72.0));
  // 2 for a fixed-pitch font and 0 otherwise, judged by QFontInfo on the font actually resolved
  // rather than the one requested.
  font_.pitch = QFontInfo(chosen).fixedPitch() ? 2 : 0;
  font_.orientation = 0;
  font_.bold = chosen.bold();
  font_.italic = chosen.italic();
  font_.underline = chosen.underline();
  font_.strikeout = chosen.strikeOut();
  // The tooltip lists the family, the size and one word per active style, each word followed by a
  // space, such as "<family>, 12, Bold Italic ".
  QString hint = chosen.family() + ", " + QString::number(font_.size) + ", ";
  if (font_.bold) hint += "Bold ";
  if (font_.italic) hint += "Italic ";
  if (font_.strikeout) hint += "StrikeOut ";
  if (font_.underline) hint += "Underline ";
  edWatermarkText->setToolTip(hint);
}

// The dialog starts from the current path; a cancelled dialog returns an empty string, and the
// field is then left alone.
void TfrmProcessing::BrowseClick() {
  const QString path =
      QFileDialog::getOpenFileName(this, QString(), edWatermarkFile->text(), "Bitmaps (*.bmp)");
  if (!path.isEmpty()) edWatermarkFile->setText(path);
}

void TfrmProcessing::SettingsClick() {
  // The settings dialog gets the sample size first (0 x 0 when no sample has loaded) and then runs
  // modally; Steps() later reads its fields through Area().
  frmWatermarkSettings->Prepare(sample_.Width(), sample_.Height());
  frmWatermarkSettings->exec();
}

// Sets every caption from its text number. List item n takes 361 + n, algorithms start at 393 and
// channels at 399, and the three buttons pass a second number to TranslateComponent.
void TfrmProcessing::Translate() {
  using pxb::ui::Text;
  using pxb::ui::TranslateComponent;
  setWindowTitle(Text(360));
  for (int step = 0; step < kStepCount; ++step) lbSteps->item(step)->setText(Text(361 + step));
  TranslateComponent(captions_[0], 365);
  TranslateComponent(lblPreview[0], 366);
  TranslateComponent(lblPreview[1], 367);
  TranslateComponent(btnPreview, 368, 402);
  TranslateComponent(btnAccept, 369, 403);
  TranslateComponent(btnDiscard, 370, 404);
  TranslateComponent(cbEnabled[0], 371);
  TranslateComponent(captions_[1], 372);
  TranslateComponent(captions_[2], 373);
  TranslateComponent(cbEnabled[1], 374);
  TranslateComponent(captions_[3], 375);
  TranslateComponent(captions_[4], 376);
  TranslateComponent(captions_[5], 377);
  TranslateComponent(captions_[6], 378);
  cbFrameMode->setItemText(0, Text(379));
  cbFrameMode->setItemText(1, Text(380));
  TranslateComponent(lblFrameNote, 381);
  TranslateComponent(cbEnabled[2], 382);
  TranslateComponent(captions_[7], 383);
  TranslateComponent(captions_[8], 384);
  TranslateComponent(btnFont, 385);
  TranslateComponent(btnSettings, 386);
  TranslateComponent(captions_[9], 387);
  TranslateComponent(captions_[10], 388);
  TranslateComponent(lblWatermarkNote, 389);
  TranslateComponent(cbEnabled[3], 390);
  TranslateComponent(captions_[11], 391);
  TranslateComponent(lblChannel, 392);
  for (int i = 0; i < 6; ++i) cbAlgorithm->setItemText(i, Text(393 + i));
  for (int i = 0; i < 3; ++i) cbChannel->setItemText(i, Text(399 + i));
  // Both preview boxes share one tooltip until RefreshPreview replaces the current slot's tooltip
  // with its step summary.
  for (QLabel* box : imgPreview) box->setToolTip(Text(405));
  // The font colour box reuses the font button's text.
  cbFontColor->setToolTip(Text(385));
  // The child dialogs are retranslated too, and the language direction is applied last, once all
  // texts are in place.
  frmWatermarkSettings->Translate();
  frmProcessingPreview->Translate();
  pxb::ui::ApplyLanguageDirection(this);
}
