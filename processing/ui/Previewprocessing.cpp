/*
 * Shows the processed picture in a dialog whose child widgets are positioned by hand rather than
 * by a layout. Redraw zooms and crops the caller-filled image buffer into a QImage that View
 * paints centred, and it also decides which scroll bars to show, sets their ranges and places
 * every widget. Fit picks the zoom that shows the whole picture. ZoomIn and ZoomOut move the
 * scroll offsets before redrawing, and the bars feed x_ and y_ back through ScrollChanged.
 * Resizing, showing or translating the dialog redraws it. Saving passes a temporary options file
 * to the registry's JPEG saver plugin.
 */
#include "processing/ui/Previewprocessing.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/inifile.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/pluginregistry.h"
#include "plugins/options/jpeg_save_options.h"
#include "processing/previewmath.h"
#include "processing/steprun.h"
#include "translation/ui/uitranslator.h"

namespace {

// The saver's registered name; the registry is searched for it at every click and every save.
constexpr char kSaveJpeg[] = "Save - Save JPEG";
// Height in pixels of the overview box; Fit derives the box's width from the picture's aspect
// ratio.
constexpr int kOverviewHeight = 48;

// The options a saved preview is written with: good quality, small file.
std::string PreviewJpegOptions() {
  pxb::options::JpegSaveOptions options;
  options.quality = 90;
  options.grayscale = false;
  options.optimized = true;
  options.progressive = false;
  options.dct = "float";
  options.restartRows = 0;
  options.smoothFactor = 0;
  options.memory = 0;
  // The options are serialised as INI text, which SaveJpeg places in a temporary file for the
  // plugin.
  pxb::IniDocument document;
  options.Write(&document);
  return document.Text();
}

}  // namespace

// Paints the display bitmap centred on the window's background.
class TfrmProcessingPreview::View : public QWidget {
 public:
  explicit View(TfrmProcessingPreview* owner) : QWidget(owner), owner_(owner) {
    setObjectName("pnlView");
  }

 protected:
  // Redraw crops the bitmap to the view, so it is never larger; a smaller one leaves
  // window-coloured margins, e.g. a 300-wide bitmap in a 400-wide view is drawn at x = 50.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QImage& bitmap = owner_->Bitmap();
    painter.drawImage((width() - bitmap.width()) / 2, (height() - bitmap.height()) / 2, bitmap);
  }

 private:
  TfrmProcessingPreview* owner_;
};

