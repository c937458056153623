/*
 * Sorts the main program's arguments into named values, switches and plain paths.
 */
#include "app/commandline.h"

#include <strings.h>

namespace {

// Case-insensitive prefix test. The length must be that of the literal (6 for "files="), and
// shorter text never matches.
bool StartsWithNoCase(const std::string& text, const char* prefix, size_t length) {
  return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

}  // namespace

PXBCommandLine PXBCommandLine::Parse(const std::vector<std::string>& arguments) {
  PXBCommandLine line;
  for (const std::string& argument : arguments) {
    if (StartsWithNoCase(argument, "files=", 6)) {
      line.filesList = argument.substr(6);
    } else if (StartsWithNoCase(argument, "formats=", 8)) {
      line.formatsList = argument.substr(8);
    } else if (StartsWithNoCase(argument, "options=", 8)) {
      line.optionsFile = argument.substr(8);
    } else if (strcasecmp(argument.c_str(), "/registerext") == 0) {
      line.registerExtensions = true;
    } else if (strcasecmp(argument.c_str(), "/forgetsettings") == 0) {
      line.forgetSettings = true;
    } else if (strcasecmp(argument.c_str(), "/clearext") == 0) {
      line.clearExtensions = true;
    } else if (!argument.empty()) {
      line.paths.push_back(argument);
    }
  }
  return line;
}
