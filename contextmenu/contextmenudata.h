// The data the file-manager extension reads: the path of the main program, one menu entry per
// active output format (each with a one-format list file), and the hooks that attach the
// extension to the file types of the readable extensions. All of it lives in the machine store.
//
// Integration: app/CMakeLists.txt needs `add_subdirectory(contextmenu)`; link the main program
// with the target `pxbcontextmenudata` (no Qt).
#pragma once

#include <string>
#include <vector>

#include "contextmenu/mimetypes.h"
#include "contextmenu/storelayout.h"
#include "conversion/listfiles.h"
#include "platform/machinestore.h"

namespace pxb::contextmenu {

// "HKLM\Software\...\Pixbrook\Context Menu".
std::string ContextMenuKey();
// "Convert to " + name + "; " + short description.
std::string MenuText(const PXBFormatListEntry& format);
// formatsDirectory + "contextmenu.<row>.pbl".
std::string EntryFilePath(const std::string& formatsDirectory, size_t row);

// Publishes the format list at exit: "Executable", then one entry per row whose check box is set,
// numbered by its row (inactive rows leave gaps), each with its list file written into
// formatsDirectory. Entries of earlier exports are removed; their list files stay. The
// application key is created when missing. The store changes in one piece, after the list files
// are written, so a reader never sees an entry whose file is not there yet. A row whose list file
// cannot be written gets no entry. False, with `*error` naming the first failure, when a list
// file or the store could not be written.
bool ExportContextMenu(MachineStore& store, const std::string& formatsDirectory,
                       const std::string& executablePath,
                       const std::vector<PXBFormatListEntry>& formatRows,
                       std::string* error = nullptr);

// Hooks the extension onto the MIME type of every pattern of readableExtensions ("*.bmp;*.jpg;",
// the plugin registry's ReadableExtensions()); extensions without a known type are skipped. Returns
// the number of distinct types hooked, or -1 when the store could not be written.
int RegisterFileTypes(MachineStore& store, const std::string& readableExtensions,
                      const PXBMimeTypes& mimeTypes, std::string* error = nullptr);

// Removes the hook from every file type that has it, with the keys above it that are left empty.
// Returns the number of hooks removed, or -1 when the store could not be written.
int ClearFileTypes(MachineStore& store, std::string* error = nullptr);

}  // namespace pxb::contextmenu
