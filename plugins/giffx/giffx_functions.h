// The functions of the GIF plugin library. Each lives in a file of its own with its declaration
// (display name, self-description, call block); giffx.cpp lists them in the table.
#pragma once

#include "pluginhost/plugininterface.h"

namespace giffx {

#define GIFFX_FUNCTION(name)                                       \
  extern const pxb::plugin::FunctionDeclaration name##Declaration; \
  int32_t PXB_STDCALL name(void** values, const int32_t* types, int32_t count)

GIFFX_FUNCTION(Fnc_GetInformation);
GIFFX_FUNCTION(Fnc_LoadGIF);
GIFFX_FUNCTION(Fnc_SaveGIF);

#undef GIFFX_FUNCTION

// The entries of the loader and the saver, documented alike.
inline constexpr pxb::plugin::ParameterDeclaration kFileParameters[] = {
    pxb::plugin::kReturnValueParameter,
    {"Filename", "Filename including complete path", pxb::plugin::kTypeString, pxb::plugin::kInput},
    {"Image object", "Pointer to the image object", pxb::plugin::kTypeImage, pxb::plugin::kOutput},
    {"Option File", "Name of the configuration file (including path)", pxb::plugin::kTypeString,
     pxb::plugin::kInput},
};

inline constexpr char kGifExtensions[] = "*.gif;";

}  // namespace giffx
