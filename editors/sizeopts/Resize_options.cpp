/*
 * Builds the resize options window and moves its values between the ini file and the controls. The
 * two algorithm lists are stored by item index in the resize section, while the long side and the
 * shrink-only box are read through ResizePrepareOptions from its own section. ReadOptions has to
 * run before WriteOptions: it records which optional keys the file already held, and WriteOptions
 * uses those flags to keep absent keys absent while they stay at their defaults. SetDefaultValues
 * takes every value from default-constructed option structs, and Program registers the one section
 * together with a factory for this window.
 */
#include "editors/sizeopts/Resize_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "plugins/options/resize_options.h"

namespace {

using pxb::options::ResizeOptions;
using pxb::options::ResizePrepareOptions;

// As large as the wizard's sides.
constexpr int kMaximumLongSide = 32767;

// A stored value outside the list selects nothing; Save then writes -1 for it.
void SelectIndex(QComboBox* list, int index) {
  // For example, a stored shrink index of 5 against the five shrink items (0 to 4) clears the
  // selection instead of picking an item.
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

}  // namespace

TfrmResizeOptions::TfrmResizeOptions(const QString& section, const QString& iniFile)
    : OptionEditorWindow(section, iniFile, true) {
  setObjectName(QStringLiteral("TfrmResizeOptions"));
  setWindowTitle(QStringLiteral("Configure Resize Options"));

  cmbShrink = new QComboBox(this);
  cmbShrink->setObjectName(QStringLiteral("cmbShrink"));
  // The item order is the stored number, 0 for Nearest Neighbour through 4 for Maximum Value, so
  // inserting or reordering items changes what existing files mean.
  cmbShrink->addItems({QStringLiteral("Nearest Neighbour"), QStringLiteral("Average (Mean Value)"),
                       QStringLiteral("Cubic Interpolation"), QStringLiteral("Minimum Value"),
                       QStringLiteral("Maximum Value")});
  SetHint(cmbShrink,
          QStringLiteral(
              "Each method works on the source pixels that lie under the projected destination "
              "pixel:\n"
              "Nearest Neighbour - takes the source pixel nearest to the projected position; "
              "fastest, lowest quality.\n"
              "Average (Mean Value) - the mean of all source pixels under it.\n"
              "Cubic Interpolation - a mean weighted by the distance from the projected "
              "position; slowest, best quality.\n"
              "Minimum Value - the darkest source pixel under it.\n"
              "Maximum Value - the brightest source pixel under it."));
  cmbEnlarge = new QComboBox(this);
  cmbEnlarge->setObjectName(QStringLiteral("cmbEnlarge"));
  // These are stored by index as well, 0 to 2 in this order.
  cmbEnlarge->addItems({QStringLiteral("Nearest Neighbour"), QStringLiteral("Linear Interpolation"),
                        QStringLiteral("Cubic Interpolation")});
  SetHint(cmbEnlarge,
          QStringLiteral(
              "Each method works on the four source neighbours around the projected destination "
              "pixel:\n"
              "Nearest Neighbour - copies the nearest neighbour; fastest, lowest quality.\n"
              "Linear Interpolation - averages the neighbours by their linear distances.\n"
              "Cubic Interpolation - weights the neighbours by their planar distances; slowest, "
              "best quality."));

  Content()->addWidget(
      new QLabel(QStringLiteral("Algorithm to use when reducing the image:"), this));
  Content()->addWidget(cmbShrink);
  Content()->addSpacing(8);
  Content()->addWidget(
      new QLabel(QStringLiteral("Algorithm to use when enlarging the image:"), this));
  Content()->addWidget(cmbEnlarge);
  Content()->addSpacing(8);

  udLongSide = new QSpinBox(this);
  udLongSide->setObjectName(QStringLiteral("udLongSide"));
  // The upper bound is kMaximumLongSide, which ReadOptions also clamps to; 0 is a real setting
  // here, not an empty one.
  udLongSide->setRange(0, kMaximumLongSide);
  SetHint(udLongSide, QStringLiteral("The longer side of every picture, portrait or landscape, "
                                     "gets this many pixels and the other side follows; 0 uses "
                                     "the width and height of the format."));
  Content()->addWidget(
      new QLabel(QStringLiteral("Long side in pixels (0: width and height decide):"), this));
  Content()->addWidget(udLongSide);
  ckShrinkOnly = new QCheckBox(QStringLiteral("Shrink only: never enlarge a picture"), this);
  ckShrinkOnly->setObjectName(QStringLiteral("ckShrinkOnly"));
  SetHint(ckShrinkOnly, QStringLiteral("A picture already within the new size is saved at its own "
                                       "size, without being resampled."));
  Content()->addWidget(ckShrinkOnly);
  // In English like the rest of this window; the wizard shows the same box translated.
  ckShrinkOnLoad = new QCheckBox(
      QStringLiteral("Shrink while loading (faster; off: every pixel is decoded at full size)"),
      this);
  ckShrinkOnLoad->setObjectName(QStringLiteral("ckShrinkOnLoad"));
  SetHint(ckShrinkOnLoad,
          QStringLiteral("When the resize makes the picture smaller and at most a gray comes "
                         "before it, JPEG and WebP files are decoded straight at a reduced scale "
                         "and camera raw files at half size, never below the new size: much "
                         "faster and lighter. Switch it off for the exact full-size result."));
  Content()->addWidget(ckShrinkOnLoad);
  Content()->addStretch(1);
  resize(380, 270);
}

void TfrmResizeOptions::ReadOptions(const pxb::IniDocument& file) {
  ResizeOptions stored;
  // Read as stored, so an out-of-range algorithm reaches SelectIndex unchanged and shows as no
  // selection rather than as a corrected value.
  stored.Read(file, pxb::options::ReadMode::kAsStored);
  SelectIndex(cmbShrink, stored.shrinkAlgorithm);
  SelectIndex(cmbEnlarge, stored.enlargeAlgorithm);
  ResizePrepareOptions prepare;
  prepare.Read(file, pxb::options::ReadMode::kAsStored);
  // A stored long side of 40000 shows as 32767, and a negative one shows as 0.
  udLongSide->setValue(std::clamp(prepare.longSide, 0, kMaximumLongSide));
  ckShrinkOnly->setChecked(prepare.shrinkOnly);
  ckShrinkOnLoad->setChecked(stored.shrinkOnLoad);
  // These flags record the file as it was when the window read it; WriteOptions uses them to
  // decide whether a key at its default gets written.
  hadShrinkOnLoad_ = file.KeyExists(ResizeOptions::kSection, ResizeOptions::kShrinkOnLoad.name);
  hadLongSide_ =
      file.KeyExists(ResizePrepareOptions::kSection, ResizePrepareOptions::kLongSide.name);
  hadShrinkOnly_ =
      file.KeyExists(ResizePrepareOptions::kSection, ResizePrepareOptions::kShrinkOnly.name);
}

// Keys that are new to the section follow the window's order, shrink above enlarge.
bool TfrmResizeOptions::WriteOptions(pxb::IniDocument* file) {
  // Each writer covers one section. The algorithm keys are written every time, with -1 for a
  // cleared list.
  pxb::options::OptionWriter writer(file, ResizeOptions::kSection);
  writer.Write(ResizeOptions::kShrinkAlgorithm, cmbShrink->currentIndex());
  writer.Write(ResizeOptions::kEnlargeAlgorithm, cmbEnlarge->currentIndex());
  // Like the prepare keys: written once switched off or already in the file.
  if (hadShrinkOnLoad_ || !ckShrinkOnLoad->isChecked()) {
    writer.Write(ResizeOptions::kShrinkOnLoad, ckShrinkOnLoad->isChecked());
  }
  pxb::options::OptionWriter prepare(file, ResizePrepareOptions::kSection);
  // A long side left at 0 in a file that never had the key adds nothing; any other value, or a key
  // the file already had, is written as shown.
  if (hadLongSide_ || udLongSide->value() != 0) {
    prepare.Write(ResizePrepareOptions::kLongSide, udLongSide->value());
  }
  // Shrink-only is added when checked, or rewritten in either state if the file already had it.
  if (hadShrinkOnly_ || ckShrinkOnly->isChecked()) {
    prepare.Write(ResizePrepareOptions::kShrinkOnly, ckShrinkOnly->isChecked());
  }
  // By this point both writers have written their keys; Save is reported only when both report
  // success.
  return writer.Written() && prepare.Written();
}

void TfrmResizeOptions::SetDefaultValues() {
  const ResizeOptions defaults;
  cmbShrink->setCurrentIndex(defaults.shrinkAlgorithm);    // Cubic Interpolation
  cmbEnlarge->setCurrentIndex(defaults.enlargeAlgorithm);  // Linear Interpolation
  const ResizePrepareOptions prepare;
  udLongSide->setValue(prepare.longSide);
  ckShrinkOnly->setChecked(prepare.shrinkOnly);
  ckShrinkOnLoad->setChecked(defaults.shrinkOnLoad);
}

namespace sizeopts {

// Built once, on the first call. The factory opens a window only for the resize section and
// returns null for any other name.
const pxb::editors::EditorProgram& Program() {
  static const pxb::editors::EditorProgram program{
      {ResizeOptions::kSection},
      [](const QString& section, const QString& iniFile) -> pxb::editors::OptionEditorWindow* {
        if (section == QLatin1String(ResizeOptions::kSection)) {
          return new TfrmResizeOptions(section, iniFile);
        }
        return nullptr;
      }};
  return program;
}

}  // namespace sizeopts
