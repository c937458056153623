// What the option editors (jpgopts, sizeopts, rawopts) share: the program's argument modes, the
// window frame with its exit code and buttons, the hint timing, and an edit with up-down arrows.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "platform/inifile.h"

class QApplication;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace pxb::editors {

// Exit codes of an editor program.
inline constexpr int kSaved = 0;
inline constexpr int kNotSaved = 1;

// Hints appear after 400 ms and stay 20 s.
inline constexpr int kHintDelayMilliseconds = 400;
inline constexpr int kHintDisplayMilliseconds = 20000;

// One window of an editor: it edits one section of one INI file. The exit code is kNotSaved until
// Save has written the section; Discard and closing the window leave the file as it was.
class OptionEditorWindow : public QDialog {
  Q_OBJECT

 public:
  OptionEditorWindow(const QString& section, const QString& iniFile, bool withDefaultValues);

  int ExitCode() const { return exitCode_; }
  const QString& Section() const { return section_; }
  const QString& IniFile() const { return iniFile_; }

  QPushButton* btnDiscard;
  QPushButton* btnDefaultValues;  // null in windows without defaults
  QPushButton* btnSave;

 protected:
  // Fills the controls from the section.
  virtual void ReadOptions(const IniDocument& file) = 0;
  // Writes the controls into the section of `file`; false (after telling the user) keeps the
  // window open and writes nothing.
  virtual bool WriteOptions(IniDocument* file) = 0;
  virtual void SetDefaultValues() {}

  // The area above the buttons.
  QVBoxLayout* Content() const { return content_; }
  // Sets the hint of a control with the editors' display time.
  static void SetHint(QWidget* control, const QString& hint);

  void showEvent(QShowEvent* event) override;

 private:
  void Save();

  QString section_;
  QString iniFile_;
  QVBoxLayout* content_;
  int exitCode_ = kNotSaved;
  bool opened_ = false;
};

// A text field with up and down arrows that step its number within a range. The text may hold
// anything the user types; only the arrows keep to the range.
class UpDownEdit : public QWidget {
  Q_OBJECT

 public:
  UpDownEdit(const QString& editName, int minimum, int maximum, QWidget* parent = nullptr);

  QLineEdit* Edit() const { return edit_; }
  QString text() const { return edit_->text(); }
  void setText(const QString& text) { edit_->setText(text); }
  void Step(int steps);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* edit_;
  QToolButton* up_;
  QToolButton* down_;
  int minimum_;
  int maximum_;
};

// The integer in an edit's text, or a message naming the text as Delphi-era programs did.
bool ParseInteger(const QString& text, int* value, QString* error);

// One editor program: the functions it names in its interface description and the window it
// opens for a section (null for a section it does not edit).
struct EditorProgram {
  std::vector<std::string> functions;
  std::function<OptionEditorWindow*(const QString& section, const QString& iniFile)> createWindow;
};

// Writes the "Interface" section naming the program's functions; false when the file could not
// be written.
bool WriteInterfaceDescription(const EditorProgram& program, const std::string& iniFile);

// The program after its name has been taken off the arguments: one argument writes the interface
// description, two open the window for a section of a file, anything else does nothing. Windows
// need a QApplication. Returns the exit code.
int RunEditor(const EditorProgram& program, const QStringList& arguments);

// Hint timing and the language of the editor's windows (the "GUI" "Language" key of the file,
// else the main program's setting), with the language files found one folder above the editor.
void PrepareApplication(QApplication* application, const QString& iniFile);

// main() of an editor program: creates the application only when a window is to be shown.
int EditorMain(int argc, char** argv, const EditorProgram& program);

}  // namespace pxb::editors
