// The picture area of the preview window: shows one bitmap, either at its own size or stretched
// to the area with its proportions kept.
#pragma once

#include <QImage>
#include <QWidget>

class PXBImageView : public QWidget {
  Q_OBJECT

 public:
  explicit PXBImageView(QWidget* parent = nullptr);

  const QImage& Picture() const { return picture_; }
  void SetPicture(QImage picture);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool stretch);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool proportional);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  bool stretch_ = true;
  bool proportional_ = true;
};
