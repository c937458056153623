/*
 * Reads the six run options from a settings document, by section and key, each key with its own
 * default.
 */
#include "conversion/runoptions.h"

#include "platform/inifile.h"

void ReadRunOptions(const pxb::IniDocument& file, PXBRunOptions* options) {
  options->startImmediately = file.ReadBool("Generic", "Start Immediately", false);
  options->quitWhenReady = file.ReadBool("Options", "Quit When Ready", false);
  options->checkForUpdates = file.ReadBool("Options", "Check For Updates", true);
  options->turnOff = file.ReadBool("Generic", "Turn Off", false);
  options->hibernate = file.ReadBool("Generic", "Hibernate", false);
  options->showPredefinedFormats = file.ReadBool("Options", "Show Predefined Formats", true);
}

bool ReadRunOptions(const std::string& path, PXBRunOptions* options) {
  pxb::IniDocument file;
  // A file that fails to load returns false before options is touched.
  if (!file.Load(path)) return false;
  ReadRunOptions(file, options);
  return true;
}
