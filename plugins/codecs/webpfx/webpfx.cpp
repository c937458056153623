// The WebP plugin library: its function table and the three exports.
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/webpfx/webpfx_functions.h"

namespace {

constexpr char kDescription[] = "WebP Support Plugin";
using Information =
    pxb::codecs::InformationFunction<pxb::codecs::PackedVersion(1, 0, 0, 0), kDescription>;

const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    Information::kTableEntry,
    {&webpfx::Fnc_LoadWebpDeclaration, &webpfx::Fnc_LoadWebp},
    {&webpfx::Fnc_SaveWebpDeclaration, &webpfx::Fnc_SaveWebp},
};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
