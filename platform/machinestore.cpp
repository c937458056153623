/*
 * Keeps a registry-like tree of keys and typed values in memory and converts it to and from a
 * line-based text file. It also wraps that file with locked, whole-file read-modify-write access.
 * MachineStoreDocument holds keys in a creation-ordered vector, plus two indexes: lower-cased path
 * to position, and parent to children. Deletions only mark keys until Compact rebuilds both
 * indexes. Every public entry first passes its path through CanonicalKey, so long root names, case
 * differences and malformed paths are handled in one place. MachineStore::Modify parses the
 * current file under a lock, lets the caller edit the document and writes the whole Text() back;
 * ReadLastUpdate and WriteLastUpdate store a double as eight little-endian bytes on top of this.
 */
#include "platform/machinestore.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/atomicfile.h"

namespace pxb {
namespace {

// A key with more values than this looks them up through an index.
constexpr size_t kIndexedValues = 16;
// Written as the first line by Text(); Parse skips it like any other line starting with ';'.
constexpr char kHeaderComment[] =
    "; Pixbrook machine store: registry keys as sections, values as name=type:data\r\n";
// Parse maps a name of exactly "@" back to "", and StorableValueName refuses a real value called
// "@", so the two can never collide.
constexpr char kDefaultValueName[] = "@";
// Type prefixes after '='; Parse drops a value line with any other prefix.
constexpr std::string_view kStringPrefix = "sz:";
constexpr std::string_view kBinaryPrefix = "hex:";

// Only A-Z are folded; bytes 0x80 and above stay as they are, so case-insensitive matching covers
// ASCII letters alone.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool LessNoCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Folded bytes are compared as unsigned, so names containing bytes 0x80 and above sort after
    // names made only of ASCII.
    return static_cast<unsigned char>(LowerAscii(x)) < static_cast<unsigned char>(LowerAscii(y));
  });
}

// DEL (0x7f) counts along with 0x00-0x1f, since any of these inside a name would break the
// one-line-per-entry layout of the file.
bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// "HKEY_LOCAL_MACHINE\Software\X" -> "HKLM\Software\X"; nullopt for anything that is no key path.
std::optional<std::string> CanonicalKey(std::string_view path) {
  // The root lookup compares without regard to case, so "hkcu" and "HKEY_Current_User" both yield
  // "HKCU".
  static constexpr std::pair<std::string_view, std::string_view> kRoots[] = {
      {"HKLM", "HKLM"}, {"HKEY_LOCAL_MACHINE", "HKLM"}, {"HKCR", "HKCR"},
      {"HKEY_CLASSES_ROOT", "HKCR"}, {"HKCU", "HKCU"}, {"HKEY_CURRENT_USER", "HKCU"},
      {"HKU", "HKU"}, {"HKEY_USERS", "HKU"}};
  // With no backslash, split is npos and the whole text is the root, so "HKLM" alone canonicalizes
  // to "HKLM".
  size_t split = path.find('\\');
  std::string_view root = path.substr(0, split);
  std::string canonical;
  for (const auto& [name, shortName] : kRoots) {
    if (EqualNoCase(root, name)) canonical = shortName;
  }
  if (canonical.empty()) return std::nullopt;
  // Walks the remaining parts one backslash at a time; "hklm\A\\B" hits an empty part between the
  // two backslashes and is refused, as is a trailing backslash.
  while (split != std::string_view::npos) {
    size_t next = path.find('\\', split + 1);
    std::string_view part = path.substr(split + 1, next == std::string_view::npos
                                                       ? std::string_view::npos
                                                       : next - split - 1);
    if (part.empty() || HasControlCharacter(part)) return std::nullopt;
    canonical += '\\';
    canonical += part;
    split = next;
  }
  return canonical;
}

// Canonical roots are the only canonical paths without a backslash.
bool IsRoot(std::string_view canonical) { return canonical.find('\\') == std::string_view::npos; }

// Refuses names that Parse would misread: "@" would come back as the default value, '=' would move
// the split point, a leading '[' or ';' would make the line a header or comment, and control
// characters would break the line.
bool StorableValueName(std::string_view name) {
  if (name.empty()) return true;  // the default value
  return name != kDefaultValueName && name.find('=') == std::string_view::npos &&
         !HasControlCharacter(name) && name.front() != '[' && name.front() != ';';
}

