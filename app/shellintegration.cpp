#include "app/shellintegration.h"

#include "platform/machinestore.h"
#include "update/lastupdate.h"

#ifdef PXB_HAVE_CONTEXT_MENU
#include "app/contextmenu/contextmenudata.h"
#endif

namespace pxb::shell {

void ExportContextMenu(const std::string& formatsDirectory, const std::string& executablePath,
                       const std::vector<PXBFormatListEntry>& formatRows) {
#ifdef PXB_HAVE_CONTEXT_MENU
  MachineStore store(MachineStore::DefaultPath());
  pxb::contextmenu::ExportContextMenu(store, formatsDirectory, executablePath, formatRows);
#else
  // Hook: the context-menu data library is not part of this build.
  (void)formatsDirectory, (void)executablePath, (void)formatRows;
#endif
}

void ClearFileTypes() {
#ifdef PXB_HAVE_CONTEXT_MENU
  MachineStore store(MachineStore::DefaultPath());
  pxb::contextmenu::ClearFileTypes(store);
#endif
}

void RegisterFileTypes(const std::string& readableExtensions) {
#ifdef PXB_HAVE_CONTEXT_MENU
  MachineStore store(MachineStore::DefaultPath());
  pxb::contextmenu::RegisterFileTypes(store, readableExtensions, PXBMimeTypes::FromSystem());
#else
  (void)readableExtensions;
#endif
}

std::optional<double> LastUpdateCheck() {
  return ReadLastUpdate(MachineStore(MachineStore::DefaultPath()).Snapshot());
}

void RecordUpdateCheck() {
  MachineStore store(MachineStore::DefaultPath());
  WriteLastUpdate(store, DayCountNow());
}

}  // namespace pxb::shell
