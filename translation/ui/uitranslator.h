// Translation of windows: captions, hints and titles of Qt widgets from the string table, by the
// component kinds the string tables were written for. Arabic turns a window right to left.
#pragma once

#include <QString>

class QObject;
class QTreeWidget;
class QWidget;

namespace pxb::ui {

// Text number n of the current language.
QString Text(int number);

// Sets caption (and hint, when hintNumber is not -1) by the kind of component: 1 for a caption,
// 2 for caption and hint, 0 for a tool bar (which takes only the language's direction), -1 for
// a kind that is not translated. Tab pages set their tab's text; menus and actions their text;
// dialogs their title; status bars their message.
int TranslateComponent(QObject* component, int captionNumber, int hintNumber = -1);
// The caption of one column of a list view.
int TranslateColumn(QTreeWidget* list, int column, int captionNumber);
// Caption, when the number is not -1, and in every case the language's direction.
void TranslateControl(QWidget* control, int captionNumber);
// Lays out a window right to left for Arabic, left to right otherwise.
void ApplyLanguageDirection(QWidget* window);

}  // namespace pxb::ui
