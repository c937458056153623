/*
 * Keeps an INI text as one byte buffer plus a table of line offsets, with hash indexes that map
 * section names, and key names within a section, to their lines. Parsing fills the offsets and
 * then builds both indexes. Reads look up the indexes and parse values on the fly. An edit appends
 * the new line text to the end of the buffer and redirects an offset, leaving the old bytes as
 * garbage until a compaction copies the live lines into a fresh buffer. IniFile loads a fresh
 * document for every read, and runs each write through ChangeFile: type check, lock, read, parse,
 * change, and an atomic save only when the text differs.
 */
#include "platform/inifile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <random>
#include <utility>

#include "platform/atomicfile.h"

namespace pxb {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Only space and tab count as blanks; CR and LF never occur inside a line's text, and other
// control characters stay part of names and values.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// Only ASCII letters fold, so matching depends neither on the locale nor on the text's encoding.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Comparing lengths first is enough because folding maps one byte to one byte, so "Main" and
// "MAIN" match while names of different byte lengths never do.
bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// A CR or LF in a written name or value would split the line, so the text would not read back as
// one key.
bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Views in here point into the text handed to Classify, so they live only as long as that line's
// bytes in the buffer.
struct LineInfo {
  enum class Kind { kOther, kSection, kKey };
  Kind kind = Kind::kOther;
  std::string_view name;    // Trimmed section or key name.
  std::string_view value;   // Trimmed value, quotes still on.
  size_t value_offset = 0;  // Where the value starts in the line, after '=' and blanks.
};

// Leading blanks are skipped before the comment and header checks, so "  ; a=1" is a comment. The
// key name is the trimmed text before the first '=', so "a=b=c" gives name "a" and value "b=c".
LineInfo Classify(std::string_view line) {
  LineInfo info;
  std::string_view rest = TrimLeft(line);
  if (rest.empty() || rest.front() == ';' || rest.front() == '#') return info;
  if (rest.front() == '[') {
    // Text after the ']' is ignored; a '[' line without ']' is no header and no key.
    size_t close = rest.find(']');
    if (close != std::string_view::npos) {
      info.kind = LineInfo::Kind::kSection;
      // "[ Main ] x" gives the name "Main"; "[]" gives an empty name, which still counts as a
      // header.
      info.name = Trim(rest.substr(1, close - 1));
    }
    return info;
  }
  // The search runs on the untrimmed line, so value_offset counts from the line's first byte,
  // leading blanks included; WriteString relies on this to keep the key's prefix.
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return info;
  std::string_view name = Trim(line.substr(0, equals));
  // A line such as "=x" has no name and is neither a key nor a header.
  if (name.empty()) return info;
  size_t start = equals + 1;
  while (start < line.size() && IsBlank(line[start])) ++start;
  info.kind = LineInfo::Kind::kKey;
  info.name = name;
  info.value = TrimRight(line.substr(start));
  info.value_offset = start;
  return info;
}

std::string_view Unquote(std::string_view value) {
  // Exactly one pair is removed: "\"\"" reads as empty, "\"a\"b\"" as a"b, and a lone '"' stays as
  // it is because the size must be at least two.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Quotes exactly the values that reading would otherwise change, so writes round-trip.
std::string EncodeValue(std::string_view value) {
  // The size comparison detects a value that Unquote would shorten. For example, "\"x\"" is
  // written as "\"\"x\"\"" and reads back as "\"x\"", and " a" becomes "\" a\"". An empty value is
  // written bare.
  bool needs_quotes = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                         Unquote(value).size() != value.size());
  if (!needs_quotes) return std::string(value);
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted += '"';
  quoted += value;
  quoted += '"';
  return quoted;
}

// Examples: "-0x10" gives -16, "$FF" gives 255, "-2147483648" is accepted, and "2147483648" is
// refused.
bool ParseInteger(std::string_view text, int32_t* out) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  // from_chars takes no sign for unsigned types, so a second sign or a prefix after the sign's
  // position is rejected here too.
  uint64_t magnitude = 0;
  const char* end = text.data() + text.size();
  auto [next, ec] = std::from_chars(text.data(), end, magnitude, base);
  // The empty check refuses "", "-" and "0x", which leave no digits after the sign and prefix are
  // removed.
  if (text.empty() || ec != std::errc() || next != end) return false;
  constexpr uint64_t kMaxPositive = std::numeric_limits<int32_t>::max();
  // The extra one lets the magnitude 2147483648 through only when it is negative.
  if (magnitude > kMaxPositive + (negative ? 1 : 0)) return false;
  // The magnitude is at most 2^31 here, so it fits int64_t and its negation cannot overflow before
  // narrowing to INT32_MIN.
  int64_t value = static_cast<int64_t>(magnitude);
  *out = static_cast<int32_t>(negative ? -value : value);
  return true;
}

