/*
 * Saves an image as JPEG. Run copies the JPEG save section into encoder options and refuses a bad
 * key before BeginSave opens the replacing file. EncodeJpeg then writes into that file's stream,
 * and CommitSave finishes it. An encoder failure goes through FailSave with the encoder's reason.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/inifile.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/jpeg_codec.h"
#include "plugins/codecs/jpegfx/jpegfx_functions.h"
#include "plugins/options/jpeg_save_options.h"

namespace jpegfx {
namespace {

using pxb::codecs::JpegEncodeOptions;

// The reason when a key is refused, else "".
std::string ReadOptions(const char* optionsFile, JpegEncodeOptions* options) {
  pxb::options::JpegSaveOptions section;
  // Every value is copied into options even when a key is refused; the caller decides what the
  // reason means.
  std::string refused = section.Read(pxb::IniFile(optionsFile).Snapshot());
  options->quality = section.quality;
  options->grayscale = section.grayscale;
  options->optimized = section.optimized;
  options->progressive = section.progressive;
  options->dct = pxb::codecs::ParseDctMethod(section.dct);
  // libjpeg takes at most 65535 rows between restart markers.
  options->restartRows = std::min(section.restartRows, 65535);
  options->smoothFactor = section.smoothFactor;
  options->memoryMegabytes = section.memory;
  return refused;
}

int32_t Run(void** values, const int32_t*, int32_t) {
  pxb::codecs::SaveCall call = pxb::codecs::SaveArguments(values);
  pxb::plugin::ReplacingFile file;
  JpegEncodeOptions options;
  std::string refused = ReadOptions(call.optionsFile, &options);
  // A refused key fails the call only when there is an image and a non-empty path; otherwise the
  // save goes on to BeginSave.
  if (!refused.empty() && call.image != nullptr && call.path[0] != '\0') {
    return pxb::plugin::Fail(call.image, pxb::options::kResultBadOption, refused.c_str());
  }
  int32_t result = pxb::codecs::BeginSave(call, ".jpg", "image/jpeg", &file);
  // A result from BeginSave that is not kOk is returned as it stands, without FailSave.
  if (result != pxb::codecs::kOk) return result;
  std::string reason;
  result = pxb::codecs::EncodeJpeg(*call.image, options, file.Stream(), &reason);
  if (result != pxb::codecs::kOk) return pxb::codecs::FailSave(call.image, result, reason);
  // Only a successful encode reaches the commit.
  return pxb::codecs::CommitSave(&file, call.image);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_SaveJpegDeclaration = pxb::codecs::SaverDeclaration(
    "Save - Save JPEG", "Save JPEG", "Saves an image as a JPEG file", "*.jpg;");

int32_t PXB_STDCALL Fnc_SaveJpeg(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_SaveJpegDeclaration, &Run, values, types, count);
}

}  // namespace jpegfx
