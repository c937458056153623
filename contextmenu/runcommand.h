// What choosing an entry of the submenu does: the selection goes into a list file in the
// temporary folder, and the main program named by the store starts on it with an argument
// vector (never through a shell), detached from the file manager.
#pragma once

#include <string>
#include <vector>

#include "contextmenu/menumodel.h"
#include "platform/machinestore.h"

namespace pxb::contextmenu {

// The texts shown when the command cannot run.
inline constexpr char kNoTemporaryFolder[] = "Cannot obtain the temporary folder on this system!";
inline constexpr char kCannotWriteList[] = "Cannot open temporary file for writing!";
inline constexpr char kNoApplicationKey[] = "Cannot find the Pixbrook path!";
inline constexpr char kNoExecutable[] = "Cannot locate the Pixbrook executable!";
inline constexpr char kCannotLaunch[] = "Cannot launch Pixbrook!";

// $TMPDIR, else /tmp; empty when that is no folder.
std::string TemporaryFolder();

// Whether a list-file line carries the path whole: the reader splits lines at CR and LF and drops
// trailing blanks, so such paths would arrive cut (or as the names of other files).
bool FitsListLine(const std::string& path);

// The program's arguments after its path: the entry's leading arguments, "files=<listFile>",
// then the selected paths that FitsListLine refuses, which the program takes as dropped files.
std::vector<std::string> CommandArguments(const MenuEntry& entry, const std::string& listFile,
                                          const std::vector<std::string>& selection);

// Runs the entry's command for the selected paths; "" once the program has started, else the
// text to show. The list file ("pbf" + unique letters) stays for the program to read; it is
// removed again when the program does not start.
std::string RunMenuCommand(const MenuEntry& entry, const std::vector<std::string>& selection,
                           const MachineStore& store);

}  // namespace pxb::contextmenu
