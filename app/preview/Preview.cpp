/*
 * Loads the focused source file for the preview window through the plugin loader for its extension
 * and subsamples the 64-bit image into a bitmap for PXBImageView. It also places the window, keeps
 * its stay-on-top state and moves its geometry to and from pixbrook.ini. Loads fail until
 * SetPluginRegistry has been called. For the raw loader, LoadPreviewFile first writes a private
 * option file asking only for the embedded thumbnail JPEG, then loads that JPEG by a second call.
 * TemporaryFile objects remove their files when they leave scope.
 */
#include "app/preview/Preview.h"

#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHideEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/preview/imageview.h"
#include "core/qor_image.h"
#include "platform/inifile.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/pluginregistry.h"
#include "plugins/options/raw_load_options.h"
#include "translation/ui/uitranslator.h"

namespace {

// Compared with the chosen loader's name; only this loader gets the thumbnail request.
constexpr char kRawLoader[] = "Load - Raw";
using RawOptions = pxb::options::RawLoadOptions;

// A file of our own in the temporary folder, removed when the object goes.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Only a file that Create made is unlinked; when Create fails or is never called, path_ is empty
  // and nothing is removed.
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // "<temp>/pixbrookpreviewXXXXXX<suffix>", created empty so the name stays ours.
  bool Create(const char* suffix) {
    // mkstemps rewrites the six X's in place and keeps the suffix, whose length it is told, so the
    // buffer must be writable and zero-terminated; hence the vector copy.
    std::string pattern =
        QFile::encodeName(QDir::tempPath()).toStdString() + "/pixbrookpreviewXXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemps(name.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
    // The file now exists under our name; only the name is needed, so the descriptor is closed at
    // once and later writers open it by path.
    if (fd < 0) return false;
    ::close(fd);
    path_ = name.data();
    return true;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The text after the last "." of the file name, lower-cased.
std::string ExtensionOf(const std::string& path) {
  // A dot inside a folder name does not count: "/a.b/file" gives "" because the dot lies before
  // the last slash, "IMG.JPG" gives "jpg" and a trailing dot gives "".
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// Pure subsampling by one whole factor, so the window is never slow to follow the selection: the
// factor is the larger of the two whole quotients of image and window size, at least 1.
QImage Subsample(const ns_qorlib::qor_Image& image, QSize window) {
  // Example: a 6000×4000 image in a 254×253 window gives quotients 23 and 15, so factor 23 and a
  // 260×173 bitmap. A zero window side is taken as 1 to avoid dividing by zero.
  const uint32_t windowWidth = static_cast<uint32_t>(std::max(window.width(), 1));
  const uint32_t windowHeight = static_cast<uint32_t>(std::max(window.height(), 1));
  const uint32_t factor =
      std::max({image.Width() / windowWidth, image.Height() / windowHeight, uint32_t{1}});
  // A panorama may be thinner than the factor; it keeps one row (column) rather than vanishing.
  const int width = static_cast<int>(std::max(image.Width() / factor, uint32_t{1}));
  const int height = static_cast<int>(std::max(image.Height() / factor, uint32_t{1}));
  QImage bitmap(width, height, QImage::Format_RGB32);
  if (bitmap.isNull()) return bitmap;
  for (int y = 0; y < height; ++y) {
    // Takes every factor-th row and, within it, every factor-th pixel, with no averaging.
    const uint64_t* source = image.Row(static_cast<uint32_t>(y) * factor);
    auto* target = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const uint64_t pixel = source[static_cast<uint64_t>(x) * factor];
      // The shift by 8 bits drops the low byte of each channel before it goes into the 32-bit
      // pixel.
      target[x] = qRgb(ns_qorlib::qor_PixelRed(pixel) >> 8, ns_qorlib::qor_PixelGreen(pixel) >> 8,
                       ns_qorlib::qor_PixelBlue(pixel) >> 8);
    }
  }
  return bitmap;
}

// Checkable buttons start pressed, in step with the image view's stretch and proportional
// defaults; the constructor connects the toggled handlers afterwards, so this initial state runs
// none.
QToolButton* AddToolButton(QToolBar* bar, const char* name, const QString& caption,
                           bool checkable) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setText(caption);
  button->setCheckable(checkable);
  button->setChecked(checkable);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addWidget(button);
  return button;
}

}  // namespace

// positioned is set only when both Top and Left exist; Width and Height fall back to their
// defaults one by one.
PXBPreviewGeometry ReadPreviewGeometry(const pxb::IniDocument& settings) {
  PXBPreviewGeometry defaults;
  PXBPreviewGeometry geometry;
  geometry.top = settings.ReadInteger("Preview", "Top", defaults.top);
  geometry.left = settings.ReadInteger("Preview", "Left", defaults.left);
  geometry.width = settings.ReadInteger("Preview", "Width", defaults.width);
  geometry.height = settings.ReadInteger("Preview", "Height", defaults.height);
  geometry.positioned =
      settings.KeyExists("Preview", "Top") && settings.KeyExists("Preview", "Left");
  return geometry;
}

