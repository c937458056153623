/*
 * Registers the AVIF saver: the exported function hands its declaration and Run to Dispatch, and
 * Run calls SaveHeif with AVIF options, the AV1 codec, the .avif extension and the image/avif
 * type.
 */
#include "plugins/codecs/heiffx/heif_save.h"
#include "plugins/codecs/heiffx/heiffx_functions.h"

namespace heiffx {
namespace {

int32_t Run(void** values, const int32_t*, int32_t) {
  return SaveHeif<pxb::options::AvifSaveOptions>(values, HeifCodec::kAv1, ".avif", "image/avif");
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_SaveAvifDeclaration = pxb::codecs::SaverDeclaration(
    "Save - Save AVIF", "Save AVIF", "Saves an image as an AVIF file (AV1 in HEIF)", "*.avif;");

int32_t PXB_STDCALL Fnc_SaveAvif(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_SaveAvifDeclaration, &Run, values, types, count);
}

}  // namespace heiffx
