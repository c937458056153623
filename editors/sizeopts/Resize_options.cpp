#include "editors/sizeopts/Resize_options.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "plugins/options/resize_options.h"

namespace {

using pxb::options::ResizeOptions;

// A stored value outside the list selects nothing; Save then writes -1 for it.
void SelectIndex(QComboBox* list, int index) {
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

}  // namespace

TfrmResizeOptions::TfrmResizeOptions(const QString& section, const QString& iniFile)
    : OptionEditorWindow(section, iniFile, true) {
  setObjectName(QStringLiteral("TfrmResizeOptions"));
  setWindowTitle(QStringLiteral("Configure Resize Options"));

  cmbShrink = new QComboBox(this);
  cmbShrink->setObjectName(QStringLiteral("cmbShrink"));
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
  Content()->addStretch(1);
  resize(380, 190);
}

void TfrmResizeOptions::ReadOptions(const pxb::IniDocument& file) {
  ResizeOptions stored;
  stored.Read(file, pxb::options::ReadMode::kAsStored);
  SelectIndex(cmbShrink, stored.shrinkAlgorithm);
  SelectIndex(cmbEnlarge, stored.enlargeAlgorithm);
}

// Keys that are new to the section follow the window's order, shrink above enlarge.
bool TfrmResizeOptions::WriteOptions(pxb::IniDocument* file) {
  pxb::options::OptionWriter writer(file, ResizeOptions::kSection);
  writer.Write(ResizeOptions::kShrinkAlgorithm, cmbShrink->currentIndex());
  writer.Write(ResizeOptions::kEnlargeAlgorithm, cmbEnlarge->currentIndex());
  return true;
}

void TfrmResizeOptions::SetDefaultValues() {
  const ResizeOptions defaults;
  cmbShrink->setCurrentIndex(defaults.shrinkAlgorithm);    // Cubic Interpolation
  cmbEnlarge->setCurrentIndex(defaults.enlargeAlgorithm);  // Linear Interpolation
}

namespace sizeopts {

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
