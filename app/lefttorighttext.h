// Paths read left to right even in a right-to-left window. In an Arabic window the text of a cell
// takes the window's direction, which moves the leading "/" of "/home/ann/out" to the far end;
// this delegate keeps the text itself left to right and only puts it at the cell's right edge.
#pragma once

#include <QStyledItemDelegate>

class PXBLeftToRightText : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->direction == Qt::RightToLeft) {
      option->direction = Qt::LeftToRight;
      option->displayAlignment = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
    }
  }
};
