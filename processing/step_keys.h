// Keys the processing editor keeps in a step's option section for itself: the plugin functions
// never read them, so they are declared here beside the editor rather than with the functions.
#pragma once

#include "plugins/options/option_keys.h"

namespace pxb::processing {

// Whether the step runs; a format loses the operation of a step that is not enabled.
inline constexpr options::BoolKey kEnabled = {"Enabled", false};
// Whether the watermark keeps to the area of the settings dialog.
inline constexpr options::BoolKey kRestrictToArea = {"Restrict To Area", false};

}  // namespace pxb::processing
