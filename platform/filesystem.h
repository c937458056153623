#ifndef PXB_PLATFORM_FILESYSTEM_H_
#define PXB_PLATFORM_FILESYSTEM_H_

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>

namespace pxb {

// What a path names, asked the same way everywhere. Symbolic links are followed unless a
// function says otherwise, and every failure (nothing there, a folder on the way that cannot be
// searched, a file where a folder should be, a link loop) answers "no".

// A regular file, or a symbolic link to one; no folder, FIFO or device.
bool IsRegularFile(const std::string& path);
// A folder, or a symbolic link to one.
bool IsDirectory(const std::string& path);
// Anything at all the path leads to, of whatever kind; a dangling symbolic link leads nowhere.
bool PathExists(const std::string& path);
// Whether the name is taken in its folder, even by a dangling symbolic link: a file created
// under that name would not be a new entry of its own.
bool NameTaken(const std::string& path);

// Which file a path leads to (following links): two paths with the same identity name one file,
// through links, hard links or bind mounts.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileIdentity&) const = default;
};
// Nothing when the path leads to nothing.
std::optional<FileIdentity> IdentityOf(const std::string& path);

}  // namespace pxb

#endif  // PXB_PLATFORM_FILESYSTEM_H_
