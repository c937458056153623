/*
 * Each function opens the machine store at its default path and applies one context-menu or
 * update-check operation to it. The context-menu calls then bring the file manager's service menu
 * in line with the store's new snapshot. Each call opens its own store, so the calls need no
 * particular order.
 */
#include "app/shellintegration.h"

#include "contextmenu/contextmenudata.h"
#include "contextmenu/servicemenu.h"
#include "platform/machinestore.h"
#include "update/lastupdate.h"

namespace pxb::shell {

void ExportContextMenu(const std::string& formatsDirectory, const std::string& executablePath,
                       const std::vector<PXBFormatListEntry>& formatRows) {
  MachineStore store(MachineStore::DefaultPath());
  pxb::contextmenu::ExportContextMenu(store, formatsDirectory, executablePath, formatRows);
  // Nautilus reads the new entries at the next right click; Dolphin's copy is rewritten.
  pxb::contextmenu::RefreshServiceMenu(store.Snapshot(), pxb::contextmenu::ServiceMenuPath());
}

void ClearFileTypes() {
  MachineStore store(MachineStore::DefaultPath());
  pxb::contextmenu::ClearFileTypes(store);
  pxb::contextmenu::RemoveServiceMenu(pxb::contextmenu::ServiceMenuPath());
}

void RegisterFileTypes(const std::string& readableExtensions) {
  MachineStore store(MachineStore::DefaultPath());
  pxb::contextmenu::RegisterFileTypes(store, readableExtensions, PXBMimeTypes::FromSystem());
  pxb::contextmenu::UpdateServiceMenu(store.Snapshot(), pxb::contextmenu::ServiceMenuPath());
}

std::optional<double> LastUpdateCheck() {
  // Reads a snapshot of the store; nothing is written.
  return ReadLastUpdate(MachineStore(MachineStore::DefaultPath()).Snapshot());
}

void RecordUpdateCheck() {
  MachineStore store(MachineStore::DefaultPath());
  WriteLastUpdate(store, DayCountNow());
}

}  // namespace pxb::shell
