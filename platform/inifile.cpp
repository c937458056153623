#include "platform/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/atomicfile.h"
#include "platform/unique_fd.h"

namespace pxb {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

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

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

struct LineInfo {
  enum class Kind { kOther, kSection, kKey };
  Kind kind = Kind::kOther;
  std::string_view name;    // Trimmed section or key name.
  std::string_view value;   // Trimmed value, quotes still on.
  size_t value_offset = 0;  // Where the value starts in the line, after '=' and blanks.
};

LineInfo Classify(std::string_view line) {
  LineInfo info;
  std::string_view rest = TrimLeft(line);
  if (rest.empty() || rest.front() == ';' || rest.front() == '#') return info;
  if (rest.front() == '[') {
    // Text after the ']' is ignored; a '[' line without ']' is no header and no key.
    size_t close = rest.find(']');
    if (close != std::string_view::npos) {
      info.kind = LineInfo::Kind::kSection;
      info.name = Trim(rest.substr(1, close - 1));
    }
    return info;
  }
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return info;
  std::string_view name = Trim(line.substr(0, equals));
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
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Quotes exactly the values that reading would otherwise change, so writes round-trip.
std::string EncodeValue(std::string_view value) {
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
  if (text.empty() || ec != std::errc() || next != end) return false;
  constexpr uint64_t kMaxPositive = std::numeric_limits<int32_t>::max();
  if (magnitude > kMaxPositive + (negative ? 1 : 0)) return false;
  int64_t value = static_cast<int64_t>(magnitude);
  *out = static_cast<int32_t>(negative ? -value : value);
  return true;
}

bool ParseFloat(std::string_view text, double* out) {
  std::string buffer(Trim(text));
  size_t comma = buffer.find(',');
  if (comma != std::string::npos) {
    // "1.000,5" is ambiguous between conventions; refuse rather than guess.
    if (buffer.find('.') != std::string::npos) return false;
    buffer[comma] = '.';
  }
  const char* begin = buffer.data();
  const char* end = begin + buffer.size();
  // from_chars reads no '+' sign but does read '-', so "+-1" needs its own check.
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && (*begin == '+' || *begin == '-')) return false;
  }
  double value = 0;
  auto [next, ec] = std::from_chars(begin, end, value);
  if (begin == end || ec != std::errc() || next != end) return false;
  *out = value;
  return true;
}

bool ValidSectionName(std::string_view name) {
  return !name.empty() && name.find(']') == std::string_view::npos && !HasLineBreak(name);
}

bool ValidKeyName(std::string_view name) {
  return !name.empty() && name.front() != ';' && name.front() != '#' && name.front() != '[' &&
         name.find('=') == std::string_view::npos && !HasLineBreak(name);
}

// Reads the file through a single descriptor, so a file replaced by rename() meanwhile is read
// either wholly old or wholly new. Returns 0 or an errno value.
int ReadWholeFile(const std::string& path, std::string* out) {
  out->clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
    out->reserve(static_cast<size_t>(info.st_size));
  }
  char buffer[64 * 1024];
  for (;;) {
    ssize_t count = ::read(fd.get(), buffer, sizeof(buffer));
    if (count < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      out->clear();
      return err;
    }
    if (count == 0) return 0;
    out->append(buffer, static_cast<size_t>(count));
  }
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Writers of one process take the same mutex for the same file however they spell its path.
std::mutex& MutexForPath(const std::string& path) {
  namespace fs = std::filesystem;
  // Never destroyed, so writers still running during exit cannot meet a dead map. It holds one
  // entry per file ever written, which for settings files stays small.
  static std::mutex* map_mutex = new std::mutex;
  static auto* mutexes = new std::map<std::string, std::mutex>;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  // The file may not exist yet; weakly_canonical resolves the existing part of the path.
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  if (ec) canonical = absolute.lexically_normal();
  std::lock_guard<std::mutex> lock(*map_mutex);
  return (*mutexes)[canonical.string()];
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  if (text.starts_with(kUtf8Bom)) {
    doc.has_bom_ = true;
    text.remove_prefix(kUtf8Bom.size());
  }
  size_t pos = 0;
  while (pos < text.size()) {
    Line line;
    size_t line_break = text.find_first_of("\r\n", pos);
    if (line_break == std::string_view::npos) {
      line.text = std::string(text.substr(pos));
      pos = text.size();
    } else {
      line.text = std::string(text.substr(pos, line_break - pos));
      if (text[line_break] == '\n') {
        line.end = LineEnd::kLf;
        pos = line_break + 1;
      } else if (line_break + 1 < text.size() && text[line_break + 1] == '\n') {
        line.end = LineEnd::kCrLf;
        pos = line_break + 2;
      } else {
        line.end = LineEnd::kCr;
        pos = line_break + 1;
      }
    }
    doc.lines_.push_back(std::move(line));
  }
  return doc;
}

