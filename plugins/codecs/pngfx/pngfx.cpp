// The PNG plugin library: its function table and the three exports.
#include "plugins/codecs/pngfx/pngfx_functions.h"

namespace {

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    {&pngfx::Fnc_GetInformationDeclaration, &pngfx::Fnc_GetInformation},
    {&pngfx::Fnc_LoadPngDeclaration, &pngfx::Fnc_LoadPng},
    {&pngfx::Fnc_SavePngDeclaration, &pngfx::Fnc_SavePng},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
