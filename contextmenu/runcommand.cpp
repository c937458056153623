#include "contextmenu/runcommand.h"

#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/filesystem.h"
#include "platform/unique_fd.h"

namespace pxb::contextmenu {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Removes the list file unless released: every way out before the program starts cleans up.
class ListFile {
 public:
  ListFile() = default;
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;
  ~ListFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }

  // A new empty file "<folder>/pbfXXXXXX", open for writing; false when none can be made.
  bool Create(const std::string& folder) {
    std::string pattern = folder;
    if (pattern.back() != '/') pattern += '/';
    pattern += "pbfXXXXXX";
    // The file manager runs other threads that start programs too: no descriptor may leak.
    UniqueFd fd(mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid()) return false;
    fd_ = std::move(fd);
    path_ = pattern;
    return true;
  }

  // Every path a line with CR LF, the format of source list files; false on a write error.
  bool Write(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
      if (FitsListLine(path)) text += path + "\r\n";
    }
    bool written = WriteAll(fd_.get(), text);
    // close() can report a deferred write error of its own.
    return fd_.Close() == 0 && written;
  }

  const std::string& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  UniqueFd fd_;
  std::string path_;
};

// Starts argv[0] without waiting: GLib forks twice (no DO_NOT_REAP_CHILD), so the program is
// no child of the file manager and never lingers there as a zombie, and a program that cannot be
// executed is still reported here.
bool StartDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  return g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr,
                       nullptr, &error);
}

}  // namespace

std::string TemporaryFolder() {
  const char* tmpdir = getenv("TMPDIR");
  std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  return IsDirectory(folder) ? folder : std::string();
}

bool FitsListLine(const std::string& path) {
  if (path.find_first_of("\r\n") != std::string::npos) return false;
  return path.empty() || (path.back() != ' ' && path.back() != '\t' && path.back() != '\f');
}

std::vector<std::string> CommandArguments(const MenuEntry& entry, const std::string& listFile,
                                          const std::vector<std::string>& selection) {
  std::vector<std::string> arguments = LeadingArguments(entry);
  arguments.push_back("files=" + listFile);
  for (const std::string& path : selection) {
    if (!FitsListLine(path)) arguments.push_back(path);
  }
  return arguments;
}

std::string RunMenuCommand(const MenuEntry& entry, const std::vector<std::string>& selection,
                           const MachineStore& store) {
  const std::string folder = TemporaryFolder();
  if (folder.empty()) return kNoTemporaryFolder;
  ListFile list;
  if (!list.Create(folder)) return kNoTemporaryFolder;
  if (!list.Write(selection)) return kCannotWriteList;

  const MachineStoreDocument document = store.Snapshot();
  if (!ApplicationKeyExists(document)) return kNoApplicationKey;
  const std::string executable = ExecutablePath(document);
  if (!IsRegularFile(executable)) return kNoExecutable;

  std::vector<std::string> argv = {executable};
  for (std::string& argument : CommandArguments(entry, list.path(), selection)) {
    argv.push_back(std::move(argument));
  }
  if (!StartDetached(argv)) return kCannotLaunch;
  list.Release();
  return "";
}

}  // namespace pxb::contextmenu
