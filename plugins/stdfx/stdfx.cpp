// The standard plugin library: its function table, in the order the host enumerates it, and the
// three exports built on it. The library keeps no state between calls.
#include "plugins/stdfx/stdfx_functions.h"

namespace {

using pxb::plugin::FunctionTableEntry;

const FunctionTableEntry kFunctionTable[] = {
    {&stdfx::Fnc_GetInformationDeclaration, &stdfx::Fnc_GetInformation},
    {&stdfx::Fnc_LoadBitmapDeclaration, &stdfx::Fnc_LoadBitmap},
    {&stdfx::Fnc_SaveBitmapDeclaration, &stdfx::Fnc_SaveBitmap},
    {&stdfx::Fnc_ResizeDeclaration, &stdfx::Fnc_Resize},
    {&stdfx::Fnc_RotateDeclaration, &stdfx::Fnc_Rotate},
    {&stdfx::Fnc_GrayscaleDeclaration, &stdfx::Fnc_Grayscale},
    {&stdfx::Fnc_BrightnessDeclaration, &stdfx::Fnc_Brightness},
    {&stdfx::Fnc_OverimposeDeclaration, &stdfx::Fnc_Overimpose},
    {&stdfx::Fnc_FrameDeclaration, &stdfx::Fnc_Frame},
    // Appended, so that the positions the other functions have always had stay theirs.
    {&stdfx::Fnc_CropDeclaration, &stdfx::Fnc_Crop},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
