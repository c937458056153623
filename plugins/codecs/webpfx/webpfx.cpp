// The WebP plugin library: its function table and the three exports.
#include "plugins/codecs/webpfx/webpfx_functions.h"

namespace {

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    {&webpfx::Fnc_GetInformationDeclaration, &webpfx::Fnc_GetInformation},
    {&webpfx::Fnc_LoadWebpDeclaration, &webpfx::Fnc_LoadWebp},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
