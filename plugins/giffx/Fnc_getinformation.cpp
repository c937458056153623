/*
 * Answers the host's information query for the GIF plugin library. Run writes the packed library
 * version and a description string into the caller's output slots. The exported entry passes the
 * call to Dispatch along with the declaration that lists its parameters and accepted call types.
 */
#include <iterator>

#include "plugins/giffx/giffx_functions.h"

namespace giffx {
namespace {

using pxb::plugin::kOutput;
using pxb::plugin::kTypeInteger;
using pxb::plugin::kTypeStringOut;

// Version 0.9.1.0, one byte per part, the first part in the most significant byte.
constexpr int32_t kLibraryVersion = (0 << 24) | (9 << 16) | (1 << 8) | 0;
// Checks the packing: 9 × 65536 + 1 × 256 = 590080.
static_assert(kLibraryVersion == 590080);

// One type per slot, in the same order as kParameters: return value, version, description.
constexpr int32_t kCallTypes[] = {kTypeInteger, kTypeInteger, kTypeStringOut};

constexpr pxb::plugin::ParameterDeclaration kParameters[] = {
    pxb::plugin::kReturnValueParameter,
    {"Version", "Coded version number of the plugin", kTypeInteger, kOutput},
    {"Supported Formats", "Human readable description of the plugin", kTypeStringOut, kOutput},
};

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  // A null slot is skipped, so a caller may ask for only one of the two outputs.
  if (auto* version = static_cast<int32_t*>(values[1])) *version = kLibraryVersion;
  if (auto* formats = static_cast<const char**>(values[2])) *formats = "GIF Support Plugin";
  return 0;
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_GetInformationDeclaration = {
    .displayName = "Info - GetInformation",
    .shortName = "Get Information",
    .description = "Documents the library functionality. Returns the version of the library.",
    .callTypes = kCallTypes,
    .callTypeCount = static_cast<int32_t>(std::size(kCallTypes)),
    .validateLeadingOnly = false,
    .parameters = kParameters,
    .parameterCount = static_cast<int32_t>(std::size(kParameters)),
    .extensions = nullptr,
};

int32_t PXB_STDCALL Fnc_GetInformation(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_GetInformationDeclaration, &Run, values, types, count);
}

}  // namespace giffx
