/*
 * Implements one registry entry holding a display name, an extension list and an entry pointer;
 * entries compare by name alone.
 */
#include "pluginhost/pluginfunction.h"

namespace ns_qorlib {

qor_PluginFunction::qor_PluginFunction(const qor_String& name, const qor_String& extensions,
                                       pxb::plugin::PluginFunction entry)
    : name_(name), extensions_(extensions), entry_(entry) {}

qor_PluginFunction::~qor_PluginFunction() = default;

const char* qor_PluginFunction::ClassName() const { return "qor_PluginFunction"; }

qor_PluginFunction* qor_PluginFunction::Clone() const { return new qor_PluginFunction(*this); }

int qor_PluginFunction::Compare(const qor_ComparableBase& other) const {
  // Unchecked cast: other must be a qor_PluginFunction. Extensions and entry are ignored.
  return name_.Compare(static_cast<const qor_PluginFunction&>(other).name_);
}

}  // namespace ns_qorlib