bool ParseFloat(std::string_view text, double* out) {
  // The text is copied because the comma may be rewritten in place.
  std::string buffer(Trim(text));
  size_t comma = buffer.find(',');
  if (comma != std::string::npos) {
    // "1.000,5" is ambiguous between conventions; refuse rather than guess.
    if (buffer.find('.') != std::string::npos) return false;
    // Only the first comma becomes a point. "1,5" reads as 1.5, but "1,5,6" becomes "1.5,6", where
    // from_chars stops at the second comma, so the parse fails.
    buffer[comma] = '.';
  }
  const char* begin = buffer.data();
  const char* end = begin + buffer.size();
  // from_chars reads no '+' sign but does read '-', so "+-1" needs its own check.
  if (begin != end && *begin == '+') {
    // Only one '+' is skipped, so "++1" and "+-1" are refused.
    ++begin;
    if (begin != end && (*begin == '+' || *begin == '-')) return false;
  }
  double value = 0;
  auto [next, ec] = std::from_chars(begin, end, value);
  if (begin == end || ec != std::errc() || next != end) return false;
  *out = value;
  return true;
}

// Callers trim first; a ']' would end the header early on reading, so the name could not be found
// again.
bool ValidSectionName(std::string_view name) {
  return !name.empty() && name.find(']') == std::string_view::npos && !HasLineBreak(name);
}

bool ValidKeyName(std::string_view name) {
  // Classify would read such a line as a comment or a header, or would cut the name at the '=', so
  // the key could not be found again.
  return !name.empty() && name.front() != ';' && name.front() != '#' && name.front() != '[' &&
         name.find('=') == std::string_view::npos && !HasLineBreak(name);
}

// The value that marks a free slot in both hash tables.
constexpr uint32_t kEmptySlot = std::numeric_limits<uint32_t>::max();

// The cases follow the LineEnd values in order (kNone 0, kLf 1, kCrLf 2, kCr 3); kNone gives no
// bytes.
std::string_view EndText(uint8_t end) {
  switch (end) {
    case 1:
      return "\n";
    case 2:
      return "\r\n";
    case 3:
      return "\r";
    default:
      return {};
  }
}

// A line's text runs up to the first CR or LF after its start; every line in the buffer is
// followed by one, so the scan needs no bound.
std::string_view TextAt(const std::string& buffer, uint32_t offset) {
  const char* begin = buffer.data() + offset;
  const char* end = begin;
  while (*end != '\n' && *end != '\r') ++end;
  return {begin, static_cast<size_t>(end - begin)};
}

