/*
 * Writes the machine-store data that the file-manager extension reads. ExportContextMenu first
 * writes one single-format list file per active row, then rewrites the "Context Menu" entries and
 * the executable path in a single store.Modify callback. RegisterFileTypes turns extension
 * patterns into distinct MIME types and writes a hook key under each. ClearFileTypes removes those
 * hooks and prunes parent keys left empty. Entry keys are row numbers, which is why only numeric
 * sub-keys are ever deleted.
 */
#include "contextmenu/contextmenudata.h"

#include <charconv>
#include <set>
#include <sstream>
#include <system_error>

namespace pxb::contextmenu {
namespace {

// Entry names are row numbers; anything else below "Context Menu" is not ours to remove.
bool IsEntryNumber(const std::string& name) {
  // Accepts one leading '+', which from_chars rejects, and also a leading '-'. "12" and "+12"
  // pass. "", "+", "1a" and a value beyond int range fail.
  int value = 0;
  const char* begin = name.data();
  const char* end = name.data() + name.size();
  if (begin != end && *begin == '+') ++begin;
  auto [stop, err] = std::from_chars(begin, end, value);
  return begin != end && err == std::errc() && stop == end;
}

std::string HookKey(const std::string& fileType) {
  return "HKCR\\" + fileType + "\\" + kHookSubKey;
}

// Removes key and then each parent up to (not including) the root while it has no value and no
// sub-key left.
void DeleteWithEmptyParents(MachineStoreDocument& store, std::string key) {
  store.DeleteKey(key);
  // For "HKCR\t\a\b", deletes "HKCR\t\a\b", then "HKCR\t\a" and "HKCR\t" if each is empty. It
  // stops at "HKCR", because that key has no backslash left.
  for (size_t split = key.rfind('\\'); split != std::string::npos; split = key.rfind('\\')) {
    key.resize(split);
    if (key.find('\\') == std::string::npos) return;  // a root
    if (!store.SubKeyNames(key).empty() || !store.ValueNames(key).empty()) return;
    store.DeleteKey(key);
  }
}

}  // namespace

std::string ContextMenuKey() { return std::string(kApplicationKey) + "\\" + kContextMenuSubKey; }

std::string MenuText(const PXBFormatListEntry& format) {
  return "Convert to " + format.name + "; " + format.shortDescription;
}

std::string EntryFilePath(const std::string& formatsDirectory, size_t row) {
  std::string path = formatsDirectory;
  // A slash is added only when missing. An empty directory gives the bare relative name
  // "contextmenu.<row>.pbl".
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "contextmenu." + std::to_string(row) + ".pbl";
}

bool ExportContextMenu(MachineStore& store, const std::string& formatsDirectory,
                       const std::string& executablePath,
                       const std::vector<PXBFormatListEntry>& formatRows, std::string* error) {
  struct Entry {
    size_t row;
    std::string menuText;
    std::string file;
  };
  std::vector<Entry> entries;
  std::string firstError;
  for (size_t row = 0; row < formatRows.size(); ++row) {
    // Inactive rows are skipped but keep their index, so the entry numbers follow the format
    // list's rows, with gaps.
    if (!formatRows[row].active) continue;
    PXBFormatListEntry format = formatRows[row];
    std::string file = EntryFilePath(formatsDirectory, row);
    if (!WriteFormatListFile(file, {format})) {
      // Only the first list-file failure is reported. Later rows are still tried, and a failed row
      // gets no entry.
      if (firstError.empty()) firstError = "cannot write \"" + file + "\"";
      continue;
    }
    entries.push_back(Entry{row, MenuText(format), file});
  }

  const std::string menuKey = ContextMenuKey();
  std::string storeError;
  bool stored = store.Modify(
      [&](MachineStoreDocument& d) {
        // The application key and its executable path come first. Any failed write makes the
        // callback return false.
        if (!d.CreateKey(kApplicationKey) ||
            !d.WriteString(kApplicationKey, kExecutableValue, executablePath)) {
          return false;
        }
        for (const std::string& name : d.SubKeyNames(menuKey)) {
          // Only numeric sub-keys are removed, so entries of earlier exports go while other
          // sub-keys under "Context Menu" stay.
          if (IsEntryNumber(name)) d.DeleteKey(menuKey + "\\" + name);
        }
        for (const Entry& entry : entries) {
          std::string key = menuKey + "\\" + std::to_string(entry.row);
          // The key's default (empty-named) value holds the menu text. The configuration value
          // holds the list file's path.
          if (!d.CreateKey(key) || !d.WriteString(key, "", entry.menuText) ||
              !d.WriteString(key, kConfigurationFileValue, entry.file)) {
            return false;
          }
        }
        return true;
      },
      &storeError);
  // A list-file failure takes precedence over a store failure in the reported error.
  if (!stored && firstError.empty()) firstError = storeError;
  if (error != nullptr) *error = firstError;
  return firstError.empty();
}

int RegisterFileTypes(MachineStore& store, const std::string& readableExtensions,
                      const PXBMimeTypes& mimeTypes, std::string* error) {
  // The set removes duplicates: "*.jpg;*.jpeg" maps to one type, so one hook is written and 1 is
  // returned.
  std::set<std::string> fileTypes;
  std::stringstream patterns(readableExtensions);
  for (std::string pattern; std::getline(patterns, pattern, ';');) {
    // Skips pieces shorter than three characters or not starting with "*.", such as "*." or
    // "Makefile".
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) continue;
    std::string fileType = mimeTypes.ForExtension(pattern);
    if (!fileType.empty()) fileTypes.insert(fileType);
  }
  bool stored = store.Modify(
      [&](MachineStoreDocument& d) {
        for (const std::string& fileType : fileTypes) {
          std::string key = HookKey(fileType);
          if (!d.CreateKey(key) || !d.WriteString(key, "", kHandlerClassId)) return false;
        }
        return true;
      },
      error);
  return stored ? static_cast<int>(fileTypes.size()) : -1;
}

int ClearFileTypes(MachineStore& store, std::string* error) {
  int removed = 0;
  bool stored = store.Modify(
      [&](MachineStoreDocument& d) {
        // Counting starts from zero on every invocation of the callback, so the result reflects
        // only the last one.
        removed = 0;
        for (const std::string& fileType : d.SubKeyNames("HKCR")) {
          // File types without the hook are left alone. Each hooked type is counted once.
          if (!d.KeyExists(HookKey(fileType))) continue;
          DeleteWithEmptyParents(d, HookKey(fileType));
          ++removed;
        }
        return true;
      },
      error);
  return stored ? removed : -1;
}

}  // namespace pxb::contextmenu
