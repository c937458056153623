/*
 * Shared machinery of the option editor programs. EditorMain turns the command line into arguments
 * and, only when a window is to be shown, creates a QApplication and sets hint timing and
 * language. RunEditor then either writes the interface description or opens the program's window
 * for a section. OptionEditorWindow frames each window: it reads the INI file into the subclass's
 * controls on first show, and on Save it reloads the file, lets the subclass write its section and
 * saves, recording kSaved only after a successful write. UpDownEdit and ParseInteger give the
 * numeric fields their arrow stepping and validation.
 */
#include "editors/common/editorwindow.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/appdirectories.h"
#include "translation/qor_translator.h"
#include "translation/ui/uitranslator.h"

namespace pxb::editors {

namespace {

// Proxy style set on the application so that each tooltip wakes after kHintDelayMilliseconds;
// every other hint goes to the base style.
class HintTimingStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return kHintDelayMilliseconds;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// Converts to UTF-8 bytes for the std::string paths that IniDocument and IniFile take.
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

// The subclass builds its controls into content_. The button row below holds Discard, the optional
// Default Values and, pushed to the right by the stretch, Save.
OptionEditorWindow::OptionEditorWindow(const QString& section, const QString& iniFile,
                                       bool withDefaultValues)
    : section_(section), iniFile_(iniFile) {
  auto* layout = new QVBoxLayout(this);
  content_ = new QVBoxLayout;
  layout->addLayout(content_, 1);
  auto* buttons = new QHBoxLayout;
  btnDiscard = new QPushButton(QStringLiteral("Discard"), this);
  btnDiscard->setObjectName(QStringLiteral("btnDiscard"));
  btnDefaultValues = nullptr;
  btnSave = new QPushButton(QStringLiteral("Save"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  buttons->addWidget(btnDiscard);
  if (withDefaultValues) {
    btnDefaultValues = new QPushButton(QStringLiteral("Default Values"), this);
    btnDefaultValues->setObjectName(QStringLiteral("btnDefaultValues"));
    buttons->addWidget(btnDefaultValues);
    // Connecting through the member pointer dispatches virtually, so the subclass's
    // SetDefaultValues override is the one that runs.
    connect(btnDefaultValues, &QPushButton::clicked, this, &OptionEditorWindow::SetDefaultValues);
  }
  buttons->addStretch(1);
  buttons->addWidget(btnSave);
  layout->addLayout(buttons);
  // Save is the default button, so Enter in a field saves.
  btnSave->setDefault(true);
  // Discard rejects without touching exitCode_, so the program exits with kNotSaved.
  connect(btnDiscard, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnSave, &QPushButton::clicked, this, &OptionEditorWindow::Save);
  ui::ApplyLanguageDirection(this);
}

void OptionEditorWindow::SetHint(QWidget* control, const QString& hint) {
  control->setToolTip(hint);
  control->setToolTipDuration(kHintDisplayMilliseconds);
}

void OptionEditorWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent runs again whenever the window is shown again; the flag keeps the centring and the
  // read to the first show, so later shows do not overwrite what the user has changed.
  if (opened_) return;
  opened_ = true;
  if (QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  // The file is read here rather than in the constructor because ReadOptions is pure virtual, and
  // a base constructor cannot reach the subclass's override.
  IniDocument file;
  file.Load(Utf8(iniFile_));  // A missing file reads as defaults.
  ReadOptions(file);
}

void OptionEditorWindow::Save() {
  // The section is written in one piece: a file that was read is changed only in the keys of
  // this section, and an error leaves the file as it was.
  IniDocument file;
  // Reloading the file at save time keeps every other section as it is on disk now, not as it was
  // when the window opened.
  file.Load(Utf8(iniFile_));
  if (!WriteOptions(&file)) return;
  std::string error;
  if (!file.Save(Utf8(iniFile_), &error)) {
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(error));
    return;
  }
  // exitCode_ is set before accept so that RunEditor, which reads ExitCode after exec returns,
  // sees kSaved.
  exitCode_ = kSaved;
  accept();
}

UpDownEdit::UpDownEdit(const QString& editName, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum) {
  edit_ = new QLineEdit(this);
  edit_->setObjectName(editName);
  up_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  up_->setObjectName(editName + QStringLiteral("Up"));
  down_ = new QToolButton(this);
  down_->setArrowType(Qt::DownArrow);
  down_->setObjectName(editName + QStringLiteral("Down"));
  for (QToolButton* arrow : {up_, down_}) {
    arrow->setAutoRepeat(true);
    arrow->setFixedSize(16, 11);
    arrow->setFocusPolicy(Qt::NoFocus);
  }
  auto* arrows = new QVBoxLayout;
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  arrows->addWidget(up_);
  arrows->addWidget(down_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(edit_, 1);
  layout->addLayout(arrows);
  edit_->installEventFilter(this);
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Text that is no integer counts as minimum_ before stepping. With range 0..1000, "abc" plus 1
// gives 1, and "1000" plus 1 stays 1000 after the clamp.
void UpDownEdit::Step(int steps) {
  int value = 0;
  if (!ParseInteger(edit_->text(), &value, nullptr)) value = minimum_;
  value = std::clamp(value + steps, minimum_, maximum_);
  edit_->setText(QString::number(value));
}

// Up and Down keys in the line edit step like the arrows and are consumed; every other event
// passes on.
bool UpDownEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Leading and trailing spaces are ignored, so " 7 " gives 7. Text outside the int range or with
// other characters, such as "12.5", fails, and the message quotes the untrimmed text. error may be
// null.
bool ParseInteger(const QString& text, int* value, QString* error) {
  bool ok = false;
  int number = text.trimmed().toInt(&ok, 10);
  if (!ok) {
    if (error != nullptr) *error = QStringLiteral("'%1' is not a valid integer value.").arg(text);
    return false;
  }
  *value = number;
  return true;
}

// Loading first keeps the file's other sections. For jpgopts the result is Function Count=2, with
// Function 0 naming the load section and Function 1 the save section.
bool WriteInterfaceDescription(const EditorProgram& program, const std::string& iniFile) {
  IniDocument file;
  file.Load(iniFile);
  file.WriteInteger("Interface", "Function Count", static_cast<int64_t>(program.functions.size()));
  for (size_t i = 0; i < program.functions.size(); ++i) {
    file.WriteString("Interface", "Function " + std::to_string(i), program.functions[i]);
  }
  std::string error;
  if (file.Save(iniFile, &error)) return true;
  // Failure is reported on stderr because this mode runs without a QApplication.
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

int RunEditor(const EditorProgram& program, const QStringList& arguments) {
  if (arguments.size() == 1) {
    return WriteInterfaceDescription(program, Utf8(arguments[0])) ? kSaved : kNotSaved;
  }
  // Argument counts other than one or two return kSaved without doing anything.
  if (arguments.size() != 2) return kSaved;
  // The unique_ptr deletes the window once exec has returned.
  std::unique_ptr<OptionEditorWindow> window(program.createWindow(arguments[0], arguments[1]));
  // A section this editor does not know: nothing was saved, so the caller reads nothing back.
  if (window == nullptr) return kNotSaved;
  window->exec();
  return window->ExitCode();
}

void PrepareApplication(QApplication* application, const QString& iniFile) {
  // QApplication takes ownership of the style.
  application->setStyle(new HintTimingStyle);

  // The editors live in <program>/plugins; the language files and settings in <program>.
  const QString programDirectory =
      QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
  const AppDirectories directories = AppDirectories::Resolve(Utf8(programDirectory) + "/");
  const int mainLanguage = IniFile(directories.SettingsFile()).ReadInteger("Layout", "Language", 0);
  // The language falls back from the edited file's GUI key to the main settings' Layout key, and
  // then to 0.
  const int language = IniFile(Utf8(iniFile)).ReadInteger("GUI", "Language", mainLanguage);
  int results[ns_qorlib::qor_LanguageCount];
  ns_qorlib::LoadLanguageFiles(ns_qorlib::Translator(), Utf8(programDirectory).c_str(), results);
  ns_qorlib::Translator().Select(language);
}

int EditorMain(int argc, char** argv, const EditorProgram& program) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // Only exactly two arguments open a window, so the other modes run without creating a
  // QApplication.
  if (arguments.size() != 2) return RunEditor(program, arguments);
  QApplication application(argc, argv);
  PrepareApplication(&application, arguments[1]);
  return RunEditor(program, arguments);
}

}  // namespace pxb::editors
