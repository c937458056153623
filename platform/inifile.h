#ifndef PXB_PLATFORM_INIFILE_H_
#define PXB_PLATFORM_INIFILE_H_

#include <cstdint>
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
// Const methods may run concurrently; anything else needs external synchronization.
class IniDocument {
 public:
  IniDocument() = default;

  static IniDocument Parse(std::string_view text);

  // Replaces the contents with the file at `path`, read in one piece. A missing or unreadable
  // file gives an empty document and false.
  bool Load(const std::string& path);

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
  // name or value with a line break. A value that would lose blanks or quotes on reading is
  // written inside double quotes, so every accepted value reads back unchanged.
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
  struct Line {
    std::string text;  // Without the line end.
    LineEnd end = LineEnd::kNone;
  };

  // Index of the first header line at or after `from` naming `name`, or lines_.size().
  size_t FindSection(std::string_view name, size_t from = 0) const;
  // Index of the next header line after `header`, or lines_.size().
  size_t SectionEnd(size_t header) const;
  // The value (quotes removed) of the first matching key in the first matching section.
  bool FindValue(std::string_view section, std::string_view key, std::string_view* value) const;
  LineEnd NewLineEnd() const;
  void InsertLine(size_t index, std::string text);

  bool has_bom_ = false;
  std::vector<Line> lines_;
};

// An INI file on disk with IniDocument's rules. Every read loads the file afresh; every write
// loads, changes and atomically saves it, so readers in any thread or process see whole files.
// Writes through IniFile objects of one process to the same file are serialized, so concurrent
// writers do not lose each other's updates. Use Snapshot() to read many keys from one version.
class IniFile {
 public:
  explicit IniFile(std::string path);

  const std::string& path() const { return path_; }

  IniDocument Snapshot() const;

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
  // exists but cannot be read is left alone and the write fails. `*error` (when given) receives
  // a readable message on failure.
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

 private:
  template <typename Change>
  bool Modify(Change&& change, std::string* error);

  std::string path_;
};

}  // namespace pxb

#endif  // PXB_PLATFORM_INIFILE_H_
