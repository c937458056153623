// Runs an option editor on a copy of an operation's option file, so that the format's own file
// changes only when the wizard writes the format again.
#pragma once

#include <QString>
#include <string>

#include "platform/inifile.h"

namespace pxb::wizard {

// Copies `optionFile` to "<optionFile>.temporary" with the program's language added, runs
// `program` of the plugin folder on `section` of the copy and removes the copy again. Returns the
// editor's exit code (0: the user saved, and `saved` holds the copy as the editor left it), or
// the still-active code 259 when the copy could not be made or the editor not started.
int EditCopy(const QString& pluginDirectory, const char* program, const char* section,
             const std::string& optionFile, IniDocument* saved);

}  // namespace pxb::wizard
