// The functions of the PNG plugin, each in a file of its own; pngfx.cpp lists
// them after the Info function all codec libraries share.
#pragma once

#include "plugins/common/plugin_function.h"

namespace pngfx {

PXB_PLUGIN_FUNCTION(Fnc_LoadPng);
PXB_PLUGIN_FUNCTION(Fnc_SavePng);

}  // namespace pngfx
