// AVIF and HEIC encoding in pxb-heifencode, a program beside the plugin: an encoder abort ends
// that program and fails the picture, never the converter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "plugins/codecs/heiffx/heif_encoder.h"

namespace heiffx {

// As EncodeHeif, run in the encoding program. A crash, silence or nonsense from it is kCannotWrite
// with a reason that says so.
int32_t EncodeHeifInChild(const ns_qorlib::qor_Image& image, const HeifEncodeOptions& options,
                          std::vector<uint8_t>* file, std::string* reason);

}  // namespace heiffx
