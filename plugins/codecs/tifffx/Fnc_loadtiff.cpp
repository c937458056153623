/*
 * Makes the TIFF loader available as a plugin function. Fnc_LoadTiff passes its declaration and
 * Run to Dispatch. Run hands the call's arguments to the shared LoadFile together with Decode,
 * which forwards the bytes to DecodeTiff.
 */
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/tifffx/tiff_codec.h"
#include "plugins/codecs/tifffx/tifffx_functions.h"

namespace tifffx {
namespace {

// The fourth parameter is ignored; Run gives nullptr as LoadFile's matching argument.
int32_t Decode(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image, void*) {
  return DecodeTiff(data, size, image);
}

int32_t Run(void** values, const int32_t* types, int32_t count) {
  return pxb::codecs::LoadFile(pxb::codecs::LoadArguments(values, types, count), &Decode, nullptr);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_LoadTiffDeclaration = pxb::codecs::LoaderDeclaration(
    "Load - Load TIFF", "Load TIFF", "Loads a TIFF image with all its pages", "*.tif;*.tiff;");

int32_t PXB_STDCALL Fnc_LoadTiff(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_LoadTiffDeclaration, &Run, values, types, count);
}

}  // namespace tifffx
