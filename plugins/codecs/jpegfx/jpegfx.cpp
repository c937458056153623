// The JPEG plugin library: its function table and the three exports.
#include "plugins/codecs/jpegfx/jpegfx_functions.h"

namespace {

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    {&jpegfx::Fnc_GetInformationDeclaration, &jpegfx::Fnc_GetInformation},
    {&jpegfx::Fnc_LoadJpegDeclaration, &jpegfx::Fnc_LoadJpeg},
    {&jpegfx::Fnc_SaveJpegDeclaration, &jpegfx::Fnc_SaveJpeg},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
