// The machine store: the per-machine registry keys of Pixbrook (the application key and the
// file-type hooks of the file-manager extension) in one INI-shaped file, since Linux has no
// registry. Keys keep their Windows names ("HKLM\Software\...", "HKCR\image/jpeg\..."); a key is a
// section named by its full path, a value a line "name=type:data":
//
//   [HKLM\Software\Qor Software\Pixbrook]
//   Executable=sz:/opt/pixbrook/pixbrook
//   Last update=hex:00,00,00,00,40,5c,e6,40
//   [HKLM\Software\Qor Software\Pixbrook\Context Menu\1]
//   @=sz:Convert to Web; 800 pixels
//
// "@" is the default value. Other processes (the file-manager extension) read the file while we
// write it: every change replaces the whole file atomically, so readers see whole versions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pxb {

// The application key: HKLM\Software, our vendor sub-key, then Pixbrook.
inline constexpr char kApplicationVendor[] = "Qor Software";
inline constexpr char kApplicationKey[] = "HKLM\\Software\\Qor Software\\Pixbrook";

// A whole store in memory. Key paths are "ROOT\a\b" with the roots HKLM, HKCR, HKCU and HKU (or
// their long HKEY_... names); key and value names match without regard to ASCII case, like the
// registry's. The roots always exist and cannot be deleted.
class MachineStoreDocument {
 public:
  enum class ValueType { kString, kBinary };

  // Lines that are no key header, value or comment, values of an unknown type and keys outside
  // the roots are dropped, so any file reads as some store, a garbage one as an empty store.
  static MachineStoreDocument Parse(std::string_view text);
  std::string Text() const;

  bool KeyExists(std::string_view key) const;
  // Creates the key and any missing parent; true when it exists afterwards. False for a path
  // that is no key name (empty part, control character, unknown root).
  bool CreateKey(std::string_view key);
  // Deletes the key with all its sub-keys; false when it did not exist or is a root.
  bool DeleteKey(std::string_view key);
  // The names of the direct sub-keys, sorted without regard to case as the registry lists them;
  // empty when the key does not exist.
  std::vector<std::string> SubKeyNames(std::string_view key) const;
  // Value names in the order they were first written; "" stands for the default value.
  std::vector<std::string> ValueNames(std::string_view key) const;

  // valueName "" is the key's default value. Reads give nullopt when the key or value is missing
  // or the value has the other type.
  std::optional<std::string> ReadString(std::string_view key, std::string_view valueName) const;
  std::optional<std::string> ReadBinary(std::string_view key, std::string_view valueName) const;
  // Writes need an existing key (as an opened registry key). They return false, changing nothing,
  // when it is missing or the value name cannot be stored: "@", a name with "=" or a control
  // character, or one starting with "[" or ";".
  bool WriteString(std::string_view key, std::string_view valueName, std::string_view value);
  bool WriteBinary(std::string_view key, std::string_view valueName, std::string_view bytes);
  bool DeleteValue(std::string_view key, std::string_view valueName);

 private:
  struct Value {
    std::string name;
    ValueType type;
    std::string data;
  };
  struct Key {
    std::string path;  // canonical: short root name, parts as first written
    std::vector<Value> values;
    // Lower-cased value name -> index in values; kept only once a key has many values.
    std::unordered_map<std::string, size_t> valueIndex;
    bool deleted = false;  // left in keys_ until the next compaction
  };

  const Key* Find(std::string_view canonicalPath) const;
  Key* Find(std::string_view canonicalPath);
  const Value* FindValue(std::string_view key, std::string_view valueName) const;
  bool WriteValue(std::string_view key, std::string_view valueName, ValueType type,
                  std::string_view data);
  void Compact();

  // Keys in the order they were created, which is the file's order.
  std::vector<Key> keys_;
  size_t deletedKeys_ = 0;
  // Indexes, so that a store of many keys parses and answers in time proportional to its size:
  // lower-cased path -> index in keys_ (live keys only), and lower-cased path of a key or root ->
  // indexes in keys_ of its direct sub-keys (deleted ones included until the next compaction).
  std::unordered_map<std::string, size_t> index_;
  std::unordered_map<std::string, std::vector<size_t>> children_;
};

// The store file. Reads load the file afresh; Modify serializes writers of all processes with a
// lock file beside the store ("<path>.lock") and replaces the file atomically.
class MachineStore {
 public:
  explicit MachineStore(std::string path);
  // PIXBROOK_STORE when set, else $XDG_CONFIG_HOME/pixbrook/machine-store.ini
  // (~/.config/pixbrook/machine-store.ini when XDG_CONFIG_HOME is unset or not absolute).
  static std::string DefaultPath();

  const std::string& path() const { return path_; }

  // A missing file, and one that is not read (see ReadTextFile in platform/atomicfile.h: no
  // permission, a FIFO, device, socket or folder, over 16 MiB), give an empty store. `*error`
  // (when given) receives "" for a read or missing file, otherwise why it was not read.
  MachineStoreDocument Snapshot(std::string* error = nullptr) const;

  // Loads the current store under the writers' lock and lets change edit it; when change returns
  // true the result is saved (the folder is created when missing). A file that exists but cannot
  // be read is never overwritten. False, with `*error` set when given, when the store could not
  // be locked, read or saved, or when change returned false.
  bool Modify(const std::function<bool(MachineStoreDocument&)>& change,
              std::string* error = nullptr);

 private:
  std::string path_;
};

// "Last update" of the application key: the day count of the last completed update check (whole
// days since 30 December 1899, the fraction the local time of day) as the 8 bytes of a
// little-endian IEEE double. nullopt when missing, not 8 bytes long or not a finite number.
std::optional<double> ReadLastUpdate(const MachineStoreDocument& store);
// Creates the application key when it is missing.
bool WriteLastUpdate(MachineStore& store, double dayCount, std::string* error = nullptr);

}  // namespace pxb
