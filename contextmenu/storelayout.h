// Where the main program publishes the context-menu data in the machine store, and the names the
// file-manager extensions read there. Both sides include this header, so they cannot drift.
#pragma once

namespace pxb::contextmenu {

// Below the application key (pxb::kApplicationKey).
inline constexpr char kContextMenuSubKey[] = "Context Menu";
inline constexpr char kExecutableValue[] = "Executable";
inline constexpr char kConfigurationFileValue[] = "Configuration File";
// Below HKCR\<MIME type>: a file type with this key shows the menu.
inline constexpr char kHookSubKey[] = "Shellex\\ContextMenuHandlers\\PixbrookContextMenuExtension";
// The default value of a hook key.
inline constexpr char kHandlerClassId[] = "{E0B68B05-0C28-4664-9010-F898392063D5}";

}  // namespace pxb::contextmenu
