// One entry of the program-wide registry of plugin functions.
#pragma once

#include "core/qor_comparable.h"
#include "core/qor_string.h"
#include "pluginhost/plugininterface.h"

namespace ns_qorlib {

// Ordered by display name (byte-wise, case-sensitive), so that all "Load - " functions come
// before all "Process - " functions and those before all "Save - " functions.
class qor_PluginFunction : public qor_ComparableBase {
 public:
  qor_PluginFunction() = default;
  qor_PluginFunction(const qor_String& name, const qor_String& extensions,
                     pxb::plugin::PluginFunction entry);
  qor_PluginFunction(const qor_PluginFunction&) = default;
  qor_PluginFunction& operator=(const qor_PluginFunction&) = default;
  ~qor_PluginFunction() override;

  const char* ClassName() const override;
  qor_PluginFunction* Clone() const override;
  int Compare(const qor_ComparableBase& other) const override;

  // "Process - Resize".
  const qor_String& Name() const { return name_; }
  // The extension list of the library's last "Load - " function ("*.bmp;"), the same for every
  // function of that library; empty when the library has no loader.
  const qor_String& Extensions() const { return extensions_; }
  pxb::plugin::PluginFunction Entry() const { return entry_; }

 private:
  qor_String name_;
  qor_String extensions_;
  pxb::plugin::PluginFunction entry_ = nullptr;
};

}  // namespace ns_qorlib
