// The TIFF plugin library: its function table and the three exports.
#include "plugins/codecs/tifffx/tifffx_functions.h"

namespace {

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    {&tifffx::Fnc_GetInformationDeclaration, &tifffx::Fnc_GetInformation},
    {&tifffx::Fnc_LoadTiffDeclaration, &tifffx::Fnc_LoadTiff},
    {&tifffx::Fnc_SaveTiffDeclaration, &tifffx::Fnc_SaveTiff},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
