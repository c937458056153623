// The "Convert with Pixbrook" submenu as the machine store describes it, shared by the Nautilus
// extension (which reads it at every right click) and the Dolphin service menu (which the main
// program writes from it). Plain C++: no GObject, so both sides and the tests use it alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machinestore.h"

namespace pxb::contextmenu {

inline constexpr char kSubmenuText[] = "Convert with Pixbrook";
inline constexpr char kSubmenuTip[] = "Pixbrook conversion menu";
inline constexpr char kOpenText[] = "Open in Pixbrook";
inline constexpr char kOpenTip[] = "Open selected file in Pixbrook without a default conversion.";
inline constexpr char kFormatTip[] = "Start automatic conversion using the selected format";

struct MenuEntry {
  std::string text;
  std::string tip;
  // The one-format list passed with "formats="; empty for "Open in Pixbrook".
  std::string configurationFile;
  bool opensOnly = false;  // "Open in Pixbrook"
};

struct SelectedFile {
  std::string path;
  std::string mimeType;
};

// Whether the file type carries Pixbrook's hook ("HKCR\<type>\Shellex\...").
bool IsHooked(const MachineStoreDocument& store, std::string_view mimeType);
// Every hooked file type, in the store's order.
std::vector<std::string> HookedTypes(const MachineStoreDocument& store);

// "Open in Pixbrook", then one entry per sub-key of "Context Menu". Sub-keys named by a row
// number come in number order (the order of the main window's format list, where the store's
// own order would put "10" before "2"), any others after them in the store's order. A missing
// "Context Menu" key gives "Open in Pixbrook" alone.
std::vector<MenuEntry> MenuEntries(const MachineStoreDocument& store);

// The submenu for a selection: the entries above when at least one selected file's type is
// hooked (a folder selected beside pictures does not hide it), else none.
std::vector<MenuEntry> MenuForSelection(const MachineStoreDocument& store,
                                        const std::vector<SelectedFile>& selection);

// "Executable" of the application key; empty when the key or the value is missing.
std::string ExecutablePath(const MachineStoreDocument& store);
bool ApplicationKeyExists(const MachineStoreDocument& store);

// What the program gets between its path and the selection: "formats=<entry file>" and
// "/forgetsettings" for a format entry, nothing for "Open in Pixbrook".
std::vector<std::string> LeadingArguments(const MenuEntry& entry);

}  // namespace pxb::contextmenu
