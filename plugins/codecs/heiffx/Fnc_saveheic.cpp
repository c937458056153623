/*
 * Registers the HEIC saver: the exported function hands its declaration and Run to Dispatch, and
 * Run calls SaveHeif with HEIC options, the HEVC codec, the .heic extension and the image/heic
 * type.
 */
#include "plugins/codecs/heiffx/heif_save.h"
#include "plugins/codecs/heiffx/heiffx_functions.h"

namespace heiffx {
namespace {

int32_t Run(void** values, const int32_t*, int32_t) {
  return SaveHeif<pxb::options::HeicSaveOptions>(values, HeifCodec::kHevc, ".heic", "image/heic");
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_SaveHeicDeclaration = pxb::codecs::SaverDeclaration(
    "Save - Save HEIC", "Save HEIC", "Saves an image as a HEIC file (HEVC in HEIF)", "*.heic;");

int32_t PXB_STDCALL Fnc_SaveHeic(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_SaveHeicDeclaration, &Run, values, types, count);
}

}  // namespace heiffx
