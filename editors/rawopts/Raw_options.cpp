/*
 * Window for the raw camera loader's options, plus the rawopts program that opens it. Three flags
 * map to boolean keys, and two lists map their item position to the stored integer, so reading
 * selects by index and writing stores the current index. ReadOptions reads the stored options
 * unchanged. WriteOptions writes only the window's keys through an OptionWriter, leaving the
 * section's other keys alone. SetDefaultValues copies a default-constructed RawLoadOptions into
 * the controls.
 */
#include "editors/rawopts/Raw_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <utility>

#include "plugins/options/raw_load_options.h"

namespace {

using pxb::options::RawLoadOptions;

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
  // Item positions are the stored values, from 0 for Linear to 4 for DCB, so inserting or
  // reordering items changes what the stored numbers mean.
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
  // After Clip at 0, Unclip at 1 and Blend at 2, the loop adds levels 3 to 9 at positions 3 to 9.
  // A stored 5 therefore selects "Rebuild (level 5)", and the list has 10 items in all.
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
  RawLoadOptions stored;
  stored.Read(file, pxb::options::ReadMode::kAsStored);
  ckCameraWhiteBalance->setChecked(stored.cameraWhiteBalance);
  ckAutoBrightness->setChecked(stored.autoBrightness);
  ckHalfSize->setChecked(stored.halfSize);
  // The pairs let one loop apply the same range check to both lists.
  for (auto [list, value] : {std::pair{cmbInterpolation, stored.interpolation},
                             std::pair{cmbHighlightMode, stored.highlightMode}}) {
    // A stored value outside the list, say interpolation 7 with five items, selects nothing (-1),
    // and WriteOptions then leaves that key as it is.
    list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
  }
}

// The preview keys of the section (only the thumbnail, its JPEG file) are not the window's and
// stay as they are.
bool TfrmRawOptions::WriteOptions(pxb::IniDocument* file) {
  // Keys are written one by one into the loader's fixed section; the window's Section() is not
  // used.
  pxb::options::OptionWriter writer(file, RawLoadOptions::kSection);
  writer.Write(RawLoadOptions::kCameraWhiteBalance, ckCameraWhiteBalance->isChecked());
  writer.Write(RawLoadOptions::kAutoBrightness, ckAutoBrightness->isChecked());
  writer.Write(RawLoadOptions::kHalfSize, ckHalfSize->isChecked());
  // A list without a selection held a value the loader does not know; it is left as it was.
  if (cmbInterpolation->currentIndex() >= 0) {
    writer.Write(RawLoadOptions::kInterpolation, cmbInterpolation->currentIndex());
  }
  if (cmbHighlightMode->currentIndex() >= 0) {
    writer.Write(RawLoadOptions::kHighlightMode, cmbHighlightMode->currentIndex());
  }
  // Nothing here is refused; WriteOptions returns true in every case.
  return true;
}

void TfrmRawOptions::SetDefaultValues() {
  const RawLoadOptions defaults;
  ckCameraWhiteBalance->setChecked(defaults.cameraWhiteBalance);
  ckAutoBrightness->setChecked(defaults.autoBrightness);
  ckHalfSize->setChecked(defaults.halfSize);
  // Resetting also gives a list with no selection an index again, so the next save writes its key.
  cmbInterpolation->setCurrentIndex(defaults.interpolation);  // AHD
  cmbHighlightMode->setCurrentIndex(defaults.highlightMode);  // clip
}

namespace rawopts {

// Names the single raw section as the program's only function; any other section gets no window,
// and RunEditor returns kNotSaved.
const pxb::editors::EditorProgram& Program() {
  static const pxb::editors::EditorProgram program{
      {RawLoadOptions::kSection},
      [](const QString& section, const QString& iniFile) -> pxb::editors::OptionEditorWindow* {
        if (section == QLatin1String(RawLoadOptions::kSection)) {
          return new TfrmRawOptions(section, iniFile);
        }
        return nullptr;
      }};
  return program;
}

}  // namespace rawopts