// The scroll bars start hidden, and only the button panel gets a layout; Redraw sizes and places
// everything else from the dialog's size.
TfrmProcessingPreview::TfrmProcessingPreview(QWidget* parent) : QDialog(parent) {
  setObjectName("frmProcessingPreview");
  pnlView = new View(this);
  sbHorizontal = new QScrollBar(Qt::Horizontal, this);
  sbHorizontal->setObjectName("sbHorizontal");
  sbVertical = new QScrollBar(Qt::Vertical, this);
  sbVertical->setObjectName("sbVertical");
  sbHorizontal->hide();
  sbVertical->hide();

  pnlButtons = new QFrame(this);
  pnlButtons->setObjectName("pnlButtons");
  sbZoomIn = new QToolButton(pnlButtons);
  sbZoomIn->setObjectName("sbZoomIn");
  sbZoomIn->setText("+");
  sbZoomOut = new QToolButton(pnlButtons);
  sbZoomOut->setObjectName("sbZoomOut");
  sbZoomOut->setText("-");
  lblZoom = new QLabel(pnlButtons);
  lblZoom->setObjectName("lblZoom");
  lblOverview = new QLabel(pnlButtons);
  lblOverview->setObjectName("lblOverview");
  // The overview box contains shpView, a red frame that Redraw moves and sizes to mark the visible
  // part of the picture.
  shpSource = new QFrame(pnlButtons);
  shpSource->setObjectName("shpSource");
  shpSource->setFrameShape(QFrame::Box);
  shpSource->setFixedSize(kOverviewHeight, kOverviewHeight);
  shpView = new QFrame(shpSource);
  shpView->setObjectName("shpView");
  shpView->setFrameShape(QFrame::Box);
  shpView->setStyleSheet("#shpView { border: 1px solid red; }");
  btnSaveJpg = new QPushButton(pnlButtons);
  btnSaveJpg->setObjectName("btnSaveJpg");
  btnClose = new QPushButton(pnlButtons);
  btnClose->setObjectName("btnClose");
  auto* buttons = new QHBoxLayout(pnlButtons);
  buttons->addWidget(lblOverview);
  buttons->addWidget(shpSource);
  buttons->addWidget(sbZoomOut);
  buttons->addWidget(sbZoomIn);
  buttons->addWidget(lblZoom, 1);
  buttons->addWidget(btnSaveJpg);
  buttons->addWidget(btnClose);

  // One save dialog is kept for the dialog's lifetime; SaveJpgClick clears its file name before
  // each use.
  sdSave = new QFileDialog(this);
  sdSave->setObjectName("sdSave");
  sdSave->setAcceptMode(QFileDialog::AcceptSave);
  sdSave->setNameFilters({"JPEG Image File (*.jpg)", "JPEG Image File (*.jpeg)"});
  sdSave->setDefaultSuffix("jpg");
  sdSave->setOption(QFileDialog::DontUseNativeDialog);

  connect(sbZoomIn, &QToolButton::clicked, this, &TfrmProcessingPreview::ZoomIn);
  connect(sbZoomOut, &QToolButton::clicked, this, &TfrmProcessingPreview::ZoomOut);
  connect(sbHorizontal, &QScrollBar::valueChanged, this, &TfrmProcessingPreview::ScrollChanged);
  connect(sbVertical, &QScrollBar::valueChanged, this, &TfrmProcessingPreview::ScrollChanged);
  connect(btnSaveJpg, &QPushButton::clicked, this, &TfrmProcessingPreview::SaveJpgClick);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  resize(720, 600);
  // Called last because Translate ends with Redraw, which needs every widget created above.
  Translate();
}

// isVisibleTo(this) gives the bars' own visibility even before the dialog itself is shown; the
// result is clamped so a tiny dialog yields 0, never a negative size.
QSize TfrmProcessingPreview::ViewSize() const {
  const int w = width() - (sbVertical->isVisibleTo(this) ? sbVertical->sizeHint().width() : 0);
  const int h = height() - pnlButtons->sizeHint().height() -
                (sbHorizontal->isVisibleTo(this) ? sbHorizontal->sizeHint().height() : 0);
  return {std::max(w, 0), std::max(h, 0)};
}

void TfrmProcessingPreview::Fit() {
  // The bars are hidden first, so ViewSize measures the whole area when the fitting zoom is
  // chosen.
  sbHorizontal->hide();
  sbVertical->hide();
  const QSize view = ViewSize();
  zoom_ = pxb::processing::FitZoom(view.width(), view.height(), image_.Width(), image_.Height());
  const int zw = pxb::processing::Zoomed(image_.Width(), zoom_);
  const int zh = pxb::processing::Zoomed(image_.Height(), zoom_);
  // Half of whatever overflow remains centres the picture; when it fits, the offset is 0.
  x_ = (zw - std::min(view.width(), zw)) / 2;
  y_ = (zh - std::min(view.height(), zh)) / 2;
  // A 3000x2000 picture gives 48*3000/2000 = 72 pixels. The width is kept within 4 to 160, and a
  // zero height gives a square box.
  const int width =
      image_.Height() == 0
          ? kOverviewHeight
          : static_cast<int>(std::clamp<uint64_t>(
                uint64_t{kOverviewHeight} * image_.Width() / image_.Height(), 4, 160));
  shpSource->setFixedSize(width, kOverviewHeight);
  Redraw();
}

