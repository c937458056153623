// The file objects Nautilus hands to a menu provider, made by the tests: a small GObject that
// implements NautilusFileInfo for one local path and MIME type.
#pragma once

#include <nautilus-extension.h>

#include <string>

namespace pxb::contextmenutest {

// A new reference.
NautilusFileInfo* NewFakeFileInfo(const std::string& path, const std::string& mimeType);

}  // namespace pxb::contextmenutest