// Seeded per process, so that a file cannot be made to collide on purpose.
uint64_t HashSeed() {
  // A function-local static is initialised once even when several threads call this first. Mixing
  // the address of a stack variable with random_device output gives each run its own seed.
  static const uint64_t seed = [] {
    uint64_t value = reinterpret_cast<uintptr_t>(&value);
    try {
      std::random_device device;
      value ^= (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (...) {
      // No entropy source: the address above still differs between runs.
    }
    return value;
  }();
  return seed;
}

// Spreads every input bit over the whole result, so the low bits that the table masks keep depend
// on all of the name.
uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

uint64_t HashName(std::string_view name) {
  // Each byte is folded before hashing, so names that NamesEqual treats as equal always land on
  // the same hash.
  uint64_t hash = HashSeed() ^ 0xcbf29ce484222325ULL;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(FoldAscii(c));
    hash *= 0x100000001b3ULL;
  }
  return Mix(hash);
}

uint64_t HashKey(uint32_t section, std::string_view name) {
  // Keys of all sections share one table; mixing in the section index keeps the same key name in
  // different sections from starting on the same slot.
  return Mix(HashName(name) ^ (static_cast<uint64_t>(section) * 0x9e3779b97f4a7c15ULL));
}

// Tables stay at most half full, so probe runs stay short.
size_t TableSizeFor(size_t entries) {
  // Sizes are powers of two so that "& (size - 1)" picks a slot. For 20 entries: 16 < 40, 32 < 40,
  // 64, so the table gets 64 slots.
  size_t size = 16;
  while (size < entries * 2) size *= 2;
  return size;
}

// Writers of one file wait for each other in every thread and process. A lock file that cannot
// be made because the folder is missing, read-only or not ours is no danger: then nobody can
// replace the file either, since that needs a new file in the same folder.
bool LockIsOptional(int err) {
  return err == ENOENT || err == EACCES || err == EPERM || err == EROFS;
}

bool ChangeFile(const std::string& path, const std::function<bool(IniDocument&)>& change,
                const std::string& refusal, std::string* error) {
  std::string before;
  std::string why;
  // Something that is no file is refused before a lock file is made beside it (or beside the
  // device a link points to).
  struct stat info {};
  // stat follows links, so a link to a device is also caught here. The read is made only to get
  // its refusal message in the same form that Load reports.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    ReadTextFile(path, &before, &why);
    if (error != nullptr) *error = why;
    return false;
  }
  FileChangeLock lock;
  std::string lock_error;
  // A nonzero result is checked against errno values, so a missing, read-only or foreign folder
  // still lets the change go on without a lock.
  const int lock_result = lock.Acquire(path, &lock_error);
  if (lock_result != 0 && !LockIsOptional(lock_result)) {
    if (error != nullptr) *error = lock_error;
    return false;
  }
  // Only a missing file may start empty: saving over a file we could not read would destroy it.
  if (ReadTextFile(path, &before, &why) == TextFileStatus::kRefused) {
    if (error != nullptr) *error = why;
    return false;
  }
  IniDocument doc = IniDocument::Parse(before);
  // The DeleteKey and EraseSection lambdas always return true, so their empty refusal text is
  // never used.
  if (!change(doc)) {
    if (error != nullptr) *error = refusal;
    return false;
  }
  std::string after = doc.Text();
  // Unchanged text skips the save. Writing a value that is already present, or deleting an absent
  // key, leaves the file untouched and does not create a missing one.
  if (after == before) return true;
  return WriteFileAtomically(path, after, error);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parsing and text

IniDocument IniDocument::Parse(std::string_view text) {
  // The size is checked before copying, so oversized input is never duplicated.
  if (text.size() > kMaxTextBytes) return IniDocument();
  return ParseOwned(std::string(text));
}

IniDocument IniDocument::ParseOwned(std::string text) {
  IniDocument doc;
  if (text.size() > kMaxTextBytes) return doc;
  // The mark is removed so that it cannot become part of the first line's name; has_bom_ puts it
  // back in Text().
  if (std::string_view(text).starts_with(kUtf8Bom)) {
    doc.has_bom_ = true;
    text.erase(0, kUtf8Bom.size());
  }
  doc.buffer_ = std::move(text);
  std::string& buffer = doc.buffer_;
  // The added LF guarantees that TextAt always finds a terminator; last_unterminated_ makes EndOf
  // report no end for this line, so output leaves the byte out.
  if (!buffer.empty() && buffer.back() != '\n' && buffer.back() != '\r') {
    doc.last_unterminated_ = true;
    buffer += '\n';
  }
  // Counting first sizes the offsets exactly: four bytes a line, however short the lines.
  size_t line_count = 0;
  for (size_t i = 0; i < buffer.size(); ++i) {
    // A CR LF pair counts once, through its LF, and a lone CR counts as a break. For example,
    // "a\r\nb\rc\n" has three lines.
    if (buffer[i] == '\n' || (buffer[i] == '\r' && (i + 1 == buffer.size() || buffer[i + 1] != '\n'))) {
      ++line_count;
    }
  }
  doc.lines_.reserve(line_count);
  size_t pos = 0;
  while (pos < buffer.size()) {
    doc.lines_.push_back(static_cast<uint32_t>(pos));
    pos += TextAt(buffer, static_cast<uint32_t>(pos)).size();
    // Steps over two bytes for CR LF and one byte otherwise, landing on the next line's first
    // byte.
    pos += buffer[pos] == '\r' && pos + 1 < buffer.size() && buffer[pos + 1] == '\n' ? 2 : 1;
  }
  doc.RebuildIndex();
  return doc;
}

bool IniDocument::Load(const std::string& path, std::string* error) {
  std::string bytes;
  std::string why;
  const bool read = ReadTextFile(path, &bytes, &why) == TextFileStatus::kRead;
  *this = read ? ParseOwned(std::move(bytes)) : IniDocument();
  if (error != nullptr) *error = std::move(why);
  return read;
}

// `line` must be below LineCount().
std::string_view IniDocument::LineText(size_t line) const { return TextAt(buffer_, lines_[line]); }

IniDocument::LineEnd IniDocument::EndOf(size_t line) const {
  // The LF that parsing added to an unterminated last line is reported as no line end.
  if (last_unterminated_ && line + 1 == lines_.size()) return LineEnd::kNone;
  const size_t end = lines_[line] + LineText(line).size();
  if (buffer_[end] == '\n') return LineEnd::kLf;
  // A CR followed by LF is CR LF. The NUL that AppendLine places after a trailing CR keeps that CR
  // reading as a lone CR.
  return end + 1 < buffer_.size() && buffer_[end + 1] == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
}

std::string IniDocument::Text() const {
  std::string text;
  text.reserve((has_bom_ ? kUtf8Bom.size() : 0) + buffer_.size() - std::min(garbage_, buffer_.size()));
  if (has_bom_) text += kUtf8Bom;
  for (size_t i = 0; i < lines_.size(); ++i) {
    text += LineText(i);
    // The cast relies on LineEnd's values matching the cases in EndText.
    text += EndText(static_cast<uint8_t>(EndOf(i)));
  }
  return text;
}

bool IniDocument::Save(const std::string& path, std::string* error) const {
  return WriteFileAtomically(path, Text(), error);
}

// ---------------------------------------------------------------------------------------------
// Index

bool IniDocument::IndexSection(uint32_t index) {
  // The first header of a name wins; a later header with a matching name returns false and stays
  // out of the table.
  std::string_view name = Classify(LineText(sections_[index].header)).name;
  if (name.empty()) return false;  // "[]" ends the section above it but can never be looked up.
  auto name_of = [this](uint32_t i) { return Classify(LineText(sections_[i].header)).name; };
  // The table grows before the load would pass one half. For example, with 8 entries in 16 slots,
  // a ninth gives 18 > 16, so the table is rebuilt at TableSizeFor(9) = 32, and every entry is
  // rehashed by the name read from its header line.
  if ((section_count_ + 1) * 2 > section_slots_.size()) {
    std::vector<uint32_t> old = std::move(section_slots_);
    section_slots_.assign(TableSizeFor(section_count_ + 1), kEmptySlot);
    const size_t mask = section_slots_.size() - 1;
    for (uint32_t entry : old) {
      if (entry == kEmptySlot) continue;
      size_t slot = HashName(name_of(entry)) & mask;
      while (section_slots_[slot] != kEmptySlot) slot = (slot + 1) & mask;
      section_slots_[slot] = entry;
    }
  }
  const size_t mask = section_slots_.size() - 1;
  // Probing always ends, because the table is never more than half full and so always has a free
  // slot.
  for (size_t slot = HashName(name) & mask;; slot = (slot + 1) & mask) {
    if (section_slots_[slot] == kEmptySlot) {
      section_slots_[slot] = index;
      ++section_count_;
      return true;
    }
    if (NamesEqual(name_of(section_slots_[slot]), name)) return false;
  }
}

// Entries store only (section, line offset from the header); the name is read back from the line.
// Inserting lines elsewhere moves headers, not these offsets, so entries stay valid without a
// rehash.
bool IniDocument::IndexKey(uint32_t section, uint32_t offset) {
  auto name_of = [this](const KeySlot& entry) {
    return Classify(LineText(sections_[entry.section].header + entry.offset)).name;
  };
  const KeySlot added{section, offset};
  const std::string_view name = name_of(added);
  if ((key_count_ + 1) * 2 > key_slots_.size()) {
    std::vector<KeySlot> old = std::move(key_slots_);
    key_slots_.assign(TableSizeFor(key_count_ + 1), KeySlot{kEmptySlot, 0});
    const size_t mask = key_slots_.size() - 1;
    for (const KeySlot& entry : old) {
      if (entry.section == kEmptySlot) continue;
      size_t slot = HashKey(entry.section, name_of(entry)) & mask;
      while (key_slots_[slot].section != kEmptySlot) slot = (slot + 1) & mask;
      key_slots_[slot] = entry;
    }
  }
  const size_t mask = key_slots_.size() - 1;
  for (size_t slot = HashKey(section, name) & mask;; slot = (slot + 1) & mask) {
    const KeySlot& entry = key_slots_[slot];
    if (entry.section == kEmptySlot) {
      key_slots_[slot] = added;
      ++key_count_;
      return true;
    }
    if (entry.section == section && NamesEqual(name_of(entry), name)) return false;
  }
}

// Keys above the first header are never indexed, so they can never be read.
void IniDocument::RebuildIndex() {
  sections_.clear();
  section_slots_.clear();
  section_count_ = 0;
  key_slots_.clear();
  key_count_ = 0;
  size_t current = 0;
  bool in_section = false;
  bool current_is_first = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    LineInfo info = Classify(LineText(i));
    if (info.kind == LineInfo::Kind::kSection) {
      sections_.push_back(Section{static_cast<uint32_t>(i), 0});
      current = sections_.size() - 1;
      in_section = true;
      current_is_first = IndexSection(static_cast<uint32_t>(current));
    } else if (info.kind == LineInfo::Kind::kKey && in_section) {
      // Keys of a later section of the same name can never be read, so only the first is indexed.
      const auto offset = static_cast<uint32_t>(i - sections_[current].header);
      // last_key is tracked for repeated sections too, even though their keys are not indexed.
      sections_[current].last_key = offset;
      // Only the first section of a name gets its keys indexed, matching FindSection, which only
      // ever returns that section.
      if (current_is_first) IndexKey(static_cast<uint32_t>(current), offset);
    }
  }
}

