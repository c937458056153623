#include "plugins/stdfx/process_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

constexpr pxb::plugin::ParameterDeclaration kParameters[] = STDFX_PROCESS_PARAMETERS("Configuration file");

// Placeholder until the algorithm arrives: never reports success without doing the work.
int32_t Run(void** /*values*/, const int32_t* /*types*/, int32_t /*count*/) { return -1; }

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_GrayscaleDeclaration = {
    "Process - Grayscale", "Grayscale", "Converts an image to grayscale", pxb::plugin::kProcessCall, 4, false, kParameters, 4, nullptr};

int32_t PXB_STDCALL Fnc_Grayscale(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_GrayscaleDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
