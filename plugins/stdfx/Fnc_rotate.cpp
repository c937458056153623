#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

constexpr pxb::plugin::ParameterDeclaration kParameters[] = STDFX_PROCESS_PARAMETERS("Option file for the rotate operation");

// Placeholder until the algorithm arrives: never reports success without doing the work.
int32_t Run(void** /*values*/, const int32_t* /*types*/, int32_t /*count*/) { return -1; }

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_RotateDeclaration = {
    "Process - Rotate", "Rotate", "Rotates an image", pxb::plugin::kProcessCall, 4, false, kParameters, 4, nullptr};

int32_t PXB_STDCALL Fnc_Rotate(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_RotateDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
