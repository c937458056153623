/*
 * The host's Load WebP function unpacks the call, reads any shrink-on-load target from the
 * destination image and clears old shrunk-from items. It then hands the file to the shared loader
 * with a decoder that passes the target, or null when there is none, to DecodeWebp.
 */
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/webpfx/webp_codec.h"
#include "plugins/codecs/webpfx/webpfx_functions.h"

namespace webpfx {
namespace {

int32_t Decode(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image, void* target) {
  return DecodeWebp(data, size, image, static_cast<const pxb::plugin::LoadTarget*>(target));
}

int32_t Run(void** values, const int32_t* types, int32_t count) {
  pxb::codecs::LoadCall call = pxb::codecs::LoadArguments(values, types, count);
  // Shrink on load, when the host asks for it.
  pxb::plugin::LoadTarget target;
  bool hasTarget = call.image != nullptr && pxb::plugin::ReadLoadTarget(*call.image, &target);
  if (call.image != nullptr) {
    // Every kInfoShrunkFrom item is removed, so any such item after loading comes only from this
    // decode. The loop stops if a removal fails, so an item that stays cannot make it spin.
    for (int32_t at = call.image->FindInfo(pxb::plugin::kInfoShrunkFrom); at >= 0;
         at = call.image->FindInfo(pxb::plugin::kInfoShrunkFrom)) {
      if (!call.image->RemoveInfo(at)) break;
    }
  }
  return pxb::codecs::LoadFile(call, &Decode, hasTarget ? &target : nullptr);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_LoadWebpDeclaration = pxb::codecs::LoaderDeclaration(
    "Load - Load WebP", "Load WebP", "Loads a WebP image or animation", "*.webp;");

int32_t PXB_STDCALL Fnc_LoadWebp(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_LoadWebpDeclaration, &Run, values, types, count);
}

}  // namespace webpfx
