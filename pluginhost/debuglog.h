// Developer diagnostics of the plugin host: what was skipped and why. Never shown to the user.
#pragma once

namespace pxb::plugin {

// printf-style line on stderr, written only when the environment variable PIXBROOK_DEBUG is set
// to something other than "" or "0".
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pxb::plugin
