// The exported entry point of libpxbheifdecode.so; everything else in the module stays hidden.
#include <type_traits>

#include "plugins/codecs/heiffx/heif_codec.h"
#include "plugins/codecs/heiffx/heif_decoder_entry.h"

extern "C" __attribute__((visibility("default"))) int32_t pxb_heif_decode_v1(
    const uint8_t* data, size_t size, ns_qorlib::qor_Image* image) {
  return heiffx::DecodeHeif(data, size, image);
}

static_assert(std::is_same_v<decltype(&pxb_heif_decode_v1), heiffx::HeifDecodeEntry>,
              "the entry point must keep the signature the plugin looks it up with");
