// The functions of the TIFF plugin, each in a file of its own; tifffx.cpp lists
// them after the Info function all codec libraries share.
#pragma once

#include "plugins/common/plugin_function.h"

namespace tifffx {

PXB_PLUGIN_FUNCTION(Fnc_LoadTiff);
PXB_PLUGIN_FUNCTION(Fnc_SaveTiff);

}  // namespace tifffx
