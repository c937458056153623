/*
 * Turns a name template into output file names and checks every result, so each stays one plain
 * file name inside its folder. Walk splits a template into literal text and placeholders.
 * CheckNameTemplate and NameTemplateNeedsSize run before a plan is built. ExpandNameTemplate fills
 * every placeholder but {width} and {height}, and ExpandSizePlaceholders fills those two once the
 * saved size is known. CheckExpandedName judges each finished name, and RelativeFolder holds each
 * folder piece it keeps to the same rule.
 */
#include "conversion/outputname.h"

#include <sys/stat.h>

#include <array>
#include <ctime>
#include <string_view>

#include "conversion/exifdate.h"

namespace {

// These are the only placeholder names Walk accepts; {width} and {height} pass the check but are
// filled in later.
constexpr std::array<std::string_view, 6> kPlaceholders = {"name", "ext",  "width",
                                                           "height", "n", "date"};
// The longest name most Linux file systems take, in bytes.
constexpr size_t kMaxNameBytes = 255;

// The cast keeps bytes from 0x80 up, such as UTF-8 sequences, from counting as control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Calls onText for literal text and onField for each placeholder, in order; false (with why)
// on a brace that opens or closes nothing or a placeholder that is not known.
template <typename OnText, typename OnField>
bool Walk(const std::string& text, std::string* why, OnText onText, OnField onField) {
  size_t at = 0;
  while (at < text.size()) {
    // A "}" met before any "{" finds no close and fails, and "a{b{c}" reads "b{c" as a field and
    // fails as unknown. For example, "{name}-{n}.x" gives an empty text, field name, text "-",
    // field n, then text ".x".
    size_t open = text.find_first_of("{}", at);
    if (open == std::string::npos) {
      onText(std::string_view(text).substr(at));
      break;
    }
    onText(std::string_view(text).substr(at, open - at));
    size_t close = text[open] == '{' ? text.find('}', open) : std::string::npos;
    if (close == std::string::npos) {
      if (why != nullptr) {
        *why = std::string("the name template has a \"") + text[open] + "\" without its pair";
      }
      return false;
    }
    std::string_view field = std::string_view(text).substr(open + 1, close - open - 1);
    bool known = false;
    for (std::string_view placeholder : kPlaceholders) known = known || placeholder == field;
    if (!known) {
      if (why != nullptr) {
        *why = "the name template has an unknown placeholder {" + std::string(field) +
               "} (known: {name} {ext} {width} {height} {n} {date})";
      }
      return false;
    }
    onField(field);
    at = close + 1;
  }
  return true;
}

std::string DateOf(const std::string& path) {
  std::string exif = ExifDateTimeOriginal(path);
  // Characters 0–3, 5–6 and 8–9 are the year, month and day of the EXIF "YYYY:MM:DD hh:mm:ss"
  // form.
  if (!exif.empty()) return exif.substr(0, 4) + "-" + exif.substr(5, 2) + "-" + exif.substr(8, 2);
  struct stat st {};
  // A file that cannot be examined still gets a date, so the name still forms.
  if (stat(path.c_str(), &st) != 0) return "0000-00-00";
  std::tm local {};
  char text[16];
  if (localtime_r(&st.st_mtime, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d", &local) == 0) {
    return "0000-00-00";
  }
  return text;
}

}  // namespace

std::string CheckNameTemplate(const std::string& nameTemplate) {
  std::string why;
  std::string literal;
  // Only literal text is checked here; what the placeholders bring in is checked per file by
  // CheckExpandedName after expansion.
  if (!Walk(nameTemplate, &why, [&](std::string_view text) { literal += text; },
            [](std::string_view) {})) {
    return why;
  }
  for (char c : literal) {
    if (c == '/' || c == '\\') {
      return "the name template may not hold a folder separator (\"" + std::string(1, c) +
             "\"): output names stay in the output folder";
    }
    if (IsControl(c)) return "the name template holds a control character";
  }
  if (nameTemplate.empty()) return {};
  // A template of nothing but dots names the folder itself or the one above it.
  if (nameTemplate.find_first_not_of('.') == std::string::npos) {
    return "the name template \"" + nameTemplate + "\" names a folder, not a file";
  }
  return {};
}

bool NameTemplateNeedsSize(const std::string& nameTemplate) {
  bool needs = false;
  // Walk's result is ignored here; Build calls this only after CheckNameTemplate has accepted the
  // template.
  Walk(nameTemplate, nullptr, [](std::string_view) {},
       [&](std::string_view field) { needs = needs || field == "width" || field == "height"; });
  return needs;
}

std::string ExpandNameTemplate(const std::string& nameTemplate, const PXBNameFields& fields) {
  std::string out;
  Walk(nameTemplate, nullptr, [&](std::string_view text) { out += text; },
       [&](std::string_view field) {
         if (field == "name") {
           out += fields.name;
         } else if (field == "ext") {
           out += fields.ext;
         } else if (field == "n") {
           out += std::to_string(fields.number);
         } else if (field == "date") {
           out += fields.date;
         } else {
           // {width} and {height} are written back as they stand, so ExpandSizePlaceholders can
           // find them later. Field values are appended and never scanned again for braces.
           out += "{" + std::string(field) + "}";
         }
       });
  return out;
}

std::string ExpandSizePlaceholders(const std::string& path, uint32_t width, uint32_t height) {
  // Only the last path component is scanned, so a folder named "{width}" stays as it is. For
  // example, "out/a_{width}x{height}.jpg" with 640 and 480 gives "out/a_640x480.jpg".
  size_t slash = path.find_last_of('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string out = path.substr(0, start);
  for (size_t at = start; at < path.size();) {
    if (path.compare(at, 7, "{width}") == 0) {
      out += std::to_string(width);
      at += 7;
    } else if (path.compare(at, 8, "{height}") == 0) {
      out += std::to_string(height);
      at += 8;
    } else {
      out += path[at++];
    }
  }
  return out;
}

std::string CheckExpandedName(const std::string& name) {
  if (name.empty()) return "the name template gives an empty name";
  if (name == "." || name == "..") return "the name template gives \"" + name + "\", a folder";
  for (char c : name) {
    if (c == '/' || c == '\\') return "the name \"" + name + "\" holds a folder separator";
    if (IsControl(c)) return "the name \"" + name + "\" holds a control character";
  }
  if (name.size() > kMaxNameBytes) {
    return "the name \"" + name.substr(0, 40) + "...\" is longer than " +
           std::to_string(kMaxNameBytes) + " bytes";
  }
  return {};
}

PXBNameFields NameFieldsOf(const std::string& path, uint32_t number, bool wantDate) {
  PXBNameFields fields;
  size_t slash = path.find_last_of('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // rfind takes the last dot: "x.tar.gz" gives name "x.tar" and ext "gz", with the dot in neither.
  // "a/.bashrc" keeps ".bashrc" whole as its name.
  size_t dot = file.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string::npos || dot == 0) {
    fields.name = file;
  } else {
    fields.name = file.substr(0, dot);
    fields.ext = file.substr(dot + 1);
  }
  fields.number = number;
  // Without wantDate the date stays empty, and neither an EXIF read nor a stat happens.
  if (wantDate) fields.date = DateOf(path);
  return fields;
}

std::string RelativeFolder(const std::string& sourceDirectory, const std::string& scanRoot) {
  // A source directory equal to scanRoot is not longer than it, so it gives "". For example,
  // scanRoot "/in/" and "/in/2020/jan/" give "2020/jan/".
  if (scanRoot.empty() || sourceDirectory.size() <= scanRoot.size() ||
      sourceDirectory.compare(0, scanRoot.size(), scanRoot) != 0) {
    return {};
  }
  std::string relative = sourceDirectory.substr(scanRoot.size());
  // The trailing "/" lets every piece, the last one included, end at a slash in the loop below.
  if (relative.back() != '/') relative += '/';
  // Each piece must be a plain folder name, so the path cannot climb out of the output folder.
  size_t start = 0;
  while (start < relative.size()) {
    size_t slash = relative.find('/', start);
    std::string piece = relative.substr(start, slash - start);
    // Any unusable piece drops the whole relative folder, so the output lands directly in the
    // output folder. A scanRoot without a trailing "/" leaves an empty first piece and also gives
    // "".
    if (piece.empty() || piece == "." || piece == ".." || !CheckExpandedName(piece).empty()) {
      return {};
    }
    start = slash + 1;
  }
  return relative;
}
