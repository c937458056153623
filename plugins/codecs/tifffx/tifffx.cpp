// The TIFF plugin library: its function table and the three exports.
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/tifffx/tifffx_functions.h"

namespace {

constexpr char kDescription[] = "TIFF Support Plugin";
using Information =
    pxb::codecs::InformationFunction<pxb::codecs::PackedVersion(1, 0, 0, 0), kDescription>;

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    Information::kTableEntry,
    {&tifffx::Fnc_LoadTiffDeclaration, &tifffx::Fnc_LoadTiff},
    {&tifffx::Fnc_SaveTiffDeclaration, &tifffx::Fnc_SaveTiff},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