// positioned is not stored: the next read derives it from the Top and Left keys these writes
// create.
void WritePreviewGeometry(pxb::IniDocument* settings, const PXBPreviewGeometry& geometry) {
  settings->WriteInteger("Preview", "Top", geometry.top);
  settings->WriteInteger("Preview", "Left", geometry.left);
  settings->WriteInteger("Preview", "Width", geometry.width);
  settings->WriteInteger("Preview", "Height", geometry.height);
}

TfrmPreview::TfrmPreview(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("TfrmPreview");
  setWindowTitle("Preview");

  tbPreviewBar = new QToolBar(this);
  tbPreviewBar->setObjectName("tbPreviewBar");
  tbOnTop = AddToolButton(tbPreviewBar, "tbOnTop", "On top", true);
  tbKeepRatio = AddToolButton(tbPreviewBar, "tbKeepRatio", "Keep ratio", true);
  tbClose = AddToolButton(tbPreviewBar, "tbClose", "Close", false);

  imgPreview = new PXBImageView(this);
  imgPreview->setObjectName("imgPreview");
  imgPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

  sbPreview = new QStatusBar(this);
  sbPreview->setObjectName("sbPreview");
  sbPreview->setSizeGripEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tbPreviewBar);
  layout->addWidget(imgPreview, 1);
  layout->addWidget(sbPreview);

  connect(tbOnTop, &QToolButton::toggled, this, &TfrmPreview::OnTopToggled);
  connect(tbKeepRatio, &QToolButton::toggled, this, &TfrmPreview::KeepRatioToggled);
  // Close only hides the window; hideEvent then emits PreviewHidden.
  connect(tbClose, &QToolButton::clicked, this, &QWidget::hide);

  resize(PXBPreviewGeometry().width, PXBPreviewGeometry().height);
}

TfrmPreview::~TfrmPreview() = default;

void TfrmPreview::SetPluginRegistry(const PXBPluginRegistry* registry,
                                    std::string loadOptionsPath) {
  // The pointer is kept, not copied, so the registry must stay alive while previews load.
  registry_ = registry;
  loadOptionsPath_ = std::move(loadOptionsPath);
}

void TfrmPreview::TranslateButtons() {
  pxb::ui::TranslateComponent(tbOnTop, 128, 129);
  pxb::ui::TranslateComponent(tbKeepRatio, 130, 131);
  pxb::ui::TranslateComponent(tbClose, 132, 133);
  pxb::ui::ApplyLanguageDirection(this);
}

void TfrmPreview::ShowPreview() {
  // Translating at each show picks up a language change made while the window was hidden.
  TranslateButtons();
  show();
  raise();
  // Makes HasPosition true for the rest of the run, so the window keeps wherever it has been
  // placed.
  wasShown_ = true;
}

void TfrmPreview::SetStatusText(const QString& text) { sbPreview->showMessage(text); }

void TfrmPreview::ClearPreview() {
  imgPreview->SetPicture(QImage());
  SetStatusText(pxb::ui::Text(23));
}

bool TfrmPreview::LoadPreview(const QString& path) {
  // encodeName turns the Qt path into the local 8-bit file name form; PreviewLoaded is emitted for
  // success and failure alike.
  const bool loaded = LoadPreviewFile(QFile::encodeName(path).toStdString(), true);
  emit PreviewLoaded(path, loaded);
  return loaded;
}

