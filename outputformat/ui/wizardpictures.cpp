/*
 * Draws the wizard's small images in code with QPainter: a 48 x 64 sample picture, the eight
 * orientations of any image, and 20 x 20 upload-site icons.
 */
#include "outputformat/ui/wizardpictures.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QTransform>

namespace pxb::wizard {

QImage RotationSample() {
  QImage image(48, 64, QImage::Format_RGB32);
  image.fill(QColor(0xf4, 0xf1, 0xe8));
  QPainter painter(&image);
  // A tall bar, a top bar, a shorter middle bar and a dot in the lower right corner, so that no
  // turn or flip maps the picture onto itself.
  painter.fillRect(10, 8, 8, 48, QColor(0x1f, 0x4e, 0x96));
  painter.fillRect(10, 8, 28, 8, QColor(0x1f, 0x4e, 0x96));
  painter.fillRect(10, 28, 20, 7, QColor(0x1f, 0x4e, 0x96));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xd0, 0x30, 0x30));
  painter.drawEllipse(QPoint(38, 50), 5, 5);
  painter.end();
  return image;
}

// For example, code 6 turns the picture clockwise, so the 48 x 64 sample comes back 64 x 48; codes
// 1 and anything unlisted return the image unchanged.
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
      // For codes 5 and 7 the quarter turn comes first and the horizontal mirror second.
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

QPixmap SiteIcon(UploadSite site) {
  // Every site other than kPicasa gets the second colour and the "f" initial.
  const bool picasa = site == UploadSite::kPicasa;
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(picasa ? QColor(0x4a, 0x8a, 0xf4) : QColor(0x3b, 0x59, 0x98));
  painter.drawRoundedRect(QRectF(0, 0, 20, 20), 4, 4);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(14);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter,
                   picasa ? QStringLiteral("P") : QStringLiteral("f"));
  return pixmap;
}

}  // namespace pxb::wizard
