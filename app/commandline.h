// The main program's command line: list files to load, an options file and the maintenance runs.
#pragma once

#include <string>
#include <vector>

struct PXBCommandLine {
  std::string filesList;            // "files=": source list loaded after the formats
  std::string formatsList;          // "formats=": format list loaded instead of "Last Formats.pbl"
  std::string optionsFile;          // "options=": options keys read after the lists
  bool registerExtensions = false;  // "/registerext"
  bool clearExtensions = false;     // "/clearext"
  bool forgetSettings = false;      // "/forgetsettings": nothing is saved at exit
  // Other arguments, in order: pictures and folders handed over by the desktop (as if dropped).
  std::vector<std::string> paths;

  // Each argument on its own, in order; prefixes and switches match without regard to ASCII
  // case, a later argument of a kind replaces an earlier one; anything else is a path.
  static PXBCommandLine Parse(const std::vector<std::string>& arguments);

  bool Maintenance() const { return registerExtensions || clearExtensions; }
};