size_t IniDocument::FindSection(std::string_view name) const {
  name = Trim(name);
  // sections_.size() means "not found"; an empty name never matches, because "[]" headers are
  // never indexed.
  if (name.empty() || section_slots_.empty()) return sections_.size();
  const size_t mask = section_slots_.size() - 1;
  for (size_t slot = HashName(name) & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = section_slots_[slot];
    if (entry == kEmptySlot) return sections_.size();
    if (NamesEqual(Classify(LineText(sections_[entry].header)).name, name)) return entry;
  }
}

// Comments and blank lines up to the next header belong to the section, so SectionEnd can lie well
// past last_key.
size_t IniDocument::SectionEnd(size_t index) const {
  return index + 1 < sections_.size() ? sections_[index + 1].header : lines_.size();
}

size_t IniDocument::FindKey(size_t index, std::string_view key) const {
  key = Trim(key);
  if (key.empty() || key_slots_.empty() || index >= sections_.size()) return lines_.size();
  const auto section = static_cast<uint32_t>(index);
  const size_t mask = key_slots_.size() - 1;
  for (size_t slot = HashKey(section, key) & mask;; slot = (slot + 1) & mask) {
    const KeySlot& entry = key_slots_[slot];
    if (entry.section == kEmptySlot) return lines_.size();
    // Another section's entry may sit in this probe run; the scan skips it and continues, since
    // only a free slot ends the search.
    if (entry.section != section) continue;
    const size_t line = sections_[section].header + entry.offset;
    if (NamesEqual(Classify(LineText(line)).name, key)) return line;
  }
}

