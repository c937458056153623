// The functions of the TIFF plugin, each in a file of its own; tifffx.cpp lists them.
#pragma once

#include "pluginhost/plugininterface.h"

namespace tifffx {

#define TIFFFX_FUNCTION(name)                                      \
  extern const pxb::plugin::FunctionDeclaration name##Declaration; \
  int32_t PXB_STDCALL name(void** values, const int32_t* types, int32_t count)

TIFFFX_FUNCTION(Fnc_GetInformation);
TIFFFX_FUNCTION(Fnc_LoadTiff);
TIFFFX_FUNCTION(Fnc_SaveTiff);

#undef TIFFFX_FUNCTION

}  // namespace tifffx
