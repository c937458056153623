/*
 * Applies the program-wide translator's current language to Qt objects. Text turns a string number
 * into a QString, and TranslateComponent picks a caption, hint, tab text or status message by the
 * object's Qt type. The direction helpers switch layouts to right to left when the current
 * language uses the Arabic character set. Every call reads whichever language is selected at that
 * moment, so a language must be selected first, and widgets must be translated again after another
 * Select.
 */
#include "translation/ui/uitranslator.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QToolBar>
#include <QTreeWidget>

#include "translation/qor_translator.h"

namespace pxb::ui {

namespace {

// With no language selected the translator reports the default set, so layouts stay left to right.
bool RightToLeft() {
  return ns_qorlib::Translator().CurrentCharacterSet() == ns_qorlib::qor_ArabicCharset;
}

Qt::LayoutDirection Direction() { return RightToLeft() ? Qt::RightToLeft : Qt::LeftToRight; }

// The tab widget a page belongs to, or null when the widget is no tab page.
QTabWidget* TabOf(QWidget* page) {
  // A tab page's parent is the tab widget's internal QStackedWidget, whose parent is the
  // QTabWidget; both casts must succeed.
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  return stack == nullptr ? nullptr : qobject_cast<QTabWidget*>(stack->parentWidget());
}

// Returns how many texts were set: 1 for the caption alone when hintNumber is -1, otherwise 2 with
// the tooltip.
int SetCaptionAndHint(QWidget* widget, int captionNumber, int hintNumber,
                      void (*setCaption)(QWidget*, const QString&)) {
  setCaption(widget, Text(captionNumber));
  if (hintNumber == -1) return 1;
  widget->setToolTip(Text(hintNumber));
  return 2;
}

}  // namespace

// The stored string is read as UTF-8; numbers outside the table and no selection both give an
// empty QString.
QString Text(int number) { return QString::fromUtf8(ns_qorlib::Translator().Text(number).CStr()); }

// Returns -1 for null or unhandled objects, 0 when only the direction changes, otherwise the
// number of texts set.
int TranslateComponent(QObject* component, int captionNumber, int hintNumber) {
  if (component == nullptr) return -1;
  if (auto* action = qobject_cast<QAction*>(component)) {
    action->setText(Text(captionNumber));
    if (hintNumber != -1) action->setToolTip(Text(hintNumber));
    return hintNumber == -1 ? 1 : 2;
  }
  if (auto* menu = qobject_cast<QMenu*>(component)) {
    menu->setTitle(Text(captionNumber));
    return 1;
  }
  auto* widget = qobject_cast<QWidget*>(component);
  if (widget == nullptr) return -1;
  if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
    dialog->setWindowTitle(Text(captionNumber));
    return 1;
  }
  if (qobject_cast<QToolBar*>(widget) != nullptr) {
    widget->setLayoutDirection(Direction());
    return 0;
  }
  // Checked before the button and label branches, so a button or label that is itself a tab page
  // gets tab text instead of its own caption.
  if (QTabWidget* tabs = TabOf(widget)) {
    tabs->setTabText(tabs->indexOf(widget), Text(captionNumber));
    widget->setLayoutDirection(Direction());
    return 1;
  }
  if (qobject_cast<QAbstractButton*>(widget) != nullptr) {
    return SetCaptionAndHint(widget, captionNumber, hintNumber, [](QWidget* w, const QString& t) {
      static_cast<QAbstractButton*>(w)->setText(t);
    });
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(Text(captionNumber));
    return 1;
  }
  if (auto* status = qobject_cast<QStatusBar*>(widget)) {
    status->showMessage(Text(captionNumber));
    return 1;
  }
  // Counted as handled, but their content is left alone. These classes derive from QFrame, so they
  // must be caught before the QFrame branch below.
  if (qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
      qobject_cast<QTextEdit*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr) {
    return 1;
  }
  // QLabel also derives from QFrame, which is why the label branch has to come earlier.
  if (qobject_cast<QTabWidget*>(widget) != nullptr || qobject_cast<QFrame*>(widget) != nullptr) {
    widget->setLayoutDirection(Direction());
    return 1;
  }
  return -1;
}

int TranslateColumn(QTreeWidget* list, int column, int captionNumber) {
  if (list == nullptr || list->headerItem() == nullptr) return -1;
  list->headerItem()->setText(column, Text(captionNumber));
  return 1;
}

void TranslateControl(QWidget* control, int captionNumber) {
  if (control == nullptr) return;
  // A caption number of -1 changes only the layout direction.
  if (captionNumber != -1) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      button->setText(Text(captionNumber));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      label->setText(Text(captionNumber));
    } else {
      control->setWindowTitle(Text(captionNumber));
    }
  }
  control->setLayoutDirection(Direction());
}

void ApplyLanguageDirection(QWidget* window) {
  if (window == nullptr) return;
  window->setLayoutDirection(Direction());
  // Text boxes lay out each paragraph by its first letter and align it by their option alone, so
  // an Arabic summary would hug the left edge: they take the language's side instead, while each
  // paragraph keeps its own direction (a path or an address still reads left to right).
  for (QPlainTextEdit* box : window->findChildren<QPlainTextEdit*>()) {
    QTextOption option = box->document()->defaultTextOption();
    // AlignAbsolute keeps the right alignment literal rather than letting it flip for a paragraph
    // that runs left to right.
    option.setAlignment(RightToLeft() ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft);
    box->document()->setDefaultTextOption(option);
  }
}

}  // namespace pxb::ui
