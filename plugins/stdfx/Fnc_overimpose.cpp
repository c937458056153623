#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

// Documents an overlay entry that the ordinary call does not take: the overlay comes from the
// option file.
constexpr pxb::plugin::ParameterDeclaration kParameters[] = {
    pxb::plugin::kReturnValueParameter,
    kSourceImageParameter,
    kDestinationImageParameter,
    {"Overlay Image", "Pointer to the image to overlay", kTypeImage, kInput},
    {"Options file", "Configuration file", kTypeString, kInput}};

// Placeholder until the algorithm arrives: never reports success without doing the work.
int32_t Run(void** /*values*/, const int32_t* /*types*/, int32_t /*count*/) { return -1; }

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_OverimposeDeclaration = {
    "Process - Overimpose", "Overlay Image", "Overimposes an image onto another", pxb::plugin::kProcessCall, 4, false, kParameters, 5, nullptr};

int32_t PXB_STDCALL Fnc_Overimpose(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_OverimposeDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
