#include "editors/rawopts/Raw_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>

namespace {

// The loader's defaults.
constexpr bool kDefaultCameraWhiteBalance = true;
constexpr bool kDefaultAutoBrightness = true;
constexpr bool kDefaultHalfSize = false;
constexpr int kDefaultInterpolation = 3;  // AHD
constexpr int kDefaultHighlightMode = 0;  // clip

}  // namespace

TfrmRawOptions::TfrmRawOptions(const QString& section, const QString& iniFile)
    : OptionEditorWindow(section, iniFile, true) {
  setObjectName(QStringLiteral("TfrmRawOptions"));
  setWindowTitle(QStringLiteral("Configure Raw Camera Options"));

  auto* basic = new QGroupBox(QStringLiteral("Development"), this);
  auto* basicLayout = new QVBoxLayout(basic);
  ckCameraWhiteBalance = new QCheckBox(QStringLiteral("Use the camera's white balance"), basic);
  ckCameraWhiteBalance->setObjectName(QStringLiteral("ckCameraWhiteBalance"));
  SetHint(ckCameraWhiteBalance, QStringLiteral("Uses the white balance the camera recorded with "
                                               "the picture; otherwise a daylight balance is "
                                               "used."));
  ckAutoBrightness = new QCheckBox(QStringLiteral("Automatic brightness"), basic);
  ckAutoBrightness->setObjectName(QStringLiteral("ckAutoBrightness"));
  SetHint(ckAutoBrightness, QStringLiteral("Brightens the picture from its histogram; turn it off "
                                           "to keep the exposure the camera recorded."));
  ckHalfSize = new QCheckBox(QStringLiteral("Half size (fast)"), basic);
  ckHalfSize->setObjectName(QStringLiteral("ckHalfSize"));
  SetHint(ckHalfSize, QStringLiteral("Develops the picture at half its width and height without "
                                     "demosaicing: about four times faster."));
  basicLayout->addWidget(ckCameraWhiteBalance);
  basicLayout->addWidget(ckAutoBrightness);
  basicLayout->addWidget(ckHalfSize);
  Content()->addWidget(basic);

  auto* advanced = new QGroupBox(QStringLiteral("Advanced Options"), this);
  auto* form = new QFormLayout(advanced);
  cmbInterpolation = new QComboBox(advanced);
  cmbInterpolation->setObjectName(QStringLiteral("cmbInterpolation"));
  cmbInterpolation->addItems({QStringLiteral("Linear"), QStringLiteral("VNG"),
                              QStringLiteral("PPG"), QStringLiteral("AHD"), QStringLiteral("DCB")});
  SetHint(cmbInterpolation,
          QStringLiteral("How the colours of the sensor's pixels are interpolated:\n"
                         "Linear - fastest, lowest quality.\n"
                         "VNG - variable number of gradients.\n"
                         "PPG - patterned pixel grouping.\n"
                         "AHD - adaptive homogeneity-directed, the usual choice.\n"
                         "DCB - slowest, fine detail."));
  form->addRow(QStringLiteral("Demosaicing:"), cmbInterpolation);
  cmbHighlightMode = new QComboBox(advanced);
  cmbHighlightMode->setObjectName(QStringLiteral("cmbHighlightMode"));
  cmbHighlightMode->addItems(
      {QStringLiteral("Clip"), QStringLiteral("Unclip"), QStringLiteral("Blend")});
  for (int level = 3; level <= 9; ++level) {
    cmbHighlightMode->addItem(QStringLiteral("Rebuild (level %1)").arg(level));
  }
  SetHint(cmbHighlightMode,
          QStringLiteral("What becomes of overexposed highlights:\n"
                         "Clip - they turn plain white.\n"
                         "Unclip - they keep their colour casts.\n"
                         "Blend - clipped and unclipped values are blended.\n"
                         "Rebuild - the lost detail is reconstructed; higher levels favour "
                         "white, lower levels colour."));
  form->addRow(QStringLiteral("Highlights:"), cmbHighlightMode);
  Content()->addWidget(advanced);
  Content()->addStretch(1);
  resize(380, 280);
}

void TfrmRawOptions::ReadOptions(const pxb::IniDocument& file) {
  const std::string section = Section().toStdString();
  ckCameraWhiteBalance->setChecked(
      file.ReadBool(section, "Camera White Balance", kDefaultCameraWhiteBalance));
  ckAutoBrightness->setChecked(file.ReadBool(section, "Auto Brightness", kDefaultAutoBrightness));
  ckHalfSize->setChecked(file.ReadBool(section, "Half Size", kDefaultHalfSize));
  for (auto [list, key, def] :
       {std::tuple{cmbInterpolation, "Interpolation", kDefaultInterpolation},
        std::tuple{cmbHighlightMode, "Highlight Mode", kDefaultHighlightMode}}) {
    int value = file.ReadInteger(section, key, def);
    list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
  }
}

bool TfrmRawOptions::WriteOptions(pxb::IniDocument* file) {
  const std::string section = Section().toStdString();
  file->WriteBool(section, "Camera White Balance", ckCameraWhiteBalance->isChecked());
  file->WriteBool(section, "Auto Brightness", ckAutoBrightness->isChecked());
  file->WriteBool(section, "Half Size", ckHalfSize->isChecked());
  // A list without a selection held a value the loader does not know; it is left as it was.
  if (cmbInterpolation->currentIndex() >= 0) {
    file->WriteInteger(section, "Interpolation", cmbInterpolation->currentIndex());
  }
  if (cmbHighlightMode->currentIndex() >= 0) {
    file->WriteInteger(section, "Highlight Mode", cmbHighlightMode->currentIndex());
  }
  return true;
}

void TfrmRawOptions::SetDefaultValues() {
  ckCameraWhiteBalance->setChecked(kDefaultCameraWhiteBalance);
  ckAutoBrightness->setChecked(kDefaultAutoBrightness);
  ckHalfSize->setChecked(kDefaultHalfSize);
  cmbInterpolation->setCurrentIndex(kDefaultInterpolation);
  cmbHighlightMode->setCurrentIndex(kDefaultHighlightMode);
}

namespace rawopts {

const pxb::editors::EditorProgram& Program() {
  static const pxb::editors::EditorProgram program{
      {"Load - Raw"},
      [](const QString& section, const QString& iniFile) -> pxb::editors::OptionEditorWindow* {
        if (section == QLatin1String("Load - Raw")) return new TfrmRawOptions(section, iniFile);
        return nullptr;
      }};
  return program;
}

}  // namespace rawopts
