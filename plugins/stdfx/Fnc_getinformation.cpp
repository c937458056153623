/*
 * Reports the library's version number, the file patterns it handles and their format names
 * through the host's output slots. Run fills slots 1 to 3, skipping any slot the host left null,
 * and points the two string outputs at constant text that lasts as long as the library.
 * Fnc_GetInformation hands the call and Run to Dispatch with the declaration.
 */
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

using pxb::plugin::kOutput;
using pxb::plugin::kTypeInteger;
using pxb::plugin::kTypeStringOut;

// 4.2.0.0, one byte per part, the first part in the most significant byte.
constexpr int32_t kLibraryVersion = 0x04020000;
constexpr char kSupportedExtensions[] = "*.bmp";
constexpr char kSupportedFormats[] = "Bitmap";

// The types of the four slots in the order of kParameters: return value, version, extensions,
// formats.
constexpr int32_t kCall[] = {kTypeInteger, kTypeInteger, kTypeStringOut, kTypeStringOut};

constexpr pxb::plugin::ParameterDeclaration kParameters[] = {
    pxb::plugin::kReturnValueParameter,
    {"Version", "Coded version number of the plugin", kTypeInteger, kOutput},
    {"Supported Extensions", "Supported extensions separated by \";\"", kTypeStringOut, kOutput},
    {"Supported Formats", "Human readable description of the supported extensions", kTypeStringOut,
     kOutput}};

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  // Slot 0, the return value, is not written here; Run's 0 is its result.
  if (auto* version = static_cast<int32_t*>(values[1])) *version = kLibraryVersion;
  if (auto* extensions = static_cast<const char**>(values[2])) *extensions = kSupportedExtensions;
  if (auto* formats = static_cast<const char**>(values[3])) *formats = kSupportedFormats;
  return 0;
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_GetInformationDeclaration = {
    "Info - GetInformation",
    "Plugin Information",
    "Documents the library functionality. Returns the version of the library and the supported "
    "file formats",
    kCall,
    4,
    false,
    kParameters,
    4,
    nullptr};

int32_t PXB_STDCALL Fnc_GetInformation(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_GetInformationDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
