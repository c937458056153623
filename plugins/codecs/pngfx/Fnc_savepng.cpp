/*
 * Saves an image as PNG. BeginSave opens the replacing file, EncodePng writes into its stream with
 * options read from the PNG save section, and CommitSave finishes it. No bad-option check comes
 * before the save, because ReadOptions discards the section's reason.
 */
#include <string>

#include "platform/inifile.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/pngfx/png_codec.h"
#include "plugins/codecs/pngfx/pngfx_functions.h"
#include "plugins/options/png_save_options.h"

namespace pngfx {
namespace {

// No key is refused: a compression level past either end is clamped to it.
PngEncodeOptions ReadOptions(const char* optionsFile) {
  pxb::options::PngSaveOptions section;
  section.Read(pxb::IniFile(optionsFile).Snapshot());
  PngEncodeOptions options;
  // A level outside 0..9 passes through here unchanged; WritePng clamps it, so 12 becomes 9 and -1
  // becomes 0.
  options.compressionLevel = section.compressionLevel;
  options.sixteenBit = section.sixteenBit;
  options.interlaced = section.interlaced;
  return options;
}

int32_t Run(void** values, const int32_t*, int32_t) {
  pxb::codecs::SaveCall call = pxb::codecs::SaveArguments(values);
  pxb::plugin::ReplacingFile file;
  // The options are read only after BeginSave succeeds, inside the EncodePng call.
  int32_t result = pxb::codecs::BeginSave(call, ".png", "image/png", &file);
  if (result != pxb::codecs::kOk) return result;
  std::string reason;
  result = EncodePng(*call.image, ReadOptions(call.optionsFile), file.Stream(), &reason);
  // The reason EncodePng reports, a system error text or libpng's message, goes to FailSave with
  // its result code.
  if (result != pxb::codecs::kOk) return pxb::codecs::FailSave(call.image, result, reason);
  return pxb::codecs::CommitSave(&file, call.image);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_SavePngDeclaration = pxb::codecs::SaverDeclaration(
    "Save - Save PNG", "Save PNG", "Saves an image as a PNG file", "*.png;");

int32_t PXB_STDCALL Fnc_SavePng(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_SavePngDeclaration, &Run, values, types, count);
}

}  // namespace pngfx