bool IniDocument::FindValue(std::string_view section, std::string_view key,
                            std::string_view* value) const {
  const size_t index = FindSection(section);
  if (index == sections_.size()) return false;
  const size_t line = FindKey(index, key);
  if (line == lines_.size()) return false;
  *value = Unquote(Classify(LineText(line)).value);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view def) const {
  std::string_view value;
  // A key with an empty value yields "", not `def`.
  return std::string(FindValue(section, key, &value) ? value : def);
}

int32_t IniDocument::ReadInteger(std::string_view section, std::string_view key,
                                 int32_t def) const {
  std::string_view text;
  int32_t value = 0;
  return FindValue(section, key, &text) && ParseInteger(text, &value) ? value : def;
}

bool IniDocument::ReadBool(std::string_view section, std::string_view key, bool def) const {
  std::string_view text;
  int32_t value = 0;
  // Text such as "true" or "yes" does not parse, so it gives `def`; "0x0" gives false.
  return FindValue(section, key, &text) && ParseInteger(text, &value) ? value != 0 : def;
}

double IniDocument::ReadFloat(std::string_view section, std::string_view key, double def) const {
  std::string_view text;
  double value = 0;
  return FindValue(section, key, &text) && ParseFloat(text, &value) ? value : def;
}

bool IniDocument::SectionExists(std::string_view section) const {
  return FindSection(section) != sections_.size();
}

