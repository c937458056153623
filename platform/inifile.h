#ifndef PXB_PLATFORM_INIFILE_H_
#define PXB_PLATFORM_INIFILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pxb {

// An INI file held in memory with every line kept, read and written with the rules of the Windows
// private-profile functions, so files written by Windows programs and by us read the same:
//
// - "[name]" starts a section; "key=value" lines belong to the section above them. Lines that
//   start with ';' or '#' are comments, and lines without '=' are ignored; both are kept on write.
// - Section and key names match without regard to ASCII case and ignore surrounding blanks and
//   tabs. The first matching section, and the first matching key within it, win.
// - Values lose surrounding blanks and tabs, then one pair of enclosing double quotes.
// - Lines end with CR LF, LF or a lone CR. A leading UTF-8 byte order mark is skipped on read
//   and kept on write. Bytes that form no valid line simply match nothing.
//
// A write changes only the line it concerns, so comments, order, unknown keys and the line ends
// of all other lines stay byte for byte. A new key goes after the last key of its section; a new
// section goes at the end of the file, after an empty line. New lines use the file's line end
// style (CR LF for a new file).
//
// Memory stays a small multiple of the text: the lines live in one buffer, and an index of
// sections and keys, built while parsing, makes every lookup independent of the file's length.
// A document holds at most kMaxTextBytes of text.
//
// Const methods may run concurrently; anything else needs external synchronization.
class IniDocument {
 public:
  // The line offsets are 32-bit, which also keeps the index small.
  static constexpr size_t kMaxTextBytes = 0xFFFFFF00u;

  IniDocument() = default;

  // A text longer than kMaxTextBytes gives an empty document.
  static IniDocument Parse(std::string_view text);

  // Replaces the contents with the file at `path`, read with ReadTextFile (platform/atomicfile.h):
  // no FIFO, device, socket or folder and nothing over 16 MiB is read. Returns true when the file
  // was read. Otherwise the document is empty and false is returned; `*error` (when given) is ""
  // for a missing file, which simply reads as an empty document, and otherwise says why the file
  // was not read ("<path>: is a FIFO", "<path>: Permission denied", ...).
  bool Load(const std::string& path, std::string* error = nullptr);

  // The whole file as it would be saved.
  std::string Text() const;

  // Saves with WriteFileAtomically: readers see the old or the new file, never a mix.
  bool Save(const std::string& path, std::string* error = nullptr) const;

  // Reads give `def` when the section or key is missing or the value does not parse. A key that
  // is present with an empty value reads as "" from ReadString.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // Decimal with optional sign, or hexadecimal with a "0x", "0X" or "$" prefix. Values outside
  // the int32_t range give `def`.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  // True when the value reads as a nonzero integer.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // A point or a comma as decimal separator, whatever the process locale.
  double ReadFloat(std::string_view section, std::string_view key, double def) const;

  bool SectionExists(std::string_view section) const;
  bool KeyExists(std::string_view section, std::string_view key) const;
  // Names in file order, each once (the first spelling of names that match).
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  // Writes return false, and change nothing, for names that could not be read back: an empty
  // name, a section name with ']', a key name with '=' or starting with ';', '#' or '[', or any
  // name or value with a line break; also when the text would outgrow kMaxTextBytes. A value
  // that would lose blanks or quotes on reading is written inside double quotes, so every
  // accepted value reads back unchanged.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int64_t value);
  // Writes 1 or 0.
  bool WriteBool(std::string_view section, std::string_view key, bool value);
  // Writes the shortest text that reads back as the same double, always with a point.
  bool WriteFloat(std::string_view section, std::string_view key, double value);

  // Removes every line of `key` in the first matching section (so the key reads as missing
  // afterwards). Returns whether anything was removed.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes every section of that name with all its lines. Returns whether anything was removed.
  bool EraseSection(std::string_view section);

 private:
  enum class LineEnd : uint8_t { kNone, kLf, kCrLf, kCr };
  struct Section {
    uint32_t header;    // Line index of the "[name]" line.
    uint32_t last_key;  // Lines from the header to the section's last key line; 0 for none.
  };
  struct KeySlot {
    uint32_t section;  // Index into sections_; kEmptySlot marks a free slot.
    uint32_t offset;   // Lines from the section's header to the key line.
  };

  static IniDocument ParseOwned(std::string text);

