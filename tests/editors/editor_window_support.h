// Running an editor's window the way its program does, with a test acting on it.
#pragma once

#include <QDialog>
#include <functional>

#include "editors/common/editorwindow.h"
#include "tests/editors/qt_window_support.h"

namespace pxbtest {

// Opens the window for `section` of `file` as the program does and hands it to `action` once it
// shows; the window is discarded if the action leaves it open. Returns the program's exit code.
template <typename Window>
int RunWindow(const pxb::editors::EditorProgram& program, const char* section, const QString& file,
              std::function<void(Window*)> action) {
  OnNextModal("pxb::editors::OptionEditorWindow", [action](QWidget* shown) {
    auto* window = qobject_cast<Window*>(shown);
    EXPECT_NE(window, nullptr);
    if (window != nullptr) action(window);
    if (shown->isVisible()) static_cast<QDialog*>(shown)->reject();
  });
  return pxb::editors::RunEditor(program, {QString::fromLatin1(section), file});
}

}  // namespace pxbtest
