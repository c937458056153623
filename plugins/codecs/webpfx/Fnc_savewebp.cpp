/*
 * The host's Save WebP function. BeginSave opens a replacing file named with a .webp extension,
 * and the options file supplies quality, lossless and effort. EncodeWebp then builds the whole
 * file in memory, and the bytes are written and committed, with each failure reported through
 * FailSave with its reason.
 */
#include <string>
#include <vector>

#include "platform/inifile.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/webpfx/webp_encoder.h"
#include "plugins/codecs/webpfx/webpfx_functions.h"
#include "plugins/options/webp_save_options.h"

namespace webpfx {
namespace {

// No key is refused: a number past either end of its range is clamped to it.
WebpEncodeOptions ReadOptions(const char* optionsFile) {
  pxb::options::WebpSaveOptions section;
  section.Read(pxb::IniFile(optionsFile).Snapshot());
  WebpEncodeOptions options;
  options.quality = section.quality;
  options.lossless = section.lossless;
  options.effort = section.effort;
  return options;
}

int32_t Run(void** values, const int32_t*, int32_t) {
  pxb::codecs::SaveCall call = pxb::codecs::SaveArguments(values);
  pxb::plugin::ReplacingFile file;
  int32_t result = pxb::codecs::BeginSave(call, ".webp", "image/webp", &file);
  // BeginSave's own failure is returned as it stands, without FailSave.
  if (result != pxb::codecs::kOk) return result;
  // Encoded whole before the first byte is written: libwebpmux needs the finished bitstream.
  std::vector<uint8_t> bytes;
  std::string reason;
  // If encoding or writing fails, Commit is never reached: ReplacingFile's destructor then removes
  // the temporary, and an existing target keeps its old contents.
  result = EncodeWebp(*call.image, ReadOptions(call.optionsFile), &bytes, &reason);
  if (result != pxb::codecs::kOk) return pxb::codecs::FailSave(call.image, result, reason);
  if (!pxb::codecs::WriteBytes(file.Stream(), bytes, &reason)) {
    return pxb::codecs::FailSave(call.image, pxb::codecs::kCannotWrite, reason);
  }
  return pxb::codecs::CommitSave(&file, call.image);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_SaveWebpDeclaration = pxb::codecs::SaverDeclaration(
    "Save - Save WebP", "Save WebP", "Saves an image as a WebP file", "*.webp;");

int32_t PXB_STDCALL Fnc_SaveWebp(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_SaveWebpDeclaration, &Run, values, types, count);
}

}  // namespace webpfx
