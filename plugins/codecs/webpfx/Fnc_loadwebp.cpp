#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/webpfx/webp_codec.h"
#include "plugins/codecs/webpfx/webpfx_functions.h"

namespace webpfx {
namespace {

int32_t Decode(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image, void*) {
  return DecodeWebp(data, size, image);
}

int32_t Run(void** values, const int32_t* types, int32_t count) {
  return pxb::codecs::LoadFile(pxb::codecs::LoadArguments(values, types, count), &Decode, nullptr);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_LoadWebpDeclaration = pxb::codecs::LoaderDeclaration(
    "Load - Load WebP", "Load WebP", "Loads a WebP image or animation", "*.webp;");

int32_t PXB_STDCALL Fnc_LoadWebp(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_LoadWebpDeclaration, &Run, values, types, count);
}

}  // namespace webpfx
