#include "app/shellintegration.h"

#include "app/contextmenu/contextmenudata.h"
#include "platform/machinestore.h"
#include "update/lastupdate.h"

namespace pxb::shell {

void ExportContextMenu(const std::string& formatsDirectory, const std::string& executablePath,
                       const std::vector<PXBFormatListEntry>& formatRows) {
  MachineStore store(MachineStore::DefaultPath());
  pxb::contextmenu::ExportContextMenu(store, formatsDirectory, executablePath, formatRows);
}

void ClearFileTypes() {
  MachineStore store(MachineStore::DefaultPath());
  pxb::contextmenu::ClearFileTypes(store);
}

void RegisterFileTypes(const std::string& readableExtensions) {
  MachineStore store(MachineStore::DefaultPath());
  pxb::contextmenu::RegisterFileTypes(store, readableExtensions, PXBMimeTypes::FromSystem());
}

std::optional<double> LastUpdateCheck() {
  return ReadLastUpdate(MachineStore(MachineStore::DefaultPath()).Snapshot());
}

void RecordUpdateCheck() {
  MachineStore store(MachineStore::DefaultPath());
  WriteLastUpdate(store, DayCountNow());
}

}  // namespace pxb::shell
