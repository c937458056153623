// The PNG plugin library: its function table and the three exports.
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/pngfx/pngfx_functions.h"

namespace {

constexpr char kDescription[] = "PNG Support Plugin";
using Information =
    pxb::codecs::InformationFunction<pxb::codecs::PackedVersion(1, 0, 0, 0), kDescription>;

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    Information::kTableEntry,
    {&pngfx::Fnc_LoadPngDeclaration, &pngfx::Fnc_LoadPng},
    {&pngfx::Fnc_SavePngDeclaration, &pngfx::Fnc_SavePng},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
