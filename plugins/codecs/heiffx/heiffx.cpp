// The HEIF plugin library: its function table and the three exports.
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/heiffx/heiffx_functions.h"

namespace {

// The same description string feeds the Information entry through its template argument, so the
// table and the plugin information show one text.
constexpr char kDescription[] = "HEIF and AVIF Support Plugin";
using Information =
    pxb::codecs::InformationFunction<pxb::codecs::PackedVersion(1, 0, 0, 0), kDescription>;

// The Information entry comes first, then one loader and two savers; each row pairs a function's
// declaration with its entry point.
const pxb::plugin::FunctionTableEntry kFunctionTable[] = {
    Information::kTableEntry,
    {&heiffx::Fnc_LoadHeifDeclaration, &heiffx::Fnc_LoadHeif},
    {&heiffx::Fnc_SaveAvifDeclaration, &heiffx::Fnc_SaveAvif},
    {&heiffx::Fnc_SaveHeicDeclaration, &heiffx::Fnc_SaveHeic},
};

}  // namespace

// The exports are built from this table.
PXB_DEFINE_PLUGIN_EXPORTS(kFunctionTable)
