// The functions of the standard plugin library. Each lives in a file of its own with its
// declaration (display name, self-description, call block); stdfx.cpp lists them in the table.
#pragma once

#include "core/qor_image.h"
#include "pluginhost/plugininterface.h"

namespace stdfx {

#define STDFX_FUNCTION(name)                                            \
  extern const pxb::plugin::FunctionDeclaration name##Declaration;      \
  int32_t PXB_STDCALL name(void** values, const int32_t* types, int32_t count)

STDFX_FUNCTION(Fnc_GetInformation);
STDFX_FUNCTION(Fnc_LoadBitmap);
STDFX_FUNCTION(Fnc_SaveBitmap);
STDFX_FUNCTION(Fnc_Resize);
STDFX_FUNCTION(Fnc_Rotate);
STDFX_FUNCTION(Fnc_Grayscale);
STDFX_FUNCTION(Fnc_Brightness);
STDFX_FUNCTION(Fnc_Overimpose);
STDFX_FUNCTION(Fnc_Frame);

#undef STDFX_FUNCTION

// The bitmap reader behind "Load - Load Bitmap", shared with the bitmap watermark of
// "Process - Overimpose". Returns the load result code (0 on success).
int32_t ReadBitmapFile(const char* path, ns_qorlib::qor_Image* image);

}  // namespace stdfx
