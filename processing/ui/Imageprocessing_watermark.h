// The watermark settings dialog: the area the watermark keeps to, its repetition and spacing.
// Its fields and "filled in" marks last as long as the processing editor that owns it.
#pragma once

#include <QDialog>

#include "processing/steps.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmWatermarkSettings : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmWatermarkSettings(QWidget* parent = nullptr);

  // Before showing: the size label, Bottom and Right from the sample the first time, the area
  // fields' states and the captions.
  void Prepare(uint32_t sampleWidth, uint32_t sampleHeight);
  // The fields as typed, with the marks and the remembered sample size.
  pxb::processing::WatermarkArea Area() const;
  // Sets the fields read from a format; the marks stay as they are.
  void SetArea(const pxb::processing::WatermarkArea& area);
  void Translate();

  QCheckBox* cbRestrict;
  QLineEdit* edTop;
  QLineEdit* edLeft;
  QLineEdit* edBottom;
  QLineEdit* edRight;
  QCheckBox* cbRepeat;
  QLineEdit* edHSpacing;
  QLineEdit* edVSpacing;
  QLabel* lblImageSize;
  QPushButton* btnAccept;
  QPushButton* btnDiscard;

 private:
  void UpdateAreaFields();

  QGroupBox* gbArea;
  QGroupBox* gbRepetition;
  QLabel* lblTop;
  QLabel* lblLeft;
  QLabel* lblBottom;
  QLabel* lblRight;
  QLabel* lblHSpacing;
  QLabel* lblVSpacing;
  QLabel* lblPixels1;
  QLabel* lblPixels2;
  bool bottomFilled_ = false;
  bool rightFilled_ = false;
  int32_t rememberedHeight_ = 0;
  int32_t rememberedWidth_ = 0;
};
