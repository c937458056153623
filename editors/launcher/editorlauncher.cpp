#include "editors/launcher/editorlauncher.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/process.h"

namespace pxb::editors {

namespace {
constexpr int kPollMilliseconds = 50;
}  // namespace

int RunOptionEditor(const QString& pluginDirectory, const QString& program, const QString& section,
                    const QString& iniFile) {
  const QString programPath = QDir(pluginDirectory).filePath(program);
  const std::vector<std::string> argv = {programPath.toStdString(), section.toStdString(),
                                         iniFile.toStdString()};
  ChildProcess editor;
  if (!editor.Start(argv)) return kStillActive;

  // Windows keep painting while the editor runs, but take no clicks or keys: the caller's state
  // must not change under the editor's feet.
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kPollMilliseconds);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&editor, &loop] {
    if (editor.ExitCode() != kStillActive) loop.quit();
  });
  poll.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // An application quit ends the loop early; the editor is still waited for, so no zombie stays.
  return editor.Wait();
}

}  // namespace pxb::editors
