// The functions of the WebP plugin, each in a file of its own; webpfx.cpp lists them.
#pragma once

#include "pluginhost/plugininterface.h"

namespace webpfx {

#define WEBPFX_FUNCTION(name)                                      \
  extern const pxb::plugin::FunctionDeclaration name##Declaration; \
  int32_t PXB_STDCALL name(void** values, const int32_t* types, int32_t count)

WEBPFX_FUNCTION(Fnc_GetInformation);
WEBPFX_FUNCTION(Fnc_LoadWebp);

#undef WEBPFX_FUNCTION

}  // namespace webpfx
