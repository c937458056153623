// Where the application keeps its files. Everything lives below the program's directory (a
// portable install) unless that directory is read-only (a system install): then the writable
// folders move to $XDG_DATA_HOME/pixbrook, and the plugins stay beside the program.
// PIXBROOK_HOME names the writable root explicitly.
#pragma once

#include <string>

namespace pxb {

class AppDirectories {
 public:
  // Resolves the folders for a program living in programDirectory.
  static AppDirectories Resolve(const std::string& programDirectory);
  // The directory of the running executable, with a trailing "/".
  static std::string ExecutableDirectory();

  // Each with a trailing "/".
  const std::string& Program() const { return program_; }
  std::string Plugins() const { return program_ + "plugins/"; }
  const std::string& WritableRoot() const { return writable_; }
  std::string Formats() const { return writable_ + "formats/"; }
  std::string Settings() const { return writable_ + "settings/"; }
  std::string Updates() const { return writable_ + "updates/"; }

  std::string SettingsFile() const { return Settings() + "pixbrook.ini"; }
  std::string LoadOptionsFile() const { return Settings() + "loadoptions.ini"; }

  // Creates formats/, settings/ and updates/ where missing; false when one cannot be made.
  bool CreateWritableFolders() const;

 private:
  std::string program_;
  std::string writable_;
};

}  // namespace pxb
