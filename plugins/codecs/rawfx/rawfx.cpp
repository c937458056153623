// The camera raw plugin library: its function table and the three exports.
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/rawfx/rawfx_functions.h"

namespace {

constexpr char kDescription[] = "Camera Raw Support Plugin";
using Information =
    pxb::codecs::InformationFunction<pxb::codecs::PackedVersion(1, 0, 0, 0), kDescription>;

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    Information::kTableEntry,
    {&rawfx::Fnc_LoadRawDeclaration, &rawfx::Fnc_LoadRaw},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
