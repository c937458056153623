/*
 * Registers the HEIF loader: Fnc_LoadHeif hands its declaration and Run to Dispatch, Run passes
 * the parsed arguments and Decode to the shared LoadFile, and Decode forwards the file's bytes and
 * the target image to DecodeHeifThroughModule.
 */
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/heiffx/heif_decoder_loader.h"
#include "plugins/codecs/heiffx/heiffx_functions.h"

namespace heiffx {
namespace {

// The context pointer is unused; Run passes nullptr.
int32_t Decode(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image, void*) {
  return DecodeHeifThroughModule(data, size, image);
}

int32_t Run(void** values, const int32_t* types, int32_t count) {
  return pxb::codecs::LoadFile(pxb::codecs::LoadArguments(values, types, count), &Decode, nullptr);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_LoadHeifDeclaration = pxb::codecs::LoaderDeclaration(
    "Load - Load HEIF", "Load HEIF", "Loads a HEIF, HEIC or AVIF image",
    "*.heic;*.heif;*.hif;*.avif;");

int32_t PXB_STDCALL Fnc_LoadHeif(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_LoadHeifDeclaration, &Run, values, types, count);
}

}  // namespace heiffx
