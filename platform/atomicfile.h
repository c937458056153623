#ifndef PXB_PLATFORM_ATOMICFILE_H_
#define PXB_PLATFORM_ATOMICFILE_H_

#include <string>
#include <string_view>

namespace pxb {

// Replaces the file at `path` with `bytes` so that any reader opening the path sees either the
// complete old contents or the complete new contents, and a crash never leaves a truncated file.
//
// The bytes go to a new temporary file in the same directory (".<name>.XXXXXX"), which is flushed
// to disk and renamed over the target. An existing target keeps its permission bits (and, where
// allowed, its owner); a new file gets mode 0644. When `path` is a symbolic link, the file it
// points to is replaced and the link stays.
//
// On failure the target is left untouched, the temporary file is removed, false is returned and
// `*error` (when given) receives a readable message naming the path and the cause.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

}  // namespace pxb

#endif  // PXB_PLATFORM_ATOMICFILE_H_
