// The list files shared by the main window and the batch converter: source lists (.pbl, one
// path a line) and format lists (INI, one numbered section a format).
#pragma once

#include <string>
#include <vector>

struct PXBFormatListEntry {
  std::string name;
  std::string shortDescription;
  std::string outputPath;
  std::string definitionPath;  // the .pbf file
  bool active = false;
  bool uploadToPicasa = false;    // derived from the .pbf file when loading
  bool uploadToFacebook = false;
};

// The existing files named by the lines of a source list file, trailing blanks removed. A missing
// file gives an empty list; false tells that case apart from an empty file.
// Lines naming nothing readable go to `missing` when it is given (blank lines are no entries).
bool ReadSourceListFile(const std::string& path, std::vector<std::string>* files,
                        std::vector<std::string>* missing = nullptr);
// One full path a line, CR LF line ends, replacing the file as a whole.
bool WriteSourceListFile(const std::string& path, const std::vector<std::string>& files);

// The entries of a format list file whose .pbf exists; false when the file does not exist.
// Entries without a "PXB File" or whose file is missing are left out and, when `problems` is
// given, named there ("<list>, entry 2: no such format file <path>").
bool ReadFormatListFile(const std::string& path, std::vector<PXBFormatListEntry>* entries,
                        std::vector<std::string>* problems = nullptr);
bool WriteFormatListFile(const std::string& path, const std::vector<PXBFormatListEntry>& entries);

// Every file below folder (at any depth) that matches one of the patterns of extensionList
// ("*.bmp;*.gif;"), in walk order.
// Folders below it that could not be read go to `unreadable` when it is given, each with the
// system's reason ("<folder>: Permission denied").
std::vector<std::string> ScanFolder(const std::string& folder, const std::string& extensionList,
                                    std::vector<std::string>* unreadable = nullptr);
