/*
 * Creates the quality caption, slider and bold value label in a window's grid and hands the slider
 * and label back through the output pointers. The slider moves in steps of 5, and its valueChanged
 * signal keeps the label's text in step.
 */
#include "editors/webopts/quality_row.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include "editors/common/editorwindow.h"
#include "translation/ui/uitranslator.h"

namespace webopts {

void AddQualityRow(QGridLayout* grid, int row, QWidget* parent, int low, int high,
                   QSlider** slider, QLabel** value) {
  auto* caption = new QLabel(parent);
  caption->setObjectName(QStringLiteral("lblQuality"));
  pxb::ui::TranslateComponent(caption, 456);
  *slider = new QSlider(Qt::Horizontal, parent);
  (*slider)->setObjectName(QStringLiteral("tbQuality"));
  (*slider)->setRange(low, high);
  (*slider)->setTickInterval(5);
  (*slider)->setTickPosition(QSlider::TicksBelow);
  (*slider)->setPageStep(5);
  (*slider)->setToolTip(pxb::ui::Text(457));
  (*slider)->setToolTipDuration(pxb::editors::kHintDisplayMilliseconds);
  *value = new QLabel(parent);
  (*value)->setObjectName(QStringLiteral("lblQualityValue"));
  QFont bold = (*value)->font();
  bold.setBold(true);
  (*value)->setFont(bold);
  (*value)->setAlignment(Qt::AlignCenter);
  QLabel* shown = *value;
  // The label pointer is copied into the lambda, so the connection does not depend on the output
  // pointer. The text changes only when the value changes, which is why the windows also set it
  // after reading.
  QObject::connect(*slider, &QSlider::valueChanged, shown,
                   [shown](int v) { shown->setText(QString::number(v)); });
  grid->addWidget(caption, row, 0);
  grid->addWidget(*slider, row, 1);
  // The label sits under the slider in the next row, column 1, so callers must leave that cell
  // free.
  grid->addWidget(*value, row + 1, 1);
}

}  // namespace webopts
