// The functions of the JPEG plugin, each in a file of its own; jpegfx.cpp lists them.
#pragma once

#include "pluginhost/plugininterface.h"

namespace jpegfx {

#define JPEGFX_FUNCTION(name)                                      \
  extern const pxb::plugin::FunctionDeclaration name##Declaration; \
  int32_t PXB_STDCALL name(void** values, const int32_t* types, int32_t count)

JPEGFX_FUNCTION(Fnc_GetInformation);
JPEGFX_FUNCTION(Fnc_LoadJpeg);
JPEGFX_FUNCTION(Fnc_SaveJpeg);

#undef JPEGFX_FUNCTION

}  // namespace jpegfx
