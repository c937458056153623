// The full-size result of the enabled processing steps, with nearest-neighbour zoom, scrolling,
// an overview of the visible part and "Save JPG...".
#pragma once

#include <QDialog>
#include <QImage>

#include "core/qor_image.h"

class PXBPluginRegistry;
class QFileDialog;
class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QToolButton;

class TfrmProcessingPreview : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmProcessingPreview(QWidget* parent = nullptr);

  void SetPluginRegistry(const PXBPluginRegistry* registry) { registry_ = registry; }
  // The editor's full preview draws into it.
  ns_qorlib::qor_Image64bitRGB& Image() { return image_; }
  // The zoom that shows the whole picture, centred.
  void Fit();
  void ZoomIn();
  void ZoomOut();
  void Translate();

  float Zoom() const { return zoom_; }
  int ScrollX() const { return x_; }
  int ScrollY() const { return y_; }
  QSize ViewSize() const;
  // What the view shows, as drawn by the last redraw.
  const QImage& Bitmap() const { return bitmap_; }
  // Writes the picture as a JPEG through the registry's saver; false when there is none.
  bool SaveJpeg(const QString& path);

  QWidget* pnlView;
  QScrollBar* sbHorizontal;
  QScrollBar* sbVertical;
  QFrame* pnlButtons;
  QToolButton* sbZoomIn;
  QToolButton* sbZoomOut;
  QLabel* lblZoom;
  QLabel* lblOverview;
  QFrame* shpSource;
  QFrame* shpView;
  QPushButton* btnSaveJpg;
  QPushButton* btnClose;
  QFileDialog* sdSave;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class View;

  void Redraw();
  void ScrollChanged();
  void SaveJpgClick();

  const PXBPluginRegistry* registry_ = nullptr;
  ns_qorlib::qor_Image64bitRGB image_;
  QImage bitmap_{1, 1, QImage::Format_RGB32};
  float zoom_ = 1.0f;
  int x_ = 0;
  int y_ = 0;
  bool redrawing_ = false;
};
