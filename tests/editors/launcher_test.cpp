// The editor launcher with stand-in editors: the argument vector it passes, the exit code it
// returns, and that the program's windows keep being served while the editor runs.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "editors/launcher/editorlauncher.h"
#include "tests/editors/qt_window_support.h"

namespace {

using pxbtest::FileText;
using pxbtest::ReadBytes;
using pxbtest::WriteBytes;

void WriteScript(const QString& path, const QByteArray& body) {
  WriteBytes(path, "#!/bin/sh\n" + body);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(EditorLauncher, PassesProgramSectionAndFileAsSeparateArgumentsAndReturnsTheExitCode) {
  QTemporaryDir plugins;
  WriteScript(
      plugins.filePath("fakeopts"),
      "printf '%s\\n' \"$#\" \"$1\" \"$2\" > \"$(dirname \"$0\")/arguments.txt\"\nexit 7\n");
  const QString file = plugins.filePath("a folder/it's \"quoted\".ini");
  EXPECT_EQ(pxb::editors::RunOptionEditor(plugins.path(), "fakeopts", "Save - JPEG", file), 7);
  EXPECT_EQ(ReadBytes(plugins.filePath("arguments.txt")),
            QByteArray("2\nSave - JPEG\n") + file.toUtf8() + "\n");
}

TEST(EditorLauncher, AMissingProgramGivesTheStillActiveCode) {
  QTemporaryDir plugins;
  EXPECT_EQ(pxb::editors::RunOptionEditor(plugins.path(), "jpgopts", "Save - JPEG",
                                          plugins.filePath("x.ini")),
            259);
}

TEST(EditorLauncher, ServesTheEventLoopWhileTheEditorRuns) {
  // The stand-in ends only after a timer of this process has made the file it waits for, so it
  // returns 0 only when events were handled during the wait (and 9 after 20 s without them).
  QTemporaryDir plugins;
  WriteScript(plugins.filePath("waitopts"),
              "n=0\nwhile [ ! -f \"$2\" ]; do\n  n=$((n+1)); [ $n -gt 400 ] && exit 9\n"
              "  sleep 0.05\ndone\nexit 0\n");
  const QString signal = plugins.filePath("go");
  QTimer::singleShot(100, [&signal] { WriteBytes(signal, "go"); });
  EXPECT_EQ(pxb::editors::RunOptionEditor(plugins.path(), "waitopts", "Process - Resize", signal),
            0);
}

}  // namespace
