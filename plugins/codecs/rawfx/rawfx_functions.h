// The functions of the camera raw plugin, each in a file of its own; rawfx.cpp lists
// them after the Info function all codec libraries share.
#pragma once

#include "plugins/common/plugin_function.h"

namespace rawfx {

PXB_PLUGIN_FUNCTION(Fnc_LoadRaw);

}  // namespace rawfx
