#include "app/preview/imageview.h"

#include <QPainter>

#include <utility>

PXBImageView::PXBImageView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
}

void PXBImageView::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void PXBImageView::SetStretch(bool stretch) {
  stretch_ = stretch;
  update();
}

void PXBImageView::SetProportional(bool proportional) {
  proportional_ = proportional;
  update();
}

void PXBImageView::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QSize shown = picture_.size();
  const bool fits = shown.width() <= width() && shown.height() <= height();
  if (stretch_ && !proportional_) {
    shown = size();
  } else if (stretch_ || (proportional_ && !fits)) {
    // Proportional alone only shrinks a picture that does not fit; with stretch it also grows.
    shown.scale(size(), Qt::KeepAspectRatio);
  }
  QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
  QPainter painter(this);
  // Subsampled pictures are shown as they are, without smoothing, when drawn at their own size.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, shown != picture_.size());
  painter.drawImage(target, picture_);
}