bool TfrmPreview::LoadPreviewFile(const std::string& path, bool allowThumbnail) {
  const int32_t index =
      registry_ == nullptr ? -1 : registry_->FindLoader(ExtensionOf(path).c_str());
  const ns_qorlib::qor_PluginFunction* loader =
      registry_ == nullptr ? nullptr : registry_->Get(index);
  if (loader == nullptr) {
    SetStatusText(pxb::ui::Text(136));
    return false;
  }

  // A raw loader is asked for the embedded thumbnail only, written as a JPEG. The request goes
  // into a private copy of the load options: the user's file, which conversions read at the same
  // time, never holds it.
  const bool thumbnail = allowThumbnail && std::string_view(loader->Name().CStr()) == kRawLoader;
  // Both temporary files live until this call returns, so the JPEG still exists during the nested
  // load below and is removed afterwards.
  TemporaryFile thumbnailJpeg;
  TemporaryFile thumbnailOptions;
  std::string optionsPath = loadOptionsPath_;
  if (thumbnail) {
    pxb::IniDocument options;
    // The private copy starts from the user's options when a path is known, so their other raw
    // settings still apply.
    if (!loadOptionsPath_.empty()) options.Load(loadOptionsPath_);
    // Any failure, from creating either file to saving the options, ends the load before the
    // loader runs.
    if (!thumbnailJpeg.Create(".jpg") || !thumbnailOptions.Create(".ini") ||
        !options.WriteBool(RawOptions::kSection, RawOptions::kOnlyThumbnail.name, true) ||
        !options.WriteString(RawOptions::kSection, RawOptions::kJpegOutput.name,
                             thumbnailJpeg.Path()) ||
        !options.Save(thumbnailOptions.Path())) {
      SetStatusText(pxb::ui::Text(135));
      return false;
    }
    optionsPath = thumbnailOptions.Path();
  }

  ns_qorlib::qor_Image64bitRGB image;
  pxb::plugin::CallOutcome outcome =
      pxb::plugin::CallLoad(loader->Entry(), path.c_str(), &image, optionsPath.c_str(), 1);
  // For a thumbnail request the raw loader's product is the JPEG file, not image. The second call
  // has allowThumbnail false and picks the loader for ".jpg" with the user's own options, so the
  // recursion goes only one level deep.
  if (outcome.Succeeded() && thumbnail) return LoadPreviewFile(thumbnailJpeg.Path(), false);

  QImage bitmap;
  // A successful call that leaves an empty image counts as a failure.
  if (outcome.Succeeded() && image.Width() > 0 && image.Height() > 0) {
    bitmap = Subsample(image, size());
  }
  // On every failure imgPreview is not touched, so the last good picture stays.
  if (bitmap.isNull()) {
    SetStatusText(pxb::ui::Text(135));
    return false;
  }
  imgPreview->SetPicture(std::move(bitmap));
  SetStatusText(pxb::ui::Text(134));
  return true;
}

void TfrmPreview::ApplyGeometry(const PXBPreviewGeometry& geometry, QSize screenSize) {
  int top = geometry.top;
  int left = geometry.left;
  // Example: on a 1920×1080 screen a stored top of 900 with height 253 ends at 1153, past 1080, so
  // top becomes 0 while the size is kept. Only the far edges are checked.
  if (top + geometry.height > screenSize.height()) top = 0;
  if (left + geometry.width > screenSize.width()) left = 0;
  resize(geometry.width, geometry.height);
  move(left, top);
  positioned_ = geometry.positioned;
}

void TfrmPreview::PlaceBeside(const QRect& owner, const QRect& screen) {
  constexpr int kGap = 8;
  // The frame is not known before the first show; allow for a title bar and borders.
  constexpr int kTitleBar = 32;
  constexpr int kBorders = 8;
  // The frame size is estimated from the client size: the default 254×253 window counts as
  // 262×285.
  const QSize size(width() + kBorders, height() + kTitleBar);
  // QRect::right() is left + width - 1, hence the +1 for the first column after the owner.
  int left = owner.right() + 1 + kGap;
  if (left + size.width() > screen.right() + 1) {
    // Example: for an owner spanning 0..1799 on a 1920-wide screen, the right side would end at
    // 2070 and the left side would start at -270. The window therefore overlaps the owner's right
    // edge at 1800 - 262 = 1538.
    left = owner.left() - kGap - size.width();
    if (left < screen.left()) left = owner.right() + 1 - size.width();
  }
  int top =
      left + size.width() <= owner.left() || left > owner.right() ? owner.top() : owner.top() + 80;
  // The final clamp keeps the window on screen; std::max stops an inverted range when the window
  // is larger than the screen.
  left =
      std::clamp(left, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  top = std::clamp(top, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
  move(left, top);
}

PXBPreviewGeometry TfrmPreview::Geometry() const {
  PXBPreviewGeometry geometry;
  geometry.top = y();
  geometry.left = x();
  geometry.width = width();
  geometry.height = height();
  return geometry;
}

void TfrmPreview::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Changing the stay-on-top style re-creates the window, and minimising hides it for a while;
  // neither closes the preview.
  if (!changingStyle_ && !isMinimized()) emit PreviewHidden();
}

void TfrmPreview::OnTopToggled(bool down) {
  const bool wasVisible = isVisible();
  changingStyle_ = true;
  // On a visible window setWindowFlag hides it while the native window is re-created;
  // changingStyle_ keeps that hide from emitting PreviewHidden, and show() brings it back.
  setWindowFlag(Qt::WindowStaysOnTopHint, down);
  if (wasVisible) show();
  changingStyle_ = false;
}

void TfrmPreview::KeepRatioToggled(bool down) {
  // One button drives both: pressed, the picture fills the area with its proportions kept;
  // released, it is drawn at its own size.
  imgPreview->SetStretch(down);
  imgPreview->SetProportional(down);
}
