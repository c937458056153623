// What a user would see cut off in a shown window: a window that does not fit a small screen, a
// caption wider than its widget or column, a wrapped text taller than its widget, a combo box
// showing part of its choice, tabs that need scroll arrows. The window tests run this on every
// window in every language, so a longer translation that no longer fits fails a test instead of a
// user.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QWidget>
#include <string>
#include <vector>

namespace pxbtest {

// The smallest screen the windows are made for, less a title bar and a panel.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768 - 40;

inline std::string Describe(const QWidget* widget, const QString& text) {
  std::string name = widget->objectName().toStdString();
  if (name.empty()) name = widget->metaObject()->className();
  return name + " \"" + text.left(40).toStdString() + "\"";
}

inline std::string Sizes(int has, int needs) {
  return " is " + std::to_string(has) + " px, needs " + std::to_string(needs);
}

// The faults of `window` as it is shown now (only visible widgets count, so run it once per page).
inline std::vector<std::string> LayoutFaults(QWidget* window) {
  QApplication::processEvents();
  std::vector<std::string> faults;
  const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
  if (window->width() > kScreenWidth || window->height() > kScreenHeight ||
      smallest.width() > kScreenWidth || smallest.height() > kScreenHeight) {
    faults.push_back("window " + Describe(window, window->windowTitle()) + " is " +
                     std::to_string(window->width()) + "x" + std::to_string(window->height()) +
                     " (at least " + std::to_string(smallest.width()) + "x" +
                     std::to_string(smallest.height()) + ")");
  }
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->isVisible() || widget->window() != window) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      if (label->text().isEmpty()) continue;
      if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height()) {
          faults.push_back("wrapped text " + Describe(label, label->text()) + " height" +
                           Sizes(label->height(), needed));
        }
      } else if (label->width() < label->sizeHint().width()) {
        faults.push_back("text " + Describe(label, label->text()) +
                         Sizes(label->width(), label->sizeHint().width()));
      }
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      if (!button->text().isEmpty() && button->width() < button->sizeHint().width()) {
        faults.push_back("button " + Describe(button, button->text()) +
                         Sizes(button->width(), button->sizeHint().width()));
      }
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      if (!group->title().isEmpty() && group->width() < group->minimumSizeHint().width()) {
        faults.push_back("group " + Describe(group, group->title()) +
                         Sizes(group->width(), group->minimumSizeHint().width()));
      }
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      if (combo->isEditable() || combo->currentText().isEmpty()) continue;
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = false;
      const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, combo);
      const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText());
      if (field.width() < needed) {
        faults.push_back("choice " + Describe(combo, combo->currentText()) +
                         Sizes(field.width(), needed));
      }
    } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
      const int margins =
          2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
      for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section) || header->orientation() != Qt::Horizontal) continue;
        const QString caption = header->model()->headerData(section, Qt::Horizontal).toString();
        const int needed = header->fontMetrics().horizontalAdvance(caption) + margins;
        if (!caption.isEmpty() && header->sectionSize(section) < needed) {
          faults.push_back("column " + Describe(header, caption) +
                           Sizes(header->sectionSize(section), needed));
        }
      }
    } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
      const int needed = tabs->sizeHint().width();
      if (tabs->width() < needed) {
        faults.push_back("tabs " + Describe(tabs, tabs->tabText(0)) + Sizes(tabs->width(), needed));
      }
    }
  }
  return faults;
}

inline std::string JoinFaults(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += "\n  " + fault;
  return text;
}

}  // namespace pxbtest
