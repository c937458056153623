// pixbrook: the batch image converter with its main window.
#include "app/Main.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <string>
#include <vector>

#include "platform/appdirectories.h"
#include "platform/inifile.h"
#include "translation/qor_translator.h"
#include "upload/Cryptservices.h"

namespace {

// Shows what escaped an event handler instead of ending the program without a word.
class PixbrookApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      QMessageBox::critical(activeWindow(), "Pixbrook 2", QString::fromUtf8(error.what()));
    } catch (...) {
      QMessageBox::critical(activeWindow(), "Pixbrook 2", "Unexpected error.");
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The upload login dialogs embed Qt WebEngine, which shares OpenGL contexts with the windows.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  PixbrookApplication application(argc, argv);
  QApplication::setApplicationName("Pixbrook 2");
  QApplication::setDesktopFileName("pixbrook");

  std::string programDirectory = pxb::AppDirectories::ExecutableDirectory();
  pxb::AppDirectories directories = pxb::AppDirectories::Resolve(programDirectory);
  pxb::IniDocument settings;
  settings.Load(directories.SettingsFile());
  ns_qorlib::Translator();
  InitializeCredentialServices(CredentialPassPhrase(settings).CStr());

  std::vector<std::string> arguments(argv + 1, argv + argc);
  TfrmMain window(programDirectory, arguments);
  window.show();
  return application.exec();
}
