#include "contextmenu/servicemenu.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "contextmenu/menumodel.h"
#include "platform/atomicfile.h"

namespace pxb::contextmenu {
namespace {

// A desktop-file string value: backslash, newline, tab and CR escaped, a leading space as \s.
std::string EscapeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One Exec argument, always quoted: inside double quotes only ", `, $ and \ need a backslash,
// and a literal % is %%. Dolphin then splits the line into exactly these arguments and never
// hands it to a shell (it would for an unquoted shell character).
std::string QuoteArgument(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

// MimeType= is a ";" list; anything else than a plain type name could break the line.
bool ListableType(const std::string& type) {
  for (char c : type) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::strchr("!#$&^_.+-/", c) != nullptr;
    if (!allowed) return false;
  }
  return !type.empty();
}

}  // namespace

std::string ServiceMenuPath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (dataHome != nullptr && *dataHome == '/') {
    base = dataHome;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    return "";
  }
  return base + "/kio/servicemenus/pixbrook-convert.desktop";
}

std::string ServiceMenuText(const MachineStoreDocument& store) {
  std::string mimeTypes;
  for (const std::string& type : HookedTypes(store)) {
    if (ListableType(type)) mimeTypes += type + ";";
  }
  if (mimeTypes.empty()) return "";

  const std::string executable = QuoteArgument(ExecutablePath(store));
  const std::vector<MenuEntry> entries = MenuEntries(store);
  std::vector<std::string> actions;
  std::string sections;
  for (size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& entry = entries[i];
    actions.push_back(entry.opensOnly ? "open" : "format" + std::to_string(i));
    std::string exec = executable;
    for (const std::string& argument : LeadingArguments(entry))
      exec += " " + QuoteArgument(argument);
    exec += " %F";
    sections += "\n[Desktop Action " + actions.back() + "]\n";
    sections += "Name=" + EscapeValue(entry.text) + "\n";
    sections += "Exec=" + EscapeValue(exec) + "\n";
  }

  std::string text =
      "# Written by Pixbrook from its machine store (pixbrook /registerext, and at every exit);\n"
      "# pixbrook /clearext removes it.\n"
      "[Desktop Entry]\n"
      "Type=Service\n"
      "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n";
  text += "MimeType=" + mimeTypes + "\n";
  text += "X-KDE-Submenu=" + EscapeValue(kSubmenuText) + "\n";
  text += "Actions=";
  for (const std::string& action : actions) text += action + ";";
  text += "\n" + sections;
  return text;
}

bool UpdateServiceMenu(const MachineStoreDocument& store, const std::string& path,
                       std::string* error) {
  const std::string text = ServiceMenuText(store);
  if (text.empty()) return RemoveServiceMenu(path, error);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (!WriteFileAtomically(path, text, error)) return false;
  // Newer Dolphins skip a service menu of the user's that is not marked executable.
  if (chmod(path.c_str(), 0755) != 0) {
    if (error != nullptr) *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool RefreshServiceMenu(const MachineStoreDocument& store, const std::string& path,
                        std::string* error) {
  return HookedTypes(store).empty() || UpdateServiceMenu(store, path, error);
}

bool RemoveServiceMenu(const std::string& path, std::string* error) {
  if (path.empty() || unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  if (error != nullptr) *error = path + ": " + std::strerror(errno);
  return false;
}

}  // namespace pxb::contextmenu
