// The functions of the standard plugin library. Each lives in a file of its own with its
// declaration (display name, self-description, call block); stdfx.cpp lists them in the table.
#pragma once

#include "core/qor_image.h"
#include "plugins/common/plugin_function.h"

namespace stdfx {

PXB_PLUGIN_FUNCTION(Fnc_GetInformation);
PXB_PLUGIN_FUNCTION(Fnc_LoadBitmap);
PXB_PLUGIN_FUNCTION(Fnc_SaveBitmap);
PXB_PLUGIN_FUNCTION(Fnc_Resize);
PXB_PLUGIN_FUNCTION(Fnc_Rotate);
PXB_PLUGIN_FUNCTION(Fnc_Grayscale);
PXB_PLUGIN_FUNCTION(Fnc_Brightness);
PXB_PLUGIN_FUNCTION(Fnc_Overimpose);
PXB_PLUGIN_FUNCTION(Fnc_Frame);
PXB_PLUGIN_FUNCTION(Fnc_Crop);

// The bitmap reader behind "Load - Load Bitmap", shared with the bitmap watermark of
// "Process - Overimpose". Returns the load result code (0 on success).
int32_t ReadBitmapFile(const char* path, ns_qorlib::qor_Image* image);

}  // namespace stdfx
