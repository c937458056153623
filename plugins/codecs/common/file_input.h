// Reading a source file into memory, so that every loader decodes from one memory entry that the
// file path and the fuzz targets share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pxb::codecs {

// Files above this size are refused before anything is read.
inline constexpr uint64_t kMaxSourceFileSize = uint64_t{2} << 30;

// kOk, kCannotOpen (missing, unreadable, not a regular file) or kTooLarge; the reason of a
// failure goes to `reason` when one is asked for.
int32_t ReadWholeFile(const char* path, std::vector<uint8_t>* bytes,
                      std::string* reason = nullptr);

}  // namespace pxb::codecs