bool IniDocument::Load(const std::string& path) {
  std::string bytes;
  int err = ReadWholeFile(path, &bytes);
  *this = err == 0 ? Parse(bytes) : IniDocument();
  return err == 0;
}

std::string IniDocument::Text() const {
  auto end_text = [](LineEnd end) -> std::string_view {
    switch (end) {
      case LineEnd::kLf:
        return "\n";
      case LineEnd::kCrLf:
        return "\r\n";
      case LineEnd::kCr:
        return "\r";
      case LineEnd::kNone:
        break;
    }
    return {};
  };
  size_t size = has_bom_ ? kUtf8Bom.size() : 0;
  for (const Line& line : lines_) size += line.text.size() + end_text(line.end).size();
  std::string text;
  text.reserve(size);
  if (has_bom_) text += kUtf8Bom;
  for (const Line& line : lines_) {
    text += line.text;
    text += end_text(line.end);
  }
  return text;
}

bool IniDocument::Save(const std::string& path, std::string* error) const {
  return WriteFileAtomically(path, Text(), error);
}

size_t IniDocument::FindSection(std::string_view name, size_t from) const {
  name = Trim(name);
  if (name.empty()) return lines_.size();
  for (size_t i = from; i < lines_.size(); ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == LineInfo::Kind::kSection && NamesEqual(info.name, name)) return i;
  }
  return lines_.size();
}

size_t IniDocument::SectionEnd(size_t header) const {
  for (size_t i = header + 1; i < lines_.size(); ++i) {
    if (Classify(lines_[i].text).kind == LineInfo::Kind::kSection) return i;
  }
  return lines_.size();
}

bool IniDocument::FindValue(std::string_view section, std::string_view key,
                            std::string_view* value) const {
  key = Trim(key);
  size_t header = FindSection(section);
  if (header == lines_.size() || key.empty()) return false;
  for (size_t i = header + 1; i < lines_.size(); ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == LineInfo::Kind::kSection) break;
    if (info.kind == LineInfo::Kind::kKey && NamesEqual(info.name, key)) {
      *value = Unquote(info.value);
      return true;
    }
  }
  return false;
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view def) const {
  std::string_view value;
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
  return FindValue(section, key, &text) && ParseInteger(text, &value) ? value != 0 : def;
}

double IniDocument::ReadFloat(std::string_view section, std::string_view key, double def) const {
  std::string_view text;
  double value = 0;
  return FindValue(section, key, &text) && ParseFloat(text, &value) ? value : def;
}

bool IniDocument::SectionExists(std::string_view section) const {
  return FindSection(section) != lines_.size();
}

bool IniDocument::KeyExists(std::string_view section, std::string_view key) const {
  std::string_view value;
  return FindValue(section, key, &value);
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    LineInfo info = Classify(line.text);
    if (info.kind != LineInfo::Kind::kSection || info.name.empty()) continue;
    bool seen = false;
    for (const std::string& name : names) seen = seen || NamesEqual(name, info.name);
    if (!seen) names.emplace_back(info.name);
  }
  return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> names;
  size_t header = FindSection(section);
  if (header == lines_.size()) return names;
  size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind != LineInfo::Kind::kKey) continue;
    bool seen = false;
    for (const std::string& name : names) seen = seen || NamesEqual(name, info.name);
    if (!seen) names.emplace_back(info.name);
  }
  return names;
}

IniDocument::LineEnd IniDocument::NewLineEnd() const {
  for (const Line& line : lines_) {
    if (line.end != LineEnd::kNone) return line.end;
  }
  return LineEnd::kCrLf;
}

void IniDocument::InsertLine(size_t index, std::string text) {
  LineEnd end = NewLineEnd();
  // The line before may have been the file's last line, written without a line end.
  if (index > 0 && lines_[index - 1].end == LineEnd::kNone) lines_[index - 1].end = end;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), Line{std::move(text), end});
}