bool IniDocument::KeyExists(std::string_view section, std::string_view key) const {
  std::string_view value;
  return FindValue(section, key, &value);
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (size_t i = 0; i < sections_.size(); ++i) {
    std::string_view name = Classify(LineText(sections_[i].header)).name;
    // Comparing FindSection(name) with i keeps only the first section of each name, so duplicates
    // and "[]" are left out.
    if (!name.empty() && FindSection(name) == i) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> names;
  const size_t index = FindSection(section);
  if (index == sections_.size()) return names;
  const size_t end = SectionEnd(index);
  for (size_t i = sections_[index].header + 1; i < end; ++i) {
    LineInfo info = Classify(LineText(i));
    // The same check against FindKey lists each key name once, in the spelling of its first line.
    if (info.kind == LineInfo::Kind::kKey && FindKey(index, info.name) == i) {
      names.emplace_back(info.name);
    }
  }
  return names;
}

// ---------------------------------------------------------------------------------------------
// Changing

IniDocument::LineEnd IniDocument::NewLineEnd() const {
  // Only the last line can lack a line end, so the first line tells the file's style.
  if (lines_.empty() || (lines_.size() == 1 && last_unterminated_)) return LineEnd::kCrLf;
  // With a single unterminated line there is no line end to copy, so CR LF is used, the same as
  // for an empty document.
  return EndOf(0);
}

uint32_t IniDocument::AppendLine(std::string_view text, LineEnd end) {
  // Without the NUL, an empty line appended in LF style would put "\n" right after a trailing CR,
  // and that line would turn into one CR LF. The NUL is counted as garbage.
  if (!buffer_.empty() && buffer_.back() == '\r') {
    buffer_ += '\0';
    ++garbage_;
  }
  const auto offset = static_cast<uint32_t>(buffer_.size());
  buffer_ += text;
  // A line without a line end still needs a byte that ends its text in the buffer.
  buffer_ += end == LineEnd::kNone ? std::string_view("\n") : EndText(static_cast<uint8_t>(end));
  return offset;
}

bool IniDocument::Reserve(size_t extra) {
  // Checking `extra` first keeps the subtraction from wrapping.
  if (extra <= kMaxTextBytes && buffer_.size() <= kMaxTextBytes - extra) return true;
  garbage_ = buffer_.size();  // Forces the compaction.
  CompactIfWasteful();
  return extra <= kMaxTextBytes && buffer_.size() <= kMaxTextBytes - extra;
}

void IniDocument::CompactIfWasteful() {
  // Compaction runs only when garbage is at least 1 MiB and at least half the buffer. For example,
  // 1.2 MiB of garbage in a 3 MiB buffer is not yet enough.
  if (garbage_ < (size_t{1} << 20) || garbage_ < buffer_.size() / 2) return;
  std::string old = std::move(buffer_);
  buffer_.clear();
  // The buffer is sized to the live bytes, plus some slack for NUL bytes that AppendLine may add
  // after lone CRs.
  buffer_.reserve(old.size() - std::min(garbage_, old.size()) + lines_.size() / 8 + 16);
  garbage_ = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // The line end is read from the old buffer, because EndOf reads buffer_, which is being
    // rebuilt.
    const LineEnd end = last_unterminated_ && i + 1 == lines_.size() ? LineEnd::kNone : [&] {
      const size_t at = lines_[i] + TextAt(old, lines_[i]).size();
      if (old[at] == '\n') return LineEnd::kLf;
      return at + 1 < old.size() && old[at + 1] == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
    }();
    lines_[i] = AppendLine(TextAt(old, lines_[i]), end);
  }
}

void IniDocument::ReplaceLine(size_t line, std::string_view text) {
  // The old line end is kept. The line keeps its index, so index entries stay valid as long as the
  // new text keeps the key name.
  const LineEnd end = EndOf(line);
  // The old text and up to two line-end bytes are counted as garbage.
  garbage_ += LineText(line).size() + 2;
  lines_[line] = AppendLine(text, end);
}

void IniDocument::InsertLine(size_t index, std::string_view text) {
  const LineEnd end = NewLineEnd();
  // The line before may have been the file's last line, written without a line end.
  if (index > 0 && index == lines_.size() && last_unterminated_) {
    last_unterminated_ = false;
    std::string previous(LineText(index - 1));
    garbage_ += previous.size() + 1;
    lines_[index - 1] = AppendLine(previous, end);
  }
  const uint32_t offset = AppendLine(text, end);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), offset);
  // sections_ is sorted by header, so lower_bound finds the first header at or after `index`.
  // Every header from there on moves down one line, which puts a line inserted at a header's
  // position into the section above.
  auto moved = std::lower_bound(sections_.begin(), sections_.end(), index,
                                [](const Section& s, size_t at) { return s.header < at; });
  for (; moved != sections_.end(); ++moved) ++moved->header;
}