// Inverse of Parse's mapping: the default value is written as "@".
std::string_view StoredName(std::string_view valueName) {
  return valueName.empty() ? std::string_view(kDefaultValueName) : valueName;
}

// Strings keep every byte; backslashes and control characters are escaped so that a value stays
// on its line.
std::string EscapeString(std::string_view text) {
  // Every byte is kept, except that a backslash is doubled and each byte below 0x20 or equal to
  // 0x7f becomes \x plus two lower-case hex digits, e.g. a tab becomes \x09.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

// Accepts both cases, so \xAB and \xab read the same; -1 marks a non-hex character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> UnescapeString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Only two escapes exist, a doubled backslash and \x with two hex digits; any other backslash,
    // including a lone one at the end, makes the whole string unreadable and Parse drops that
    // value.
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
               HexDigit(text[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Two lower-case hex digits per byte, comma-separated with no trailing comma; empty input gives an
// empty string.
std::string EncodeBinary(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (i > 0) out += ',';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

std::optional<std::string> DecodeBinary(std::string_view text) {
  std::string out;
  // Empty text is a valid empty binary value, matching what EncodeBinary writes for zero bytes.
  if (text.empty()) return out;
  // Reads pairs at offsets 0, 3, 6 and so on: for "0a,ff" it reads 0a, finds ',' at 2, reads ff at
  // 3 and stops because 3+2 equals the length. "0a," fails since the pair at 3 is missing, so a
  // trailing comma is refused.
  for (size_t i = 0;; i += 3) {
    if (i + 2 > text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) {
      return std::nullopt;
    }
    out += static_cast<char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
    if (i + 2 == text.size()) return out;
    if (text[i + 2] != ',') return std::nullopt;
  }
}

// Always returns false so callers can write return Fail(...) in one step.
bool Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// Tries HOME, then the password database entry of the real user id, and finally /tmp when neither
// gives a directory.
std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/tmp";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MachineStoreDocument

MachineStoreDocument MachineStoreDocument::Parse(std::string_view text) {
  MachineStoreDocument store;
  std::string current;  // canonical path of the key being read; empty outside any usable key
  size_t start = 0;
  while (start < text.size()) {
    // Splitting at either '\r' or '\n' turns a CRLF into a line end plus an empty line, which is
    // skipped, so CRLF and LF files both parse.
    size_t end = text.find_first_of("\r\n", start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Cleared before the header is checked, so values below a rejected header are dropped
      // instead of landing in the previous key.
      current.clear();
      if (line.size() < 2 || line.back() != ']') continue;
      std::optional<std::string> key = CanonicalKey(line.substr(1, line.size() - 2));
      // Root headers such as [HKLM] are ignored because roots hold no values; a repeated header
      // reuses the existing key, so its values merge.
      if (!key || IsRoot(*key) || !store.CreateKey(*key)) continue;
      current = *key;
      continue;
    }
    size_t equals = line.find('=');
    // Lines without '=' and values before the first usable header are ignored.
    if (current.empty() || equals == std::string_view::npos) continue;
    std::string_view name = line.substr(0, equals);
    std::string_view data = line.substr(equals + 1);
    if (name == kDefaultValueName) name = "";
    if (data.substr(0, kStringPrefix.size()) == kStringPrefix) {
      // Going through the public setters applies StorableValueName, so a bad name is dropped; a
      // repeated name overwrites the earlier data but keeps its first position.
      if (std::optional<std::string> value = UnescapeString(data.substr(kStringPrefix.size()))) {
        store.WriteString(current, name, *value);
      }
    } else if (data.substr(0, kBinaryPrefix.size()) == kBinaryPrefix) {
      if (std::optional<std::string> value = DecodeBinary(data.substr(kBinaryPrefix.size()))) {
        store.WriteBinary(current, name, *value);
      }
    }
  }
  return store;
}

// Keys come out in keys_ order, where CreateKey has already placed each parent before its
// children; deleted keys that Compact has not yet removed are skipped.
std::string MachineStoreDocument::Text() const {
  std::string text = kHeaderComment;
  for (const Key& key : keys_) {
    if (key.deleted) continue;
    text += "[" + key.path + "]\r\n";
    for (const Value& value : key.values) {
      text += StoredName(value.name);
      text += '=';
      if (value.type == ValueType::kString) {
        text += kStringPrefix;
        text += EscapeString(value.data);
      } else {
        text += kBinaryPrefix;
        text += EncodeBinary(value.data);
      }
      text += "\r\n";
    }
  }
  return text;
}

const MachineStoreDocument::Key* MachineStoreDocument::Find(std::string_view canonicalPath) const {
  // index_ holds only live keys under lower-cased paths, so a deleted key is not found even while
  // it sits in keys_. The pointer goes into keys_ and is invalidated by a later CreateKey or
  // Compact.
  auto found = index_.find(Lower(canonicalPath));
  return found == index_.end() ? nullptr : &keys_[found->second];
}

MachineStoreDocument::Key* MachineStoreDocument::Find(std::string_view canonicalPath) {
  // Reuses the const lookup; the cast only removes the const that std::as_const added.
  return const_cast<Key*>(std::as_const(*this).Find(canonicalPath));
}

bool MachineStoreDocument::KeyExists(std::string_view key) const {
  std::optional<std::string> path = CanonicalKey(key);
  // Roots count as existing without any entry in keys_.
  return path && (IsRoot(*path) || Find(*path) != nullptr);
}

bool MachineStoreDocument::CreateKey(std::string_view key) {
  std::optional<std::string> path = CanonicalKey(key);
  if (!path) return false;
  // Parents first, so that a file lists every key after its parent.
  for (size_t split = path->find('\\'); split != std::string::npos;) {
    size_t next = path->find('\\', split + 1);
    std::string_view prefix(path->data(), next == std::string::npos ? path->size() : next);
    std::string lower = Lower(prefix);
    if (index_.find(lower) == index_.end()) {
      // The stored path keeps the case the caller first used; a later create with other case finds
      // the existing entry and changes nothing.
      keys_.push_back(Key{std::string(prefix), {}, {}, false});
      // lower.substr(0, split) is the parent's lower-cased path, because split is the backslash
      // before this part; for "hklm\a" it is "hklm".
      children_[lower.substr(0, split)].push_back(keys_.size() - 1);
      index_.emplace(std::move(lower), keys_.size() - 1);
    }
    split = next;
  }
  return true;
}

bool MachineStoreDocument::DeleteKey(std::string_view key) {
  std::optional<std::string> path = CanonicalKey(key);
  if (!path || IsRoot(*path)) return false;
  auto found = index_.find(Lower(*path));
  if (found == index_.end()) return false;
  // The key and everything below it; the parent's list of sub-keys keeps the index until the
  // next compaction, which skips deleted keys.
  std::vector<size_t> pending{found->second};
  while (!pending.empty()) {
    Key& doomed = keys_[pending.back()];
    pending.pop_back();
    // A key can be reached twice when a child list still holds the index of an earlier deleted
    // copy; the flag stops the count from growing twice.
    if (doomed.deleted) continue;
    doomed.deleted = true;
    ++deletedKeys_;
    std::string lower = Lower(doomed.path);
    index_.erase(lower);
    if (auto below = children_.find(lower); below != children_.end()) {
      pending.insert(pending.end(), below->second.begin(), below->second.end());
      children_.erase(below);
    }
  }
  // Compacts once deleted entries outnumber half the vector, e.g. 6 deleted of 10 keys. Compact
  // shifts positions, so no index or Key pointer is held across this call.
  if (deletedKeys_ > keys_.size() / 2) Compact();
  return true;
}

// Both indexes are rebuilt from scratch over the surviving keys, which keep their relative order,
// so Text() output order is unchanged. Every stored key has a backslash, so rfind always yields
// the parent: "hklm\software" is listed under "hklm".
void MachineStoreDocument::Compact() {
  std::vector<Key> live;
  live.reserve(keys_.size() - deletedKeys_);
  for (Key& key : keys_) {
    if (!key.deleted) live.push_back(std::move(key));
  }
  keys_ = std::move(live);
  deletedKeys_ = 0;
  index_.clear();
  children_.clear();
  for (size_t i = 0; i < keys_.size(); ++i) {
    std::string lower = Lower(keys_[i].path);
    children_[lower.substr(0, lower.rfind('\\'))].push_back(i);
    index_.emplace(std::move(lower), i);
  }
}

std::vector<std::string> MachineStoreDocument::SubKeyNames(std::string_view key) const {
  std::vector<std::string> names;
  std::optional<std::string> path = CanonicalKey(key);
  // A root always answers, even with no sub-keys; a missing key gives an empty list.
  if (!path || (!IsRoot(*path) && Find(*path) == nullptr)) return names;
  auto below = children_.find(Lower(*path));
  if (below == children_.end()) return names;
  for (size_t child : below->second) {
    const Key& k = keys_[child];
    // Child lists can hold deleted keys until the next Compact, so those are skipped; the name is
    // the last part in its stored case.
    if (!k.deleted) names.push_back(k.path.substr(k.path.rfind('\\') + 1));
  }
  std::sort(names.begin(), names.end(), LessNoCase);
  return names;
}

std::vector<std::string> MachineStoreDocument::ValueNames(std::string_view key) const {
  std::vector<std::string> names;
  std::optional<std::string> path = CanonicalKey(key);
  const Key* k = path ? Find(*path) : nullptr;
  if (k == nullptr) return names;
  // Insertion order is kept, and the default value appears as "".
  for (const Value& value : k->values) names.push_back(value.name);
  return names;
}

namespace {

// Index in key.values of the value named `name`, or values.size().
template <typename KeyType>
size_t FindValueIn(const KeyType& key, std::string_view name) {
  // The index exists only for keys with more than kIndexedValues values; otherwise a linear
  // case-insensitive scan is used. As a template it deduces the private Key type instead of naming
  // it.
  if (!key.valueIndex.empty()) {
    auto found = key.valueIndex.find(Lower(name));
    return found == key.valueIndex.end() ? key.values.size() : found->second;
  }
  for (size_t i = 0; i < key.values.size(); ++i) {
    if (EqualNoCase(key.values[i].name, name)) return i;
  }
  return key.values.size();
}

template <typename KeyType>
void RebuildValueIndex(KeyType& key) {
  key.valueIndex.clear();
  // Below the threshold the index stays empty, which FindValueIn reads as "scan linearly";
  // deleting one value from a key of 17 leaves 16 and drops the index.
  if (key.values.size() <= kIndexedValues) return;
  for (size_t i = 0; i < key.values.size(); ++i) key.valueIndex.emplace(Lower(key.values[i].name), i);
}

}  // namespace

const MachineStoreDocument::Value* MachineStoreDocument::FindValue(
    std::string_view key, std::string_view valueName) const {
  std::optional<std::string> path = CanonicalKey(key);
  const Key* k = path ? Find(*path) : nullptr;
  if (k == nullptr) return nullptr;
  size_t index = FindValueIn(*k, valueName);
  return index == k->values.size() ? nullptr : &k->values[index];
}

std::optional<std::string> MachineStoreDocument::ReadString(std::string_view key,
                                                            std::string_view valueName) const {
  const Value* value = FindValue(key, valueName);
  // A value of the other type reads as missing rather than being converted.
  if (value == nullptr || value->type != ValueType::kString) return std::nullopt;
  return value->data;
}

std::optional<std::string> MachineStoreDocument::ReadBinary(std::string_view key,
                                                            std::string_view valueName) const {
  const Value* value = FindValue(key, valueName);
  if (value == nullptr || value->type != ValueType::kBinary) return std::nullopt;
  return value->data;
}

bool MachineStoreDocument::WriteValue(std::string_view key, std::string_view valueName,
                                      ValueType type, std::string_view data) {
  std::optional<std::string> path = CanonicalKey(key);
  // Roots cannot hold values, matching Parse, which never creates a root key.
  if (!path || IsRoot(*path) || !StorableValueName(valueName)) return false;
  Key* k = Find(*path);
  if (k == nullptr) return false;
  size_t index = FindValueIn(*k, valueName);
  // Overwriting keeps the value's position and its first-written name, even when valueName differs
  // in case.
  if (index < k->values.size()) {
    k->values[index].type = type;
    k->values[index].data = data;
    return true;
  }
  k->values.push_back(Value{std::string(valueName), type, std::string(data)});
  // An existing index is kept current; when the 17th value arrives, the index is built for all
  // values at once.
  if (!k->valueIndex.empty()) {
    k->valueIndex.emplace(Lower(valueName), k->values.size() - 1);
  } else if (k->values.size() > kIndexedValues) {
    RebuildValueIndex(*k);
  }
  return true;
}

bool MachineStoreDocument::WriteString(std::string_view key, std::string_view valueName,
                                       std::string_view value) {
  return WriteValue(key, valueName, ValueType::kString, value);
}

bool MachineStoreDocument::WriteBinary(std::string_view key, std::string_view valueName,
                                       std::string_view bytes) {
  return WriteValue(key, valueName, ValueType::kBinary, bytes);
}

bool MachineStoreDocument::DeleteValue(std::string_view key, std::string_view valueName) {
  std::optional<std::string> path = CanonicalKey(key);
  Key* k = path ? Find(*path) : nullptr;
  if (k == nullptr) return false;
  size_t index = FindValueIn(*k, valueName);
  if (index == k->values.size()) return false;
  k->values.erase(k->values.begin() + static_cast<std::ptrdiff_t>(index));
  // Erasing shifts later positions, so a present index is rebuilt rather than patched.
  if (!k->valueIndex.empty()) RebuildValueIndex(*k);
  return true;
}

// ---------------------------------------------------------------------------------------------
// MachineStore

MachineStore::MachineStore(std::string path) : path_(std::move(path)) {}

std::string MachineStore::DefaultPath() {
  // A non-empty environment override wins over everything else.
  if (const char* store = std::getenv("PIXBROOK_STORE"); store != nullptr && *store != '\0') {
    return store;
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored and the home-based .config folder is used instead.
  std::string base = config != nullptr && *config == '/' ? std::string(config)
                                                         : HomeDirectory() + "/.config";
  return base + "/pixbrook/machine-store.ini";
}

MachineStoreDocument MachineStore::Snapshot(std::string* error) const {
  std::string text;
  // Any status but kRead gives an empty document.
  if (ReadTextFile(path_, &text, error) != TextFileStatus::kRead) return MachineStoreDocument();
  return MachineStoreDocument::Parse(text);
}

bool MachineStore::Modify(const std::function<bool(MachineStoreDocument&)>& change,
                          std::string* error) {
  std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  std::error_code ec;
  // With an error_code this call does not throw, and a folder that already exists is not an error.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) return Fail(error, "cannot create the folder of \"" + path_ + "\": " + ec.message());

  std::string text;
  std::string why;
  // Something that is no file is refused before a lock file is made beside it.
  struct stat info {};
  // A path that exists but is not a regular file is refused before any lock is taken; ReadTextFile
  // is called here only to get its explanation into why.
  if (::stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    ReadTextFile(path_, &text, &why);
    return Fail(error, "cannot change the store: " + why);
  }
  // The lock object stays in scope through the read, the change and the write, so the whole
  // read-modify-write happens while it is held.
  FileChangeLock lock;
  if (lock.Acquire(path_, &why) != 0) return Fail(error, std::move(why));

  // Only kRefused aborts; other statuses go on to parse whatever text holds, so a store that does
  // not exist yet starts empty.
  if (ReadTextFile(path_, &text, &why) == TextFileStatus::kRefused) {
    return Fail(error, "cannot change the store: " + why);
  }
  MachineStoreDocument store = MachineStoreDocument::Parse(text);
  // A change that returns false leaves the file untouched.
  if (!change(store)) return Fail(error, "the change of \"" + path_ + "\" was not made");
  // The whole document is serialized and replaces the file in one step.
  return WriteFileAtomically(path_, store.Text(), error);
}

// ---------------------------------------------------------------------------------------------
// Last update

std::optional<double> ReadLastUpdate(const MachineStoreDocument& store) {
  std::optional<std::string> bytes = store.ReadBinary(kApplicationKey, "Last update");
  // Exactly 8 bytes are required; any other length reads as missing.
  if (!bytes || bytes->size() != 8) return std::nullopt;
  uint64_t bits = 0;
  // Byte 7 is shifted in first and byte 0 last, so byte 0 is the least significant: little-endian
  // whatever the host order.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>((*bytes)[i]);
  double value = std::bit_cast<double>(bits);
  // NaN and infinities are rejected, so callers only ever get finite day counts.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

bool WriteLastUpdate(MachineStore& store, double dayCount, std::string* error) {
  uint64_t bits = std::bit_cast<uint64_t>(dayCount);
  std::string bytes(8, '\0');
  // Mirror of ReadLastUpdate: byte i holds bits 8i to 8i+7, so 1.0 (bits 0x3ff0000000000000)
  // becomes 00,00,00,00,00,00,f0,3f.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
  return store.Modify(
      [&](MachineStoreDocument& document) {
        // CreateKey runs first because WriteBinary refuses a missing key; both act on the freshly
        // loaded document inside the lock.
        return document.CreateKey(kApplicationKey) &&
               document.WriteBinary(kApplicationKey, "Last update", bytes);
      },
      error);
}

}  // namespace pxb