bool IniDocument::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  if (!ValidSectionName(section) || !ValidKeyName(key) || HasLineBreak(value)) return false;
  std::string encoded = EncodeValue(value);

  size_t header = FindSection(section);
  if (header == lines_.size()) {
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) InsertLine(lines_.size(), "");
    std::string header_text = "[";
    header_text.append(section).append("]");
    InsertLine(lines_.size(), std::move(header_text));
    InsertLine(lines_.size(), std::string(key) + "=" + encoded);
    return true;
  }

  size_t last_key = header;
  for (size_t i = header + 1; i < lines_.size(); ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == LineInfo::Kind::kSection) break;
    if (info.kind != LineInfo::Kind::kKey) continue;
    if (NamesEqual(info.name, key)) {
      // Keeps the key's spelling and the spacing around '=' as the file had them.
      lines_[i].text.resize(info.value_offset);
      lines_[i].text += encoded;
      return true;
    }
    last_key = i;
  }
  InsertLine(last_key + 1, std::string(key) + "=" + encoded);
  return true;
}

bool IniDocument::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  char buffer[32];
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
  size_t header = FindSection(section);
  if (header == lines_.size() || key.empty()) return false;
  bool removed = false;
  size_t i = header + 1;
  while (i < lines_.size()) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == LineInfo::Kind::kSection) break;
    if (info.kind == LineInfo::Kind::kKey && NamesEqual(info.name, key)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    } else {
      ++i;
    }
  }
  return removed;
}

bool IniDocument::EraseSection(std::string_view section) {
  bool removed = false;
  for (size_t header = FindSection(section); header != lines_.size();
       header = FindSection(section, header)) {
    size_t end = SectionEnd(header);
    // When the section closes the file, the blank lines that separated it go too, so erasing a
    // section that a write appended gives back the file as it was.
    if (end == lines_.size()) {
      while (header > 0 && Trim(lines_[header - 1].text).empty()) --header;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    removed = true;
  }
  return removed;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniDocument IniFile::Snapshot() const {
  IniDocument doc;
  doc.Load(path_);
  return doc;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  return Snapshot().ReadString(section, key, def);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  return Snapshot().ReadInteger(section, key, def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return Snapshot().ReadBool(section, key, def);
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  return Snapshot().ReadFloat(section, key, def);
}

bool IniFile::SectionExists(std::string_view section) const {
  return Snapshot().SectionExists(section);
}

bool IniFile::KeyExists(std::string_view section, std::string_view key) const {
  return Snapshot().KeyExists(section, key);
}

std::vector<std::string> IniFile::Sections() const { return Snapshot().Sections(); }

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  return Snapshot().Keys(section);
}

template <typename Change>
bool IniFile::Modify(Change&& change, std::string* error) {
  std::lock_guard<std::mutex> lock(MutexForPath(path_));
  std::string before;
  int err = ReadWholeFile(path_, &before);
  // Only a missing file may start empty: saving over a file we could not read would destroy it.
  if (err != 0 && err != ENOENT) {
    if (error != nullptr) *error = "cannot read \"" + path_ + "\": " + ErrnoText(err);
    return false;
  }
  IniDocument doc = IniDocument::Parse(before);
  if (!change(doc)) {
    if (error != nullptr) {
      *error = "cannot write to \"" + path_ + "\": invalid section name, key name or value";
    }
    return false;
  }
  std::string after = doc.Text();
  if (after == before) return true;
  return WriteFileAtomically(path_, after, error);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value,
                          std::string* error) {
  return Modify([&](IniDocument& doc) { return doc.WriteString(section, key, value); }, error);
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value,
                           std::string* error) {
  return Modify([&](IniDocument& doc) { return doc.WriteInteger(section, key, value); }, error);
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value,
                        std::string* error) {
  return Modify([&](IniDocument& doc) { return doc.WriteBool(section, key, value); }, error);
}

bool IniFile::WriteFloat(std::string_view section, std::string_view key, double value,
                         std::string* error) {
  return Modify([&](IniDocument& doc) { return doc.WriteFloat(section, key, value); }, error);
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key, std::string* error) {
  return Modify(
      [&](IniDocument& doc) {
        doc.DeleteKey(section, key);
        return true;
      },
      error);
}

bool IniFile::EraseSection(std::string_view section, std::string* error) {
  return Modify(
      [&](IniDocument& doc) {
        doc.EraseSection(section);
        return true;
      },
      error);
}

}  // namespace pxb
