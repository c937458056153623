/*
 * Exposes bitmap loading as a plugin function: Fnc_LoadBitmap passes the host's arguments, this
 * declaration and Run to Dispatch, and Run returns ReadBitmapFile's code for the named file and
 * target image.
 */
#include "plugins/stdfx/bitmap_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  // Slot 0 is not read here; slot 1 is taken as the file name and slot 2 as the image to fill.
  return ReadBitmapFile(static_cast<const char*>(values[1]),
                        static_cast<ns_qorlib::qor_Image*>(values[2]));
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_LoadBitmapDeclaration = {
    "Load - Load Bitmap", "Load BMP", "Loads a bitmap image", kBitmapCall, 3, true,
    kBitmapParameters,    4,          kBitmapExtensions};

int32_t PXB_STDCALL Fnc_LoadBitmap(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_LoadBitmapDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
