#include "pluginhost/debuglog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pxb::plugin {

namespace {

// Looked up on every call: only skipped libraries and functions get here, never a hot path.
bool DebugEnabled() {
  const char* value = std::getenv("PIXBROOK_DEBUG");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

void DebugLog(const char* format, ...) {
  if (!DebugEnabled()) return;
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "pixbrook: %s\n", line);
}

}  // namespace pxb::plugin
