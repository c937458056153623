#include <iterator>
#include <new>

#include "plugins/giffx/gif_reader.h"
#include "plugins/giffx/giffx_functions.h"

namespace giffx {
namespace {

// The option file is accepted and not read: loading has no options.
int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  auto* image = static_cast<ns_qorlib::qor_Image*>(values[2]);
  // Caught here rather than by the dispatcher, so the failure still carries a reason.
  try {
    return ns_qorgif::ReadGifFile(static_cast<const char*>(values[1]), image);
  } catch (const std::bad_alloc&) {
    return pxb::plugin::Fail(image, pxb::plugin::kResultInternalError, "out of memory");
  } catch (...) {
    return pxb::plugin::Fail(image, pxb::plugin::kResultInternalError, "internal error");
  }
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_LoadGIFDeclaration = {
    .displayName = "Load - Load GIF",
    .shortName = "Load GIF",
    .description = "Loads a GIF image",
    .callTypes = pxb::plugin::kLoadCall,
    .callTypeCount = static_cast<int32_t>(std::size(pxb::plugin::kLoadCall)),
    .validateLeadingOnly = false,
    .parameters = kFileParameters,
    .parameterCount = static_cast<int32_t>(std::size(kFileParameters)),
    .extensions = kGifExtensions,
};

int32_t PXB_STDCALL Fnc_LoadGIF(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_LoadGIFDeclaration, &Run, values, types, count);
}

}  // namespace giffx
