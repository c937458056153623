// The camera raw plugin library: its function table and the three exports.
#include "plugins/codecs/rawfx/rawfx_functions.h"

namespace {

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    {&rawfx::Fnc_GetInformationDeclaration, &rawfx::Fnc_GetInformation},
    {&rawfx::Fnc_LoadRawDeclaration, &rawfx::Fnc_LoadRaw},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
