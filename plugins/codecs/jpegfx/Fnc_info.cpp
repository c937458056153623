/*
 * Answers the JPEG plugin's information request: the exported function passes the call and its
 * declaration to Dispatch, which runs Run, and Run writes the packed version and description into
 * the values.
 */
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/jpegfx/jpegfx_functions.h"

namespace jpegfx {
namespace {

constexpr char kDescription[] = "JPEG Support Plugin";

// Types and count are not read here.
int32_t Run(void** values, const int32_t*, int32_t) {
  return pxb::codecs::AnswerInformation(values, pxb::codecs::PackedVersion(1, 0, 0, 0),
                                        kDescription);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_GetInformationDeclaration =
    pxb::codecs::InfoDeclaration(kDescription);

int32_t PXB_STDCALL Fnc_GetInformation(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_GetInformationDeclaration, &Run, values, types, count);
}

}  // namespace jpegfx
