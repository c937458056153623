// The functions of the HEIF plugin, each in a file of its own; heiffx.cpp lists
// them after the Info function all codec libraries share.
#pragma once

#include "plugins/common/plugin_function.h"

namespace heiffx {

PXB_PLUGIN_FUNCTION(Fnc_LoadHeif);
PXB_PLUGIN_FUNCTION(Fnc_SaveAvif);
PXB_PLUGIN_FUNCTION(Fnc_SaveHeic);

}  // namespace heiffx
