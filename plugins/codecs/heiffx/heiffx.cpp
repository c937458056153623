// The HEIF plugin library: its function table and the three exports.
#include "plugins/codecs/heiffx/heiffx_functions.h"

namespace {

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    {&heiffx::Fnc_GetInformationDeclaration, &heiffx::Fnc_GetInformation},
    {&heiffx::Fnc_LoadHeifDeclaration, &heiffx::Fnc_LoadHeif},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
