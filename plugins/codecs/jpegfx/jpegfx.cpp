// The JPEG plugin library: its function table and the three exports.
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/jpegfx/jpegfx_functions.h"

namespace {

constexpr char kDescription[] = "JPEG Support Plugin";
using Information =
    pxb::codecs::InformationFunction<pxb::codecs::PackedVersion(1, 0, 0, 0), kDescription>;

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    Information::kTableEntry,
    {&jpegfx::Fnc_LoadJpegDeclaration, &jpegfx::Fnc_LoadJpeg},
    {&jpegfx::Fnc_SaveJpegDeclaration, &jpegfx::Fnc_SaveJpeg},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
