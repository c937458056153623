// The functions of the PNG plugin, each in a file of its own; pngfx.cpp lists them.
#pragma once

#include "pluginhost/plugininterface.h"

namespace pngfx {

#define PNGFX_FUNCTION(name)                                       \
  extern const pxb::plugin::FunctionDeclaration name##Declaration; \
  int32_t PXB_STDCALL name(void** values, const int32_t* types, int32_t count)

PNGFX_FUNCTION(Fnc_GetInformation);
PNGFX_FUNCTION(Fnc_LoadPng);
PNGFX_FUNCTION(Fnc_SavePng);

#undef PNGFX_FUNCTION

}  // namespace pngfx
