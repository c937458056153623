// The command line of pixbrook-batch: the main program's "files=", "formats=" and "options="
// arguments, plain files and folders, and a few options of its own.
#pragma once

#include <string>
#include <vector>

struct BatchCommandLine {
  std::string listFile;                  // files=
  std::string formatList;                // formats=
  std::string optionsFile;               // options=
  std::vector<std::string> sources;      // plain file and folder arguments, in order
  std::vector<std::string> formatFiles;  // --format
  bool singleProcessor = false;
  bool quiet = false;
  bool help = false;
  int language = -1;  // -1: the language of the settings file
  std::string error;  // set when the arguments cannot be used

  static BatchCommandLine Parse(const std::vector<std::string>& arguments);
  static const char* Usage();
};
