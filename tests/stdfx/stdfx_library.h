// The standard plugin as the host sees it: the built stdfx.so copied into a temporary plugins
// folder and scanned by the registry. Shared by every test of the library.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/qor_image.h"
#include "pluginhost/plugin_folder.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/pluginregistry.h"

namespace stdfx_test {

class StandardPlugin {
 public:
  static StandardPlugin& Get() {
    static StandardPlugin plugin;  // the library itself stays loaded to the end
    return plugin;
  }

  const PXBPluginRegistry& Registry() const { return registry_; }
  const StandardFunctionDLL::StdFuncDLL& Library() const { return *registry_.Library(0); }
  std::string LibraryPath() const { return path_; }

  // Entry point by display name; "Info - " functions are not in the registry, so they come
  // from the library itself.
  pxb::plugin::PluginFunction Function(const char* name) const {
    pxb::plugin::PluginFunction entry = Library().FindFunction(name);
    EXPECT_NE(entry, nullptr) << name;
    return entry;
  }

 private:
  StandardPlugin() {
    path_ = folder_.Add(pxb::testing::BuiltPlugin("stdfx.so"), "stdfx.so");
    folder_.Scan(registry_);
    if (registry_.LibraryCount() != 1) ADD_FAILURE() << "stdfx.so did not load from " << path_;
  }

  pxb::testing::PluginFolder folder_;
  PXBPluginRegistry registry_;
  std::string path_;
};

inline pxb::plugin::PluginFunction LoadBitmap() {
  return StandardPlugin::Get().Function("Load - Load Bitmap");
}
inline pxb::plugin::PluginFunction SaveBitmap() {
  return StandardPlugin::Get().Function("Save - Save Bitmap");
}

// Loads a file the way a conversion does: a 1 x 1 image and the load-options path.
inline int32_t LoadFile(const std::string& path, ns_qorlib::qor_Image& image) {
  pxb::plugin::CallOutcome outcome =
      pxb::plugin::CallLoad(LoadBitmap(), path.c_str(), &image, "/settings/loadoptions.ini");
  EXPECT_FALSE(outcome.threw);
  return outcome.result;
}

inline int32_t SaveFile(const std::string& path, ns_qorlib::qor_Image& image) {
  pxb::plugin::CallOutcome outcome =
      pxb::plugin::CallSave(SaveBitmap(), path.c_str(), &image, "/formats/x.pbfex");
  EXPECT_FALSE(outcome.threw);
  return outcome.result;
}

}  // namespace stdfx_test
