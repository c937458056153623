// The functions of the HEIF plugin, each in a file of its own; heiffx.cpp lists them.
#pragma once

#include "pluginhost/plugininterface.h"

namespace heiffx {

#define HEIFFX_FUNCTION(name)                                      \
  extern const pxb::plugin::FunctionDeclaration name##Declaration; \
  int32_t PXB_STDCALL name(void** values, const int32_t* types, int32_t count)

HEIFFX_FUNCTION(Fnc_GetInformation);
HEIFFX_FUNCTION(Fnc_LoadHeif);

#undef HEIFFX_FUNCTION

}  // namespace heiffx
