// The parameters that "Load - Load Bitmap" and "Save - Save Bitmap" document and check.
#pragma once

#include "pluginhost/plugininterface.h"

namespace stdfx {

inline constexpr pxb::plugin::ParameterDeclaration kBitmapParameters[] = {
    pxb::plugin::kReturnValueParameter,
    {"Filename", "Filename including complete path", pxb::plugin::kTypeString, pxb::plugin::kInput},
    {"Image object", "Pointer to the image object", pxb::plugin::kTypeImage, pxb::plugin::kOutput},
    {"Option File", "Name of the configuration file (including path)", pxb::plugin::kTypeString,
     pxb::plugin::kInput}};

// Only result slot, file name and image are checked; a fourth entry (the option file) may be
// present or not and is never read.
inline constexpr int32_t kBitmapCall[] = {pxb::plugin::kTypeInteger, pxb::plugin::kTypeString,
                                          pxb::plugin::kTypeImage};

inline constexpr char kBitmapExtensions[] = "*.bmp;";

}  // namespace stdfx
