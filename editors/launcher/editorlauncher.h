// Starts an option editor (jpgopts, sizeopts, rawopts) on one section of an INI file and waits for
// it, keeping the program's windows painted.
#pragma once

#include <QString>

namespace pxb::editors {

// Runs "<pluginDirectory>/<program> <section> <iniFile>" as an argument vector and waits for it.
// While it runs, windows repaint but take no user input. Returns the editor's exit code: 0 when
// the user saved, 1 when not; 259 when the program could not be started.
int RunOptionEditor(const QString& pluginDirectory, const QString& program, const QString& section,
                    const QString& iniFile);

}  // namespace pxb::editors
