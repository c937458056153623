/*
 * Builds an extension-to-MIME-type table from the shared-mime-info "globs2" files of the XDG data
 * directories, the user's directory first. Within one file, the highest weight wins for each
 * extension. Across files, the first file that names an extension wins. When no file can be read,
 * FromSystem falls back to the BuiltIn table. ForExtension accepts "*.ext", ".ext" or "ext" and
 * looks up the lower-cased key.
 */
#include "contextmenu/mimetypes.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A globs file of a few thousand lines; a far larger one is no MIME database.
constexpr std::streamoff kMaxGlobsBytes = std::streamoff{8} << 20;

// Lowers ASCII letters only, so the result does not depend on the locale. Other bytes pass through
// unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool HasUpper(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

// "type/subtype" with the characters MIME allows in names (RFC 6838); anything else could not
// serve as one part of a key path.
bool ValidMimeType(std::string_view type) {
  size_t slash = type.find('/');
  // Requires exactly one slash, neither first nor last: "image/png" passes, while "/png", "image/"
  // and "a/b/c" fail.
  if (slash == 0 || slash == std::string_view::npos || slash + 1 == type.size()) return false;
  if (type.find('/', slash + 1) != std::string_view::npos) return false;
  for (char c : type) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::string_view("!#$&^_.+-/").find(c) != std::string_view::npos;
    if (!allowed) return false;
  }
  return true;
}

// "*.jpg" -> "jpg"; "" for globs that are not a plain extension ("*.so.[0-9]*", "Makefile").
std::string ExtensionOfGlob(std::string_view glob) {
  if (glob.size() < 3 || glob.substr(0, 2) != "*.") return "";
  std::string_view extension = glob.substr(2);
  // Any wildcard, bracket or backslash after "*." disqualifies the glob. "*.tar.gz" still yields
  // "tar.gz".
  if (extension.find_first_of("*?[]\\") != std::string_view::npos) return "";
  return std::string(extension);
}

std::vector<std::string> DataDirectories() {
  std::vector<std::string> directories;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME is used only when it is absolute. Otherwise "$HOME/.local/share" is used, and
  // with neither variable set there is no user directory.
  if (dataHome != nullptr && *dataHome == '/') {
    directories.emplace_back(dataHome);
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    directories.push_back(std::string(home) + "/.local/share");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  // The default list applies when the variable is unset or empty. Relative pieces are dropped.
  std::string list =
      dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  std::stringstream pieces(list);
  for (std::string piece; std::getline(pieces, piece, ':');) {
    if (!piece.empty() && piece.front() == '/') directories.push_back(piece);
  }
  return directories;
}

}  // namespace

PXBMimeTypes PXBMimeTypes::FromSystem() {
  std::vector<std::string> files;
  for (const std::string& directory : DataDirectories())
    files.push_back(directory + "/mime/globs2");
  bool loaded = false;
  PXBMimeTypes table = FromGlobsFiles(files, &loaded);
  // The fallback applies only when no file opened. A file that opened but yielded no entries still
  // counts as loaded and gives an empty table.
  return loaded ? table : BuiltIn();
}

PXBMimeTypes PXBMimeTypes::FromGlobsFiles(const std::vector<std::string>& paths, bool* loaded) {
  PXBMimeTypes table;
  bool anyLoaded = false;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg return the file size. Unreadable files, unknown sizes and
    // files over 8 MiB are skipped, and seekg rewinds before reading.
    if (!in || in.tellg() < 0 || in.tellg() > kMaxGlobsBytes) continue;
    in.seekg(0);
    anyLoaded = true;
    std::map<std::string, Entry> fromThisFile;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line.front() == '#') continue;
      // weight:type:glob[:flags[:...]]
      std::vector<std::string> fields;
      std::stringstream pieces(line);
      // "50:image/png:*.png:cs" splits into four fields, with the flags in the fourth.
      for (std::string field; std::getline(pieces, field, ':');) fields.push_back(field);
      if (fields.size() < 3 || !ValidMimeType(fields[1])) continue;
      bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
      std::string extension = ExtensionOfGlob(fields[2]);
      // A case-sensitive glob with capitals ("*.C") names another type than its lower-case twin.
      if (extension.empty() || (caseSensitive && HasUpper(extension))) continue;
      // A non-numeric weight reads as 0.
      int weight = std::atoi(fields[0].c_str());
      auto [it, inserted] = fromThisFile.try_emplace(Lower(extension), Entry{fields[1], weight});
      // The higher weight replaces the entry; on a tie, the entry seen first stays. For example,
      // "*.jpg" at 50 and then at 80 keeps the type of the 80 line.
      if (!inserted && weight > it->second.weight) it->second = Entry{fields[1], weight};
    }
    // Earlier files take priority: only extensions they did not know come from this one.
    for (auto& [extension, entry] : fromThisFile) table.byExtension_.try_emplace(extension, entry);
  }
  if (loaded != nullptr) *loaded = anyLoaded;
  return table;
}

PXBMimeTypes PXBMimeTypes::BuiltIn() {
  static constexpr std::pair<const char*, const char*> kTypes[] = {
      {"bmp", "image/bmp"},
      {"gif", "image/gif"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"jpe", "image/jpeg"},
      {"png", "image/png"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"webp", "image/webp"},
      {"heic", "image/heif"},
      {"heif", "image/heif"},
      {"avif", "image/avif"},
      {"dng", "image/x-adobe-dng"},
      {"cr2", "image/x-canon-cr2"},
      {"cr3", "image/x-canon-cr3"},
      {"crw", "image/x-canon-crw"},
      {"nef", "image/x-nikon-nef"},
      {"nrw", "image/x-nikon-nrw"},
      {"arw", "image/x-sony-arw"},
      {"sr2", "image/x-sony-sr2"},
      {"srf", "image/x-sony-srf"},
      {"orf", "image/x-olympus-orf"},
      {"raf", "image/x-fuji-raf"},
      {"pef", "image/x-pentax-pef"},
      {"rw2", "image/x-panasonic-rw2"},
      {"raw", "image/x-panasonic-rw"},
      {"mrw", "image/x-minolta-mrw"},
      {"dcr", "image/x-kodak-dcr"},
      {"kdc", "image/x-kodak-kdc"},
      {"k25", "image/x-kodak-k25"},
      {"srw", "image/x-samsung-srw"},
      {"erf", "image/x-epson-erf"},
      {"3fr", "image/x-hasselblad-3fr"},
      {"iiq", "image/x-phaseone-iiq"},
  };
  PXBMimeTypes table;
  for (const auto& [extension, type] : kTypes)
    table.byExtension_.emplace(extension, Entry{type, 50});
  return table;
}

std::string PXBMimeTypes::ForExtension(std::string_view extension) const {
  // At most one leading '*' and then one '.' are removed: "*.JPG" becomes "JPG", which is looked
  // up as "jpg".
  if (extension.substr(0, 1) == "*") extension.remove_prefix(1);
  if (extension.substr(0, 1) == ".") extension.remove_prefix(1);
  auto it = byExtension_.find(Lower(extension));
  return it == byExtension_.end() ? std::string() : it->second.mimeType;
}
