// File types are MIME types on Linux: the file-type hooks of the file-manager extension hang below
// HKCR\<MIME type> in the machine store. This table maps file-name extensions to MIME types with
// the shared-mime-info database, and with a small table of our own where that is not installed.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

class PXBMimeTypes {
 public:
  // The "mime/globs2" files of $XDG_DATA_HOME (default ~/.local/share) and of $XDG_DATA_DIRS
  // (default /usr/local/share:/usr/share), the user's first; the built-in table when none of
  // them can be read.
  static PXBMimeTypes FromSystem();
  // The files in priority order: an extension takes its type from the first file that knows it,
  // and within a file from its heaviest glob. Files that cannot be read are skipped; `*loaded`
  // (when given) tells whether any could be read.
  static PXBMimeTypes FromGlobsFiles(const std::vector<std::string>& paths, bool* loaded = nullptr);
  // The picture types Pixbrook's loaders read.
  static PXBMimeTypes BuiltIn();

  // "image/jpeg" for "jpg", ".JPG" or "*.jpg"; "" when the extension has no known type.
  std::string ForExtension(std::string_view extension) const;

 private:
  struct Entry {
    std::string mimeType;
    int weight = 0;
  };
  std::map<std::string, Entry> byExtension_;  // lower-case extension without the point
};
