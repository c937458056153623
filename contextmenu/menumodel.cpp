/*
 * Reads the machine store to build the conversion submenu. IsHooked checks a MIME type against its
 * hook key after rejecting names that cannot be one key part. HookedTypes and MenuForSelection
 * build on IsHooked. MenuEntries lists "Open in Pixbrook", then the "Context Menu" sub-keys,
 * ordered numerically by row. The private ContextMenuKey builds the same path as the one in
 * contextmenudata.cpp.
 */
#include "contextmenu/menumodel.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "contextmenu/storelayout.h"

namespace pxb::contextmenu {
namespace {

std::string ContextMenuKey() { return std::string(kApplicationKey) + "\\" + kContextMenuSubKey; }

// "Context Menu" sub-keys are row numbers; nullopt for any other name.
std::optional<long long> RowNumber(const std::string& name) {
  // Unlike IsEntryNumber in contextmenudata.cpp, this accepts no leading '+': "+3" is not a row
  // number, while "-3" is. Values beyond long long range give nullopt.
  long long value = 0;
  const char* end = name.data() + name.size();
  auto [stop, err] = std::from_chars(name.data(), end, value);
  if (name.empty() || err != std::errc() || stop != end) return std::nullopt;
  return value;
}

// A key path part: "\" would step into another key, and a control character is no type name.
bool UsableTypeName(std::string_view type) {
  if (type.empty()) return false;
  // Rejects '\', bytes below 0x20, and DEL (0x7f).
  return std::none_of(type.begin(), type.end(), [](char c) {
    return c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

}  // namespace

bool IsHooked(const MachineStoreDocument& store, std::string_view mimeType) {
  // Unusable names return false without querying the store.
  if (!UsableTypeName(mimeType)) return false;
  return store.KeyExists("HKCR\\" + std::string(mimeType) + "\\" + kHookSubKey);
}

std::vector<std::string> HookedTypes(const MachineStoreDocument& store) {
  std::vector<std::string> types;
  for (const std::string& type : store.SubKeyNames("HKCR")) {
    if (IsHooked(store, type)) types.push_back(type);
  }
  return types;
}

std::vector<MenuEntry> MenuEntries(const MachineStoreDocument& store) {
  std::vector<MenuEntry> entries;
  // "Open in Pixbrook" always comes first, even when "Context Menu" is missing or empty.
  entries.push_back(MenuEntry{kOpenText, kOpenTip, "", true});

  const std::string menuKey = ContextMenuKey();
  std::vector<std::string> names = store.SubKeyNames(menuKey);
  // Numbered names sort before all others. Two non-numbered names compare equal, so stable_sort
  // keeps their store order. For example, "10", "x", "2", "1" become "1", "2", "10", "x".
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::optional<long long> rowA = RowNumber(a);
    std::optional<long long> rowB = RowNumber(b);
    if (rowA && rowB) return *rowA < *rowB;
    return rowA.has_value() && !rowB.has_value();
  });
  for (const std::string& name : names) {
    const std::string key = menuKey + "\\" + name;
    // A missing value yields empty text or an empty file path, not a skipped entry.
    entries.push_back(MenuEntry{store.ReadString(key, "").value_or(""), kFormatTip,
                                store.ReadString(key, kConfigurationFileValue).value_or(""),
                                false});
  }
  return entries;
}

std::vector<MenuEntry> MenuForSelection(const MachineStoreDocument& store,
                                        const std::vector<SelectedFile>& selection) {
  // An empty selection hooks nothing and so yields no entries.
  bool hooked = std::any_of(selection.begin(), selection.end(), [&](const SelectedFile& file) {
    return IsHooked(store, file.mimeType);
  });
  return hooked ? MenuEntries(store) : std::vector<MenuEntry>{};
}

std::string ExecutablePath(const MachineStoreDocument& store) {
  return store.ReadString(kApplicationKey, kExecutableValue).value_or("");
}

bool ApplicationKeyExists(const MachineStoreDocument& store) {
  return store.KeyExists(kApplicationKey);
}

std::vector<std::string> LeadingArguments(const MenuEntry& entry) {
  // "Open in Pixbrook" passes no arguments ahead of the selection.
  if (entry.opensOnly) return {};
  return {"formats=" + entry.configurationFile, "/forgetsettings"};
}

}  // namespace pxb::contextmenu
