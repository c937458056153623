// The small pictures of the format wizard, drawn rather than shipped as files: the rotation
// preview and the upload sites' icons.
#pragma once

#include <QImage>
#include <QPixmap>

#include "upload/uploadsites.h"

namespace pxb::wizard {

// An asymmetric sample picture, so that every turn and flip looks different.
QImage RotationSample();
// The sample as the rotate function turns it for a direction code (EXIF orientation numbers;
// any other code leaves it as it is).
QImage Rotated(const QImage& image, int direction);
// A 20 x 20 icon in the site's colour with its initial.
QPixmap SiteIcon(UploadSite site);

}  // namespace pxb::wizard
