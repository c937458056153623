// The options that say what happens around a run: start at once, quit, power off or hibernate when
// it ends, and the window's own two. The settings file and an "options=" file carry them under the
// same keys; the window and pixbrook-batch both read them here.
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
