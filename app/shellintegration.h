// What the main program keeps in the machine store: the file manager's context-menu data (written
// at exit, hooked and unhooked by the maintenance runs) and the time of the last update check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "conversion/listfiles.h"

namespace pxb::shell {

// Publishes the program's path and the active rows of the format list.
void ExportContextMenu(const std::string& formatsDirectory, const std::string& executablePath,
                       const std::vector<PXBFormatListEntry>& formatRows);
// "/clearext": detaches the context menu from every file type.
void ClearFileTypes();
// "/registerext" after clearing: attaches it to the types of the readable extensions.
void RegisterFileTypes(const std::string& readableExtensions);

// "Last update" as a day count; nullopt when missing or unreadable.
std::optional<double> LastUpdateCheck();
// Records now as the last update check; failures are ignored.
void RecordUpdateCheck();

}  // namespace pxb::shell
