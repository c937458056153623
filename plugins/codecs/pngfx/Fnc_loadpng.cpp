/*
 * Loads a PNG file. Run hands the parsed arguments to LoadFile with Decode as the decoder and no
 * options. Decode ignores its options pointer and calls DecodePng on the bytes.
 */
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/pngfx/png_codec.h"
#include "plugins/codecs/pngfx/pngfx_functions.h"

namespace pngfx {
namespace {

int32_t Decode(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image, void*) {
  return DecodePng(data, size, image);
}

int32_t Run(void** values, const int32_t* types, int32_t count) {
  return pxb::codecs::LoadFile(pxb::codecs::LoadArguments(values, types, count), &Decode, nullptr);
}

}  // namespace

// The pattern list names only the .png extension.
const pxb::plugin::FunctionDeclaration Fnc_LoadPngDeclaration =
    pxb::codecs::LoaderDeclaration("Load - Load PNG", "Load PNG", "Loads a PNG image", "*.png;");

int32_t PXB_STDCALL Fnc_LoadPng(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_LoadPngDeclaration, &Run, values, types, count);
}

}  // namespace pngfx
