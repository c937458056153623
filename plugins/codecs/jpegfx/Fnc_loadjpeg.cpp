/*
 * Loads a JPEG file: Run reads the DCT method from the options file when one is named, and the
 * load target from the image when one is given. It then hands the arguments to LoadFile with
 * Decode as the decoder. The options struct reaches Decode as an untyped pointer.
 */
#include <string>

#include "platform/inifile.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/jpeg_codec.h"
#include "plugins/codecs/jpegfx/jpegfx_functions.h"
#include "plugins/options/jpeg_load_options.h"

namespace jpegfx {
namespace {

using pxb::codecs::JpegDecodeOptions;

int32_t Decode(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image, void* options) {
  // Here options is the JpegDecodeOptions that Run hands to LoadFile.
  return pxb::codecs::DecodeJpeg(data, size, image, *static_cast<JpegDecodeOptions*>(options));
}

int32_t Run(void** values, const int32_t* types, int32_t count) {
  pxb::codecs::LoadCall call = pxb::codecs::LoadArguments(values, types, count);
  JpegDecodeOptions options;
  // Without an options file, the DCT method keeps its JpegDecodeOptions default.
  if (call.optionsFile != nullptr) {
    pxb::options::JpegLoadOptions section;
    section.Read(pxb::IniFile(call.optionsFile).Snapshot());
    options.dct = pxb::codecs::ParseDctMethod(section.dct);
  }
  // With no image, hasTarget keeps its default.
  if (call.image != nullptr)
    options.hasTarget = pxb::plugin::ReadLoadTarget(*call.image, &options.target);
  return pxb::codecs::LoadFile(call, &Decode, &options);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_LoadJpegDeclaration = pxb::codecs::LoaderDeclaration(
    "Load - Load JPEG", "Load JPEG", "Loads a JPEG image", "*.jpg;*.jpeg;*.jpe;*.jfif;");

int32_t PXB_STDCALL Fnc_LoadJpeg(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_LoadJpegDeclaration, &Run, values, types, count);
}

}  // namespace jpegfx
