// webopts: the option editor of the WebP, AVIF and HEIC savers, one window per section.
#pragma once

#include "editors/common/editorwindow.h"

namespace webopts {
const pxb::editors::EditorProgram& Program();
}  // namespace webopts