bool IniDocument::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  // Only line breaks are refused in a value; blanks and quotes are handled by EncodeValue.
  if (!ValidSectionName(section) || !ValidKeyName(key) || HasLineBreak(value)) return false;
  std::string line = std::string(key) + "=" + EncodeValue(value);
  // Room for the new lines, the rewritten last line and the bytes between lines.
  const size_t last_line = lines_.empty() ? 0 : LineText(lines_.size() - 1).size();
  // Room is checked before anything changes, so a refused write leaves the document exactly as it
  // was.
  if (!Reserve(line.size() + section.size() + last_line + 32)) return false;

  const size_t index = FindSection(section);
  if (index == sections_.size()) {
    // The blank separator is added only when the last line has text, so blank lines do not pile
    // up.
    if (!lines_.empty() && !Trim(LineText(lines_.size() - 1)).empty()) {
      InsertLine(lines_.size(), "");
    }
    std::string header = "[";
    header.append(section).append("]");
    InsertLine(lines_.size(), header);
    // The key line directly follows the header, so last_key is 1.
    sections_.push_back(Section{static_cast<uint32_t>(lines_.size() - 1), 1});
    // `index` equals the old sections_.size(), which is the position of the section just pushed.
    IndexSection(static_cast<uint32_t>(index));
    InsertLine(lines_.size(), line);
    IndexKey(static_cast<uint32_t>(index), 1);
    CompactIfWasteful();
    return true;
  }

  const size_t header = sections_[index].header;
  const size_t existing = FindKey(index, key);
  if (existing != lines_.size()) {
    // Keeps the key's spelling and the spacing around '=' as the file had them.
    std::string_view old = LineText(existing);
    // For example, "  Width = 10" keeps "  Width = " and gets the newly encoded value after it.
    std::string text(old.substr(0, Classify(old).value_offset));
    // Skips the "key=" at the start of `line`, leaving only the encoded value.
    text.append(line, key.size() + 1);
    ReplaceLine(existing, text);
  } else {
    const size_t at = header + sections_[index].last_key + 1;
    InsertLine(at, line);
    sections_[index].last_key = static_cast<uint32_t>(at - header);
    IndexKey(static_cast<uint32_t>(index), static_cast<uint32_t>(at - header));
  }
  CompactIfWasteful();
  return true;
}

bool IniDocument::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  char buffer[32];
  // 32 bytes hold any int64_t in decimal, so to_chars cannot fail here.
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return WriteString(section, key, std::string_view(buffer, result.ptr));
}

bool IniDocument::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool IniDocument::WriteFloat(std::string_view section, std::string_view key, double value) {
  // to_chars ignores the locale and gives the shortest text that reads back as the same double.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return WriteString(section, key, std::string_view(buffer, result.ptr));
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  key = Trim(key);
  const size_t index = FindSection(section);
  // The index check avoids rewriting anything when the key is absent.
  if (index == sections_.size() || FindKey(index, key) == lines_.size()) return false;
  const size_t begin = sections_[index].header + 1;
  const size_t end = SectionEnd(index);
  const bool had_last_line = end == lines_.size();
  size_t kept = begin;
  // Every line of the key in this section is removed, not just the first, so no later duplicate
  // turns up after the delete.
  for (size_t i = begin; i < end; ++i) {
    LineInfo info = Classify(LineText(i));
    if (info.kind == LineInfo::Kind::kKey && NamesEqual(info.name, key)) {
      garbage_ += LineText(i).size() + 2;
      // If the removed line was the unterminated last line, the new last line keeps its own line
      // end.
      if (had_last_line && i + 1 == end) last_unterminated_ = false;
    } else {
      lines_[kept++] = lines_[i];
    }
  }
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(kept),
               lines_.begin() + static_cast<std::ptrdiff_t>(end));
  // Headers and offsets have moved, so the indexes are built again from the lines.
  RebuildIndex();
  CompactIfWasteful();
  return true;
}

bool IniDocument::EraseSection(std::string_view section) {
  section = Trim(section);
  if (FindSection(section) == sections_.size()) return false;
  std::vector<char> erase(lines_.size(), 0);
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (!NamesEqual(Classify(LineText(sections_[i].header)).name, section)) continue;
    // Marks every section of the name, including duplicates that were never indexed.
    std::fill(erase.begin() + sections_[i].header, erase.begin() + static_cast<std::ptrdiff_t>(SectionEnd(i)), 1);
    // When the section closes the file, the blank lines that separated it go too, so erasing a
    // section that a write appended gives back the file as it was.
    if (i + 1 == sections_.size()) {
      // The walk goes upward over blank lines until it meets text or a line already marked. For
      // example, "a=1", "", "[S]", "k=v" loses its last three lines.
      for (size_t j = sections_[i].header; j > 0; --j) {
        if (erase[j - 1] != 0) continue;
        if (!Trim(LineText(j - 1)).empty()) break;
        erase[j - 1] = 1;
      }
    }
  }
  // If the old last line goes, the surviving last line keeps its own line end.
  if (erase.back() != 0) last_unterminated_ = false;
  size_t kept = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (erase[i] != 0) {
      garbage_ += LineText(i).size() + 2;
    } else {
      lines_[kept++] = lines_[i];
    }
  }
  lines_.resize(kept);
  RebuildIndex();
  CompactIfWasteful();
  return true;
}

