// Parameter documentation shared by the processing functions of the library.
#pragma once

#include "pluginhost/plugininterface.h"

namespace stdfx {

using pxb::plugin::kInput;
using pxb::plugin::kOutput;
using pxb::plugin::kTypeImage;
using pxb::plugin::kTypeString;

inline constexpr pxb::plugin::ParameterDeclaration kSourceImageParameter = {
    "Source Image", "Pointer to the source image object", kTypeImage, kInput};
inline constexpr pxb::plugin::ParameterDeclaration kDestinationImageParameter = {
    "Destination Image", "Pointer to the destination image object", kTypeImage, kOutput};

// Return value, source, destination and option file, as the processing functions document them.
#define STDFX_PROCESS_PARAMETERS(optionDescription)                                  \
  {                                                                                  \
    pxb::plugin::kReturnValueParameter, stdfx::kSourceImageParameter,                \
        stdfx::kDestinationImageParameter,                                           \
        pxb::plugin::ParameterDeclaration {                                          \
      "Options file", optionDescription, pxb::plugin::kTypeString, pxb::plugin::kInput \
    }                                                                                \
  }

// The images and option file of a validated processing call (destination first).
struct ProcessCall {
  ns_qorlib::qor_Image* destination;
  const ns_qorlib::qor_Image* source;
  const char* optionFile;
};

inline ProcessCall ProcessArguments(void** values) {
  return {static_cast<ns_qorlib::qor_Image*>(values[1]),
          static_cast<const ns_qorlib::qor_Image*>(values[2]), static_cast<const char*>(values[3])};
}

}  // namespace stdfx
