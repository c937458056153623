// The functions of the JPEG plugin, each in a file of its own; jpegfx.cpp lists
// them after the Info function all codec libraries share.
#pragma once

#include "plugins/common/plugin_function.h"

namespace jpegfx {

PXB_PLUGIN_FUNCTION(Fnc_LoadJpeg);
PXB_PLUGIN_FUNCTION(Fnc_SaveJpeg);

}  // namespace jpegfx
