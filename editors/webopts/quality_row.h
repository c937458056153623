// The quality slider with its value below it, as both webopts windows show it.
#pragma once

class QGridLayout;
class QLabel;
class QSlider;
class QWidget;

namespace webopts {

// Adds caption, slider and value label in rows `row` and `row` + 1 of `grid`.
void AddQualityRow(QGridLayout* grid, int row, QWidget* parent, int low, int high,
                   QSlider** slider, QLabel** value);

}  // namespace webopts
