// The function table of the GIF plugin library; the index order is the library's own.
#include "plugins/giffx/giffx_functions.h"

namespace {

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    {&giffx::Fnc_GetInformationDeclaration, &giffx::Fnc_GetInformation},
    {&giffx::Fnc_LoadGIFDeclaration, &giffx::Fnc_LoadGIF},
    {&giffx::Fnc_SaveGIFDeclaration, &giffx::Fnc_SaveGIF},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
