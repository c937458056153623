// Helpers shared by the savers of the plugin libraries in this repository: the name a saver
// writes, and an output file that replaces its target only once it is complete.
#pragma once

#include <cstdio>
#include <string>

namespace pxb::plugin {

// The path a saver writes for the path the host asked for: the extension of the file name is
// replaced by `extension` (".bmp"), or `extension` is appended when the file name has none or
// starts with its only ".". Only the last path component is looked at, so a "." in a directory
// name never cuts the path short.
std::string OutputFileName(const char* requested, const char* extension);

// Temporary files are named ".pxbtmp-<pid>-XXXXXX" in the target's folder: short, so that they
// fit wherever the final name fits, and in a pattern nothing but Pixbrook writes.
inline constexpr char kTemporaryPrefix[] = ".pxbtmp-";
// True for a name of that pattern (no folder part).
bool IsTemporaryName(const std::string& name);
// Removes the temporaries in `directory` whose writing process no longer exists (left by a
// SIGKILL or a power loss); never touches anything else. Returns how many went.
int RemoveStaleTemporaries(const std::string& directory);

// A file written under a temporary name in the target's directory and renamed over the target by
// Commit, so a failed or partial save never replaces an existing file. Without Commit the
// temporary file is removed. The first Open in a folder clears that folder's stale temporaries.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  // Creates the temporary file; false when the directory cannot take it (see Error).
  bool Open(const std::string& target);
  FILE* Stream() const { return stream_; }
  // Flushes, syncs, closes and renames onto the target; false (target untouched) on any error.
  bool Commit();
  // Removes the temporary file without touching the target.
  void Discard();
  // Why the last Open or Commit failed, in the system's words ("No space left on device").
  const std::string& Error() const { return error_; }

 private:
  void SetError(const char* step, int error);

  std::string target_;
  std::string temporary_;
  std::string error_;
  FILE* stream_ = nullptr;
};

}  // namespace pxb::plugin