// ---------------------------------------------------------------------------------------------
// IniFile

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

// The mutex cannot be copied, so the members are copied one by one, with the other object's error
// read under its own lock.
IniFile::IniFile(const IniFile& other) : path_(other.path_), last_read_error_(other.LastReadError()) {}

IniFile& IniFile::operator=(const IniFile& other) {
  if (this != &other) {
    // The other object's error is read before this object's mutex is locked, so the two mutexes
    // are never held at once, and crossed assignments cannot deadlock.
    std::string error = other.LastReadError();
    path_ = other.path_;
    std::lock_guard<std::mutex> lock(error_mutex_);
    last_read_error_ = std::move(error);
  }
  return *this;
}

// A failed load already leaves an empty document, so only the message matters. With concurrent
// reads, the last one to finish sets LastReadError.
IniDocument IniFile::Snapshot(std::string* error) const {
  IniDocument doc;
  std::string why;
  doc.Load(path_, &why);
  if (error != nullptr) *error = why;
  std::lock_guard<std::mutex> lock(error_mutex_);
  last_read_error_ = std::move(why);
  return doc;
}

std::string IniFile::LastReadError() const {
  std::lock_guard<std::mutex> lock(error_mutex_);
  return last_read_error_;
}

// Each call loads and parses the whole file, so two reads in a row may see different versions.
IniDocument IniFile::Read() const { return Snapshot(); }

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  return Read().ReadString(section, key, def);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  return Read().ReadInteger(section, key, def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return Read().ReadBool(section, key, def);
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  return Read().ReadFloat(section, key, def);
}

bool IniFile::SectionExists(std::string_view section) const {
  return Read().SectionExists(section);
}

bool IniFile::KeyExists(std::string_view section, std::string_view key) const {
  return Read().KeyExists(section, key);
}

std::vector<std::string> IniFile::Sections() const { return Read().Sections(); }

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  return Read().Keys(section);
}

bool IniFile::Update(const std::function<bool(IniDocument&)>& change, std::string* error) {
  // The refusal text is used only when `change` returns false.
  return ChangeFile(path_, change, "the change of \"" + path_ + "\" was not made", error);
}

namespace {

// The message used whenever the document refuses a write.
std::string InvalidWrite(const std::string& path) {
  return "cannot write to \"" + path + "\": invalid section name, key name or value";
}

}  // namespace

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value,
                          std::string* error) {
  // The lambda captures the views by reference; ChangeFile calls it before returning, so they are
  // still alive when it runs.
  return ChangeFile(
      path_, [&](IniDocument& doc) { return doc.WriteString(section, key, value); },
      InvalidWrite(path_), error);
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value,
                           std::string* error) {
  return ChangeFile(
      path_, [&](IniDocument& doc) { return doc.WriteInteger(section, key, value); },
      InvalidWrite(path_), error);
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value,
                        std::string* error) {
  return ChangeFile(
      path_, [&](IniDocument& doc) { return doc.WriteBool(section, key, value); },
      InvalidWrite(path_), error);
}

bool IniFile::WriteFloat(std::string_view section, std::string_view key, double value,
                         std::string* error) {
  return ChangeFile(
      path_, [&](IniDocument& doc) { return doc.WriteFloat(section, key, value); },
      InvalidWrite(path_), error);
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key, std::string* error) {
  return ChangeFile(
      path_,
      [&](IniDocument& doc) {
        // The result is ignored: an absent key still counts as success, and the unchanged text
        // then skips the save.
        doc.DeleteKey(section, key);
        return true;
      },
      "", error);
}

bool IniFile::EraseSection(std::string_view section, std::string* error) {
  return ChangeFile(
      path_,
      [&](IniDocument& doc) {
        // As with DeleteKey, a missing section is success and leaves the file untouched.
        doc.EraseSection(section);
        return true;
      },
      "", error);
}

}  // namespace pxb