void TfrmProcessingPreview::Redraw() {
  // A call made while a redraw is under way returns at once.
  if (redrawing_) return;
  redrawing_ = true;
  // The factors are isolated left to right, so "0.17 x 0.17" keeps its order in Arabic.
  lblZoom->setText(pxb::ui::Text(407) + QChar(0x2066) + QString::number(zoom_, 'f', 2) +
                   pxb::ui::Text(408) + QString::number(zoom_, 'f', 2) + QChar(0x2069));
  const int zw = pxb::processing::Zoomed(image_.Width(), zoom_);
  const int zh = pxb::processing::Zoomed(image_.Height(), zoom_);
  const int barWidth = sbVertical->sizeHint().width();
  const int barHeight = sbHorizontal->sizeHint().height();
  const int panel = pnlButtons->sizeHint().height();
  // The blockers keep setRange and setValue from emitting valueChanged, which would run
  // ScrollChanged and read half-updated values.
  const QSignalBlocker blockH(sbHorizontal);
  const QSignalBlocker blockV(sbVertical);
  // A bar is shown when the picture does not fit beside the other bar, and only then: one that
  // is not needed would hide a picture that fits.
  bool horizontal = zw > width();
  bool vertical = zh > height() - panel;
  // Each bar takes space from the other direction, so the checks alternate: a vertical bar can
  // make the horizontal one needed, and that can in turn require the vertical one. E.g. zw 710 in
  // a 720-wide dialog needs no horizontal bar until a vertical bar of about 15 pixels leaves 705.
  if (vertical) horizontal = horizontal || zw > width() - barWidth;
  if (horizontal) vertical = vertical || zh > height() - panel - barHeight;
  if (vertical) horizontal = horizontal || zw > width() - barWidth;
  sbHorizontal->setVisible(horizontal);
  sbVertical->setVisible(vertical);
  const QSize view = ViewSize();
  if (horizontal) {
    sbHorizontal->setRange(0, std::max(zw - view.width(), 0));
    sbHorizontal->setPageStep(std::max(view.width(), 1));
    sbHorizontal->setSingleStep(std::max(view.width() / 2, 1));
    sbHorizontal->setValue(x_);
    // x_ is clamped as well, so an offset left from a previous zoom never exceeds the new range.
    x_ = std::clamp(x_, 0, sbHorizontal->maximum());
  } else {
    // Without a bar the picture fits in that direction and starts at its edge.
    x_ = 0;
  }
  if (vertical) {
    sbVertical->setRange(0, std::max(zh - view.height(), 0));
    sbVertical->setPageStep(std::max(view.height(), 1));
    sbVertical->setSingleStep(std::max(view.height() / 2, 1));
    sbVertical->setValue(y_);
    y_ = std::clamp(y_, 0, sbVertical->maximum());
  } else {
    y_ = 0;
  }
  pnlView->setGeometry(0, 0, view.width(), view.height());
  sbHorizontal->setGeometry(0, view.height(), view.width(), barHeight);
  sbVertical->setGeometry(view.width(), 0, barWidth, view.height());
  pnlButtons->setGeometry(0, height() - panel, width(), panel);

  // The bitmap covers only the visible part, at most the view's size.
  const int w = std::min(zw, view.width());
  const int h = std::min(zh, view.height());
  const QSize box = shpSource->size();
  // The red frame is the visible fraction of the box. E.g. a 72-wide box, zw 1500 and w 700 give a
  // 33-pixel frame; x_ is mapped to the box by the same ratio.
  const int boxWidth = zw > 0 ? static_cast<int>(int64_t{box.width()} * w / zw) : box.width();
  const int boxHeight = zh > 0 ? static_cast<int>(int64_t{h} * box.height() / zh) : box.height();
  shpView->setGeometry(zw > 0 ? static_cast<int>(int64_t{x_} * box.width() / zw) : 0,
                       zh > 0 ? static_cast<int>(int64_t{y_} * (box.height() - 1) / zh) : 0,
                       std::max(boxWidth, 1), std::max(boxHeight, 1));

  // An empty result is replaced by a 1x1 black image, so Bitmap always returns a valid image.
  std::vector<uint32_t> pixels = pxb::processing::ZoomedBitmap(image_, zoom_, x_, y_, w, h);
  if (pixels.empty()) {
    bitmap_ = QImage(1, 1, QImage::Format_RGB32);
    bitmap_.fill(Qt::black);
  } else {
    bitmap_ = QImage(w, h, QImage::Format_RGB32);
    // Rows are copied one by one through scanLine, which follows the image's own line stride.
    for (int row = 0; row < h; ++row) {
      std::copy_n(pixels.data() + size_t(row) * size_t(w), w,
                  reinterpret_cast<uint32_t*>(bitmap_.scanLine(row)));
    }
  }
  pnlView->update();
  redrawing_ = false;
}