  size_t LineCount() const { return lines_.size(); }
  std::string_view LineText(size_t line) const;
  LineEnd EndOf(size_t line) const;
  // Index into sections_ of the first section named `name` (trimmed), or sections_.size().
  size_t FindSection(std::string_view name) const;
  // Line index after the last line of section `index`.
  size_t SectionEnd(size_t index) const;
  // Line index of the first key `key` (trimmed) in section `index`, or LineCount().
  size_t FindKey(size_t index, std::string_view key) const;
  // The value (quotes removed) of the first matching key in the first matching section.
  bool FindValue(std::string_view section, std::string_view key, std::string_view* value) const;
  LineEnd NewLineEnd() const;

  // Appends `text` and its line end to buffer_ and returns where the text starts.
  uint32_t AppendLine(std::string_view text, LineEnd end);
  // Whether `extra` more bytes fit into buffer_ (compacting it first when that helps).
  bool Reserve(size_t extra);
  void ReplaceLine(size_t line, std::string_view text);
  void InsertLine(size_t index, std::string_view text);
  void CompactIfWasteful();
  void RebuildIndex();
  // Index entries; both return false when an entry of that name is already there.
  bool IndexSection(uint32_t index);
  bool IndexKey(uint32_t section, uint32_t offset);

  bool has_bom_ = false;
  // The last line has no line end (the file ended without one). In buffer_ it still carries a
  // "\n", so that every line's text ends where the first CR or LF follows it.
  bool last_unterminated_ = false;
  // Line texts, each followed by its line end. Replaced lines leave garbage behind until the next
  // compaction; a lone CR at the end is followed by a NUL before anything is appended, so that
  // it cannot turn into CR LF.
  std::string buffer_;
  size_t garbage_ = 0;
  std::vector<uint32_t> lines_;  // Offset in buffer_ of each line's text.
  std::vector<Section> sections_;  // Every header, in file order.
  // Open-addressing hash tables (linear probing, power-of-two sizes): the first section of each
  // name, and the first key of each name within sections that are the first of their name.
  std::vector<uint32_t> section_slots_;
  size_t section_count_ = 0;
  std::vector<KeySlot> key_slots_;
  size_t key_count_ = 0;
};

// An INI file on disk with IniDocument's rules. Every read loads the file afresh; every write
// loads, changes and atomically saves it, so readers in any thread or process see whole files.
// Writes lock the file against writers in every thread and process (an flock on "<file>.lock"
// beside it, see FileChangeLock in platform/atomicfile.h), so concurrent writers never lose each
// other's updates. Use Snapshot() to read many keys from one version, Update() to change many.
//
// Reads never block and never read more than 16 MiB: a FIFO, device, socket, folder or larger
// file in place of the file reads like an empty file. LastReadError() tells such a file from a
// missing one.
class IniFile {
 public:
  explicit IniFile(std::string path);
  IniFile(const IniFile& other);
  IniFile& operator=(const IniFile& other);

  const std::string& path() const { return path_; }

  // `*error` (when given) receives "" when the file was read or is missing, otherwise why it was
  // refused, as from IniDocument::Load.
  IniDocument Snapshot(std::string* error = nullptr) const;
  // Why the latest read through this object (Snapshot or a Read/Exists/Sections/Keys call) found
  // a file it could not read, as from IniDocument::Load; "" when that read read the file or found
  // none. Safe to call while other threads read through the same object.
  std::string LastReadError() const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  double ReadFloat(std::string_view section, std::string_view key, double def) const;
  bool SectionExists(std::string_view section) const;
  bool KeyExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  // Return true when the file holds the change afterwards. A missing file is created; a file that
  // exists but cannot be read (no permission, FIFO, device, folder, over 16 MiB) is left alone
  // and the write fails. `*error` (when given) receives a readable message on failure.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                   std::string* error = nullptr);
  bool WriteInteger(std::string_view section, std::string_view key, int64_t value,
                    std::string* error = nullptr);
  bool WriteBool(std::string_view section, std::string_view key, bool value,
                 std::string* error = nullptr);
  bool WriteFloat(std::string_view section, std::string_view key, double value,
                  std::string* error = nullptr);
  // Return true when the key or section is absent afterwards, including when it never existed.
  bool DeleteKey(std::string_view section, std::string_view key, std::string* error = nullptr);
  bool EraseSection(std::string_view section, std::string* error = nullptr);

  // Many changes in one locked load-change-save: `change` edits the current contents and returns
  // whether it succeeded; only then is the result saved (when it differs). Fails like the writes
  // above, without calling `change` when the file could not be read.
  bool Update(const std::function<bool(IniDocument&)>& change, std::string* error = nullptr);

 private:
  IniDocument Read() const;

  std::string path_;
  mutable std::mutex error_mutex_;
  mutable std::string last_read_error_;
};

}  // namespace pxb

#endif  // PXB_PLATFORM_INIFILE_H_
