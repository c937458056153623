// Declares a function of a plugin library that is defined in a file of its own: the declaration
// its self-description answers come from, and its entry. The library's function table (one per
// library, beside the exports) lists both, in the order the host enumerates them.
#pragma once

#include "pluginhost/plugininterface.h"

#define PXB_PLUGIN_FUNCTION(name)                                    \
  extern const ::pxb::plugin::FunctionDeclaration name##Declaration; \
  int32_t PXB_STDCALL name(void** values, const int32_t* types, int32_t count)