void TfrmProcessingPreview::ZoomIn() {
  // ZoomScroll turns the old offset into one for the new zoom. Redraw then clamps it to the new
  // range, and ScrollChanged reads back what the bars hold.
  const float next = pxb::processing::ZoomIn(zoom_);
  const QSize view = ViewSize();
  x_ = pxb::processing::ZoomScroll(x_, view.width(), image_.Width(), zoom_, next);
  y_ = pxb::processing::ZoomScroll(y_, view.height(), image_.Height(), zoom_, next);
  zoom_ = next;
  Redraw();
  ScrollChanged();
}

void TfrmProcessingPreview::ZoomOut() {
  const float next = pxb::processing::ZoomOut(zoom_);
  const QSize view = ViewSize();
  x_ = pxb::processing::ZoomScroll(x_, view.width(), image_.Width(), zoom_, next);
  y_ = pxb::processing::ZoomScroll(y_, view.height(), image_.Height(), zoom_, next);
  zoom_ = next;
  Redraw();
  ScrollChanged();
}

void TfrmProcessingPreview::ScrollChanged() {
  // Only visible bars are read; a hidden bar's direction keeps the 0 that Redraw gave it.
  if (sbHorizontal->isVisibleTo(this)) x_ = std::max(sbHorizontal->value(), 0);
  if (sbVertical->isVisibleTo(this)) y_ = std::max(sbVertical->value(), 0);
  Redraw();
}

bool TfrmProcessingPreview::SaveJpeg(const QString& path) {
  // False only when no registry or no saver is available; once the saver has been called, the
  // result is true.
  if (registry_ == nullptr) return false;
  const ns_qorlib::qor_PluginFunction* saver = registry_->Get(registry_->IndexOf(kSaveJpeg));
  if (saver == nullptr) return false;
  {
    const pxb::processing::TemporaryOptionFile options("pixbrookpreview", PreviewJpegOptions(),
                                                       ".ini");
    pxb::plugin::CallSave(saver->Entry(), path.toLocal8Bit().constData(), &image_,
                          options.Path().c_str());
  }
  Redraw();
  return true;
}

void TfrmProcessingPreview::SaveJpgClick() {
  // The saver's availability is checked before the file dialog is shown; a cancelled dialog, or
  // one with no file selected, saves nothing.
  if (registry_ == nullptr || registry_->IndexOf(kSaveJpeg) < 0) return;
  sdSave->selectFile(QString());
  if (sdSave->exec() != QDialog::Accepted || sdSave->selectedFiles().isEmpty()) return;
  SaveJpeg(sdSave->selectedFiles().first());
}

void TfrmProcessingPreview::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The manual placement must be redone whenever the size changes.
  Redraw();
}

void TfrmProcessingPreview::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Redraw();
}

void TfrmProcessingPreview::Translate() {
  setWindowTitle(pxb::ui::Text(353));
  pxb::ui::TranslateComponent(btnSaveJpg, 356);
  pxb::ui::TranslateComponent(btnClose, 357);
  pxb::ui::TranslateComponent(lblOverview, 358);
  sdSave->setWindowTitle("Save File");
  // The layout direction follows the language before the widgets are placed again.
  pxb::ui::ApplyLanguageDirection(this);
  Redraw();
}
