// The keys of settings/pixbrook.ini that the main window reads at start and writes at exit, and
// the options keys that an options file may also carry.
#pragma once

#include <string>

namespace pxb {
class IniDocument;
}

// The six keys of the sections Generic and Options that "options=" files share with the settings.
struct PXBRunOptions {
  bool startImmediately = false;      // Generic "Start Immediately"
  bool quitWhenReady = false;         // Options "Quit When Ready"
  bool checkForUpdates = true;        // Options "Check For Updates"
  bool turnOff = false;               // Generic "Turn Off"
  bool hibernate = false;             // Generic "Hibernate"
  bool showPredefinedFormats = true;  // Options "Show Predefined Formats"
};

// Every key takes the file's value or, when absent there, its default (not the value held
// before). A missing file changes nothing and gives false.
bool ReadRunOptions(const std::string& path, PXBRunOptions* options);
void ReadRunOptions(const pxb::IniDocument& file, PXBRunOptions* options);

// The maker's pages behind the Help menu, as settings with our defaults (section "Web").
std::string ProductPageAddress(const pxb::IniDocument& settings);
std::string ProblemReportAddress(const pxb::IniDocument& settings);
