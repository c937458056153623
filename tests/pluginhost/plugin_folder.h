// A throw-away application tree for plugin tests: <tmp>/plugins holds real copies of the plugin
// libraries under test, and the core libraries they need are linked in beside it, as installed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/qor_string.h"
#include "pluginhost/pluginregistry.h"

namespace pxb::testing {

// The application tree of the build (programs, core libraries, plugins/).
inline std::string BuiltAppDirectory() {
  const char* directory = std::getenv("PXB_APP_DIR");
  return directory != nullptr ? directory : "";
}

inline std::string BuiltPlugin(const std::string& name) {
  return BuiltAppDirectory() + "/plugins/" + name;
}

class PluginFolder {
 public:
  PluginFolder() {
    std::string pattern = ::testing::TempDir() + "pxb-plugins-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed for " << pattern;
      return;
    }
    root_ = name.data();
    namespace fs = std::filesystem;
    fs::create_directories(PluginDirectory());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(BuiltAppDirectory(), ec)) {
      if (entry.path().extension() == ".so") {
        fs::create_symlink(entry.path(), root_ + "/" + entry.path().filename().string());
      }
    }
  }
  PluginFolder(const PluginFolder&) = delete;
  PluginFolder& operator=(const PluginFolder&) = delete;
  ~PluginFolder() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }

  const std::string& Root() const { return root_; }
  std::string PluginDirectory() const { return root_ + "/plugins"; }

  // Copies a library (or any file) to plugins/<relativePath>; returns the copy's path.
  std::string Add(const std::string& source, const std::string& relativePath) {
    namespace fs = std::filesystem;
    fs::path target = fs::path(PluginDirectory()) / relativePath;
    fs::create_directories(target.parent_path());
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << "cannot copy " << source << ": " << ec.message();
    return target.string();
  }

  // Scans plugins/ into registry and returns the logo lines.
  std::vector<std::string> Scan(PXBPluginRegistry& registry, const char* suffix = " loaded") {
    std::vector<std::string> lines;
    registry.Scan(
        PluginDirectory().c_str(),
        [&](const ns_qorlib::qor_String& line) { lines.emplace_back(line.CStr()); }, suffix);
    return lines;
  }

 private:
  std::string root_;
};

}  // namespace pxb::testing
