/*
 * Makes the TIFF saver available as a plugin function. Run unpacks the save call and lets
 * BeginSave prepare a replacing file. It then encodes the image into that file's stream, using
 * options read from the call's options file. Finally it either reports the encoder's failure with
 * its reason or commits the file.
 */
#include <string>

#include "platform/inifile.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/tifffx/tiff_codec.h"
#include "plugins/codecs/tifffx/tifffx_functions.h"
#include "plugins/options/tiff_save_options.h"

namespace tifffx {
namespace {

// Reads the TIFF save section from a snapshot of the options file. A compression word that the
// section does not know becomes LZW through ParseTiffCompression.
TiffEncodeOptions ReadOptions(const char* optionsFile) {
  pxb::options::TiffSaveOptions section;
  section.Read(pxb::IniFile(optionsFile).Snapshot());
  TiffEncodeOptions options;
  options.compression = ParseTiffCompression(section.compression);
  options.sixteenBit = section.sixteenBit;
  return options;
}

int32_t Run(void** values, const int32_t*, int32_t) {
  pxb::codecs::SaveCall call = pxb::codecs::SaveArguments(values);
  pxb::plugin::ReplacingFile file;
  int32_t result = pxb::codecs::BeginSave(call, ".tif", "image/tiff", &file);
  // A failure in BeginSave is returned unchanged, before any encoding starts.
  if (result != pxb::codecs::kOk) return result;
  std::string reason;
  result = EncodeTiff(*call.image, ReadOptions(call.optionsFile), file.Stream(), &reason);
  // On failure the file is not committed, and FailSave gets EncodeTiff's code together with its
  // reason text.
  if (result != pxb::codecs::kOk) return pxb::codecs::FailSave(call.image, result, reason);
  return pxb::codecs::CommitSave(&file, call.image);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_SaveTiffDeclaration = pxb::codecs::SaverDeclaration(
    "Save - Save TIFF", "Save TIFF", "Saves an image and its frames as a TIFF file", "*.tif;");

int32_t PXB_STDCALL Fnc_SaveTiff(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_SaveTiffDeclaration, &Run, values, types, count);
}

}  // namespace tifffx
