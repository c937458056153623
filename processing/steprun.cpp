/*
 * Runs one step in three parts: its option section is written to a fresh temporary file, the
 * plugin function is called through GuardedCall with four arguments, and the file is removed when
 * the TemporaryOptionFile leaves scope. The path is handed to the plugin, so the file must outlive
 * the call, which it does as a local of RunStep. A -1 from RunStep means the host failed; any
 * other value is the plugin's own result.
 */
#include "processing/steprun.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "pluginhost/plugincall.h"
#include "pluginhost/pluginregistry.h"

namespace pxb::processing {

namespace {

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also keeps path.back() from reading an empty string.
  std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TemporaryOptionFile::TemporaryOptionFile(const char* prefix, const std::string& text,
                                         const char* suffix) {
  std::string pattern = TemporaryFolder() + prefix + "XXXXXX" + suffix;
  const int suffixLength = static_cast<int>(std::char_traits<char>::length(suffix));
  // mkstemps creates the file exclusively. It replaces the six X's that sit just before a suffix
  // of the given length, so two runs never share a file.
  const int fd = ::mkstemps(pattern.data(), suffixLength);
  if (fd < 0) return;
  const bool written = WriteAll(fd, text);
  const bool closed = ::close(fd) == 0;
  // A short write or a failed close removes the file and leaves path_ empty, which callers see as
  // "".
  if (written && closed) {
    path_ = pattern;
  } else {
    ::unlink(pattern.c_str());
  }
}

TemporaryOptionFile::~TemporaryOptionFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

int32_t RunStep(const PXBPluginRegistry& registry, const ProcessingSteps& steps, int step,
                ns_qorlib::qor_Image* destination, const ns_qorlib::qor_Image& source,
                Limits limits) {
  const ns_qorlib::qor_PluginFunction* function =
      registry.Get(registry.IndexOf(Info(step).function));
  if (function == nullptr) return -1;
  const TemporaryOptionFile options("pixbrookstep", SectionText(steps, step, limits), ".ini");
  if (options.Path().empty()) return -1;
  // The functions report success by clearing the Return Value, so it starts as a failure.
  int32_t result = 1;
  // The argument order is the Return Value, the destination, the source, then the option file
  // path. Because the array holds void*, the const source and path are cast.
  void* arguments[] = {&result, destination, const_cast<ns_qorlib::qor_Image*>(&source),
                       const_cast<char*>(options.Path().c_str())};
  // A call that GuardedCall reports as failed gives -1, whatever the plugin left in result.
  if (!pxb::plugin::GuardedCall(function->Entry(), arguments, pxb::plugin::kProcessCall, 4))
    return -1;
  return result;
}

}  // namespace pxb::processing
