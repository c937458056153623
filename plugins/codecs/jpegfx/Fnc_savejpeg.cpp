#include <string>

#include "platform/inifile.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/jpeg_codec.h"
#include "plugins/codecs/jpegfx/jpegfx_functions.h"

namespace jpegfx {
namespace {

using pxb::codecs::JpegEncodeOptions;

constexpr char kSection[] = "Save - JPEG";

JpegEncodeOptions ReadOptions(const char* optionsFile) {
  JpegEncodeOptions options;
  pxb::IniDocument file = pxb::IniFile(optionsFile).Snapshot();
  options.quality = file.ReadInteger(kSection, "Quality", 50);
  options.grayscale = file.ReadBool(kSection, "Grayscale", false);
  options.optimized = file.ReadBool(kSection, "Optimized", false);
  options.progressive = file.ReadBool(kSection, "Progressive", false);
  options.dct = pxb::codecs::ParseDctMethod(file.ReadString(kSection, "DCT", "int"));
  options.restartRows = file.ReadInteger(kSection, "Restart Rows", 0);
  options.smoothFactor = file.ReadInteger(kSection, "Smooth Factor", 0);
  options.memoryMegabytes = file.ReadInteger(kSection, "Memory", 0);
  return options;
}

int32_t Run(void** values, const int32_t*, int32_t) {
  pxb::codecs::SaveCall call = pxb::codecs::SaveArguments(values);
  pxb::plugin::ReplacingFile file;
  int32_t result = pxb::codecs::BeginSave(call, ".jpg", "image/jpeg", &file);
  if (result != pxb::codecs::kOk) return result;
  std::string reason;
  result =
      pxb::codecs::EncodeJpeg(*call.image, ReadOptions(call.optionsFile), file.Stream(), &reason);
  if (result != pxb::codecs::kOk) return pxb::codecs::FailSave(call.image, result, reason);
  return pxb::codecs::CommitSave(&file, call.image);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_SaveJpegDeclaration = pxb::codecs::SaverDeclaration(
    "Save - Save JPEG", "Save JPEG", "Saves an image as a JPEG file", "*.jpg;");

int32_t PXB_STDCALL Fnc_SaveJpeg(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_SaveJpegDeclaration, &Run, values, types, count);
}

}  // namespace jpegfx
