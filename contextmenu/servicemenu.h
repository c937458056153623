// The same "Convert with Pixbrook" submenu for KDE's Dolphin: a service menu (a desktop file)
// written from the machine store. Dolphin cannot ask us at every right click as Nautilus does, so
// the main program rewrites the file whenever the store's menu data changes.
#pragma once

#include <string>

#include "platform/machinestore.h"

namespace pxb::contextmenu {

// $XDG_DATA_HOME/kio/servicemenus/pixbrook-convert.desktop (XDG_DATA_HOME defaults to
// ~/.local/share), where Dolphin looks for the user's service menus.
std::string ServiceMenuPath();

// The desktop file for the store: the hooked MIME types, "Open in Pixbrook" and the format
// entries in the submenu's order, each starting "Executable" with the entry's arguments and the
// selected files (%F, which the program takes as dropped files). "" when no type is hooked.
std::string ServiceMenuText(const MachineStoreDocument& store);

// Writes ServiceMenuText to path (executable, as Dolphin wants local service menus), or removes
// the file when there is no menu. False, with `*error` when given, when that failed.
bool UpdateServiceMenu(const MachineStoreDocument& store, const std::string& path,
                       std::string* error = nullptr);
// After the menu entries changed: rewrites the file while some type is hooked, and otherwise
// leaves whatever is there alone (removing is for the maintenance runs).
bool RefreshServiceMenu(const MachineStoreDocument& store, const std::string& path,
                        std::string* error = nullptr);
// Removes the file; a missing file is no failure.
bool RemoveServiceMenu(const std::string& path, std::string* error = nullptr);

}  // namespace pxb::contextmenu
