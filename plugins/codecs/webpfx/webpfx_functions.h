// The functions of the WebP plugin, each in a file of its own; webpfx.cpp lists
// them after the Info function all codec libraries share.
#pragma once

#include "plugins/common/plugin_function.h"

namespace webpfx {

PXB_PLUGIN_FUNCTION(Fnc_LoadWebp);
PXB_PLUGIN_FUNCTION(Fnc_SaveWebp);

}  // namespace webpfx
