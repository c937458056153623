// The one routine through which the host calls a plugin function with an ordinary block: the
// conversion, the previews and the tests all build their blocks here.
#pragma once

#include <cstdint>

#include "core/qor_image.h"
#include "pluginhost/plugininterface.h"

namespace pxb::plugin {

struct CallOutcome {
  int32_t result = -1;  // the result slot after the call; -1 when there was no function to call
  bool threw = false;   // the function raised an exception: the call failed, whatever result says
  bool Succeeded() const { return !threw && result == 0; }
};

// Calls entry with a block inside an exception guard. False when entry is null or it threw.
bool GuardedCall(PluginFunction entry, void** values, const int32_t* types, int32_t count);

// Result slot preset to presetResult (0 for the conversion, 1 for LoadImageFile); the image is
// resized and filled by the loader.
CallOutcome CallLoad(PluginFunction entry, const char* path, ns_qorlib::qor_Image* image,
                     const char* loadOptionsPath, int32_t presetResult = 0);
// The destination comes before the read-only source.
CallOutcome CallProcess(PluginFunction entry, ns_qorlib::qor_Image* destination,
                        const ns_qorlib::qor_Image* source, const char* optionFile);
// path "" makes the closing call of a format that writes all images into one file.
CallOutcome CallSave(PluginFunction entry, const char* path, ns_qorlib::qor_Image* image,
                     const char* optionFile);
CallOutcome CallOther(PluginFunction entry, const char* optionFile);

}  // namespace pxb::plugin
