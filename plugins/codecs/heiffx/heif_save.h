// The save call both libheif savers make: options of their section, then the encoding program,
// then the temporary-name-then-rename file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/inifile.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/heiffx/heif_child.h"
#include "plugins/options/heif_save_options.h"

namespace heiffx {

template <class Section>
int32_t SaveHeif(void** values, HeifCodec codec, const char* extension, const char* mimeType) {
  pxb::codecs::SaveCall call = pxb::codecs::SaveArguments(values);
  Section section;
  // A refused chroma or bit depth fails before any file is touched.
  std::string refused = section.Read(pxb::IniFile(call.optionsFile).Snapshot());
  if (!refused.empty() && call.image != nullptr && call.path[0] != '\0') {
    return pxb::plugin::Fail(call.image, pxb::options::kResultBadOption, refused.c_str());
  }
  pxb::plugin::ReplacingFile file;
  int32_t result = pxb::codecs::BeginSave(call, extension, mimeType, &file);
  if (result != pxb::codecs::kOk) return result;
  HeifEncodeOptions options;
  options.codec = codec;
  options.quality = section.quality;
  options.lossless = section.lossless;
  options.speed = section.speed;
  options.fullChroma = section.chroma == 444;
  options.bitDepth = section.bitDepth;
  std::vector<uint8_t> bytes;
  std::string reason;
  result = EncodeHeifInChild(*call.image, options, &bytes, &reason);
  if (result != pxb::codecs::kOk) return pxb::codecs::FailSave(call.image, result, reason);
  if (!pxb::codecs::WriteBytes(file.Stream(), bytes, &reason)) {
    return pxb::codecs::FailSave(call.image, pxb::codecs::kCannotWrite, reason);
  }
  return pxb::codecs::CommitSave(&file, call.image);
}

}  // namespace heiffx
