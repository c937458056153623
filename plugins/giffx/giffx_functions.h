// The functions of the GIF plugin library. Each lives in a file of its own with its declaration
// (display name, self-description, call block); giffx.cpp lists them in the table.
#pragma once

#include "plugins/common/plugin_function.h"

namespace giffx {

PXB_PLUGIN_FUNCTION(Fnc_GetInformation);
PXB_PLUGIN_FUNCTION(Fnc_LoadGIF);
PXB_PLUGIN_FUNCTION(Fnc_SaveGIF);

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
