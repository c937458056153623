// The jpgopts program: the JPEG reader's and writer's options.
#pragma once

#include "editors/common/editorwindow.h"

namespace jpgopts {

const pxb::editors::EditorProgram& Program();

}  // namespace jpgopts
