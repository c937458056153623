// The command line of pixbrook-batch: the main program's "files=", "formats=" and "options="
// arguments, plain files and folders, and the options of the tables in batchoption.h.
#pragma once

#include <string>
#include <vector>

#include "batch/batchscaleout.h"
#include "batch/inlinerecipe.h"

struct BatchCommandLine {
  std::string listFile;                  // files=
  std::string formatList;                // formats=
  std::string optionsFile;               // options=
  std::vector<std::string> sources;      // plain file and folder arguments, in order
  std::vector<std::string> formatFiles;  // --format
  bool singleProcessor = false;
  bool quiet = false;
  bool help = false;
  int language = -1;          // -1: the language of the settings file
  InlineRecipe inlineFormat;  // -o and the inline operations
  BatchScaleOut scaleOut;     // names, folders, existing files, shards, results file
  std::string error;          // set when the arguments cannot be used

  static BatchCommandLine Parse(const std::vector<std::string>& arguments);
  // --help: generated from the option tables, so no option goes undocumented.
  static std::string Usage();
};
