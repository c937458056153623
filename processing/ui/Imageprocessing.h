// The processing steps editor of one output format: brightness/contrast, frame, watermark and
// grayscale, with two small live previews of a sample picture and a full-size preview.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <string>

#include "core/qor_image.h"
#include "processing/steps.h"

class PXBPluginRegistry;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;
class QToolButton;
class TfrmProcessingPreview;
class TfrmWatermarkSettings;

class TfrmProcessing : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmProcessing(QWidget* parent = nullptr);
  ~TfrmProcessing() override;

  void SetPluginRegistry(const PXBPluginRegistry* registry) { registry_ = registry; }
  // Loads the sample with the registry's loader; false (thumbnail empty) when it cannot.
  bool LoadSample(const std::string& path, const std::string& loadOptionsPath);
  // Sets the controls from the steps the format holds.
  void ReadFormat(const std::string& definitionPath);
  void SetDefinitionPath(const std::string& path) { definitionPath_ = path; }
  // " brigthness; frame;" after "Accept", "" otherwise.
  const std::string& SummaryText() const { return summary_; }

  // The steps as the controls say.
  pxb::processing::ProcessingSteps Steps() const;
  // One tick of the small previews; false when a step failed and the picture stayed.
  bool RefreshPreview();
  // Runs the full preview into the preview window; false when a step failed.
  bool RunFullPreview();
  int SelectedSlot() const { return slot_; }
  void SelectSlot(int slot);
  const ns_qorlib::qor_Image64bitRGB& Thumbnail() const { return thumbnail_; }
  const ns_qorlib::qor_Image64bitRGB& Slot(int slot) const { return slots_.at(slot); }
  void Translate();

  TfrmWatermarkSettings* frmWatermarkSettings;
  TfrmProcessingPreview* frmProcessingPreview;

  QListWidget* lbSteps;
  QStackedWidget* pcOptions;
  std::array<QCheckBox*, pxb::processing::kStepCount> cbEnabled;
  QSlider* tbBrightness;
  QSlider* tbContrast;
  QLabel* lblBrightnessValue;
  QLabel* lblContrastValue;
  QComboBox* cbFrameColor;
  QComboBox* cbFrameWidth;
  QSlider* tbFrameTransparency;
  QLabel* lblFrameTransparencyValue;
  QComboBox* cbFrameMode;
  QLineEdit* edWatermarkText;
  QLineEdit* edWatermarkFile;
  QToolButton* sbBrowse;
  QPushButton* btnFont;
  QComboBox* cbFontColor;
  QPushButton* btnSettings;
  QSlider* tbWatermarkTransparency;
  QLabel* lblWatermarkTransparencyValue;
  QComboBox* cbTransparentColor;
  QComboBox* cbAlgorithm;
  QComboBox* cbChannel;
  QLabel* lblChannel;
  QLabel* imgOriginal;
  std::array<QLabel*, 2> imgPreview;
  std::array<QLabel*, 2> lblPreview;
  QPushButton* btnPreview;
  QPushButton* btnAccept;
  QPushButton* btnDiscard;
  QTimer* tmrPreview;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildBrightnessPage();
  QWidget* BuildFramePage();
  QWidget* BuildWatermarkPage();
  QWidget* BuildGrayscalePage();
  void SetSteps(const pxb::processing::ProcessingSteps& steps);
  void UpdateIcon(int step);
  void UpdateLabels();
  void UpdateChannel();
  void ShowImage(QLabel* box, const ns_qorlib::qor_Image& image);
  void ChooseFont();
  void SettingsClick();
  void PreviewClick();
  void AcceptClick();
  void BrowseClick();
  std::string SummaryOf(const pxb::processing::ProcessingSteps& steps, int step);

  const PXBPluginRegistry* registry_ = nullptr;
  std::string definitionPath_;
  std::string summary_;
  ns_qorlib::qor_Image64bitRGB sample_;
  ns_qorlib::qor_Image64bitRGB thumbnail_;
  std::array<ns_qorlib::qor_Image64bitRGB, 2> slots_;
  int slot_ = 0;
  bool busy_ = false;
  pxb::processing::WatermarkFont font_;
  std::array<QLabel*, 16> captions_{};
  QLabel* lblFrameNote;
  QLabel* lblWatermarkNote;
};
