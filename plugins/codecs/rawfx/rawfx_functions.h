// The functions of the camera raw plugin, each in a file of its own; rawfx.cpp lists them.
#pragma once

#include "pluginhost/plugininterface.h"

namespace rawfx {

#define RAWFX_FUNCTION(name)                                       \
  extern const pxb::plugin::FunctionDeclaration name##Declaration; \
  int32_t PXB_STDCALL name(void** values, const int32_t* types, int32_t count)

RAWFX_FUNCTION(Fnc_GetInformation);
RAWFX_FUNCTION(Fnc_LoadRaw);

#undef RAWFX_FUNCTION

}  // namespace rawfx
