#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/outputfile.h"
#include "plugins/stdfx/bitmap_declaration.h"
#include "plugins/stdfx/stdfx_functions.h"

namespace stdfx {
namespace {

using ns_qorlib::qor_Image;

enum SaveResult : int32_t {
  kSaved = 0,
  kCannotCreate = 1,  // the output file cannot be created
  kShortWrite = 2,    // a write failed; the target is left as it was
  kNotWritable = 3,   // no image, or one beyond what a bitmap file's 32-bit size field holds
  kEmptyName = 1024,
};

constexpr uint32_t kHeadersSize = 54;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// A 32-bit bottom-up bitmap: file header, 40-byte info header, then the rows from the last image
// row to the first, four bytes per pixel (blue, green, red, fourth channel), no padding needed.
// A failed write leaves the system's reason in *error.
int32_t WriteBitmap(FILE* out, const qor_Image& image, uint32_t fileSize, int* error) {
  uint8_t headers[kHeadersSize] = {'B', 'M'};
  Put32(headers + 2, fileSize);
  Put32(headers + 10, kHeadersSize);
  Put32(headers + 14, 40);
  Put32(headers + 18, image.Width());
  Put32(headers + 22, image.Height());
  Put16(headers + 26, 1);
  Put16(headers + 28, 32);
  errno = 0;
  if (std::fwrite(headers, 1, sizeof headers, out) != sizeof headers) {
    *error = errno != 0 ? errno : EIO;
    return kShortWrite;
  }

  std::vector<uint8_t> row(size_t{image.Width()} * 4);
  for (uint32_t r = image.Height(); r-- > 0;) {
    const uint64_t* pixels = image.Row(r);
    for (uint32_t x = 0; x < image.Width(); ++x) {
      uint8_t* p = row.data() + size_t{x} * 4;
      p[0] = static_cast<uint8_t>(ns_qorlib::qor_PixelBlue(pixels[x]) >> 8);
      p[1] = static_cast<uint8_t>(ns_qorlib::qor_PixelGreen(pixels[x]) >> 8);
      p[2] = static_cast<uint8_t>(ns_qorlib::qor_PixelRed(pixels[x]) >> 8);
      p[3] = static_cast<uint8_t>(ns_qorlib::qor_PixelFourth(pixels[x]) >> 8);
    }
    if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) {
      *error = errno != 0 ? errno : EIO;
      return kShortWrite;
    }
  }
  return kSaved;
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  using pxb::plugin::Fail;
  const char* requested = static_cast<const char*>(values[1]);
  auto* image = static_cast<qor_Image*>(values[2]);
  if (requested[0] == '\0') return Fail(image, kEmptyName, "no file name given");
  if (image == nullptr) return kNotWritable;  // nowhere to leave a reason

  // Both items are set before anything can fail, so the host can name the file in its log.
  std::string target = pxb::plugin::OutputFileName(requested, ".bmp");
  image->SetInfoText(ns_qorlib::qor_InfoWrittenPath, target.c_str());
  image->SetInfoText(ns_qorlib::qor_InfoMimeType, "image/bmp");

  if (image->BytesPerPixel() != sizeof(uint64_t)) {
    return Fail(image, kNotWritable, "the image does not hold 64-bit pixels");
  }
  constexpr const char* kTooLarge = "picture too large for a bitmap file";
  if (image->Width() > INT32_MAX || image->Height() > INT32_MAX) {
    return Fail(image, kNotWritable, kTooLarge);
  }
  // Sides below 2^31: four bytes a pixel stay below 2^64.
  uint64_t fileSize = uint64_t{image->Width()} * image->Height() * 4 + kHeadersSize;
  if (fileSize > UINT32_MAX) return Fail(image, kNotWritable, kTooLarge);
  pxb::plugin::ReplacingFile file;
  if (!file.Open(target)) return Fail(image, kCannotCreate, file.Error().c_str());
  int error = 0;
  int32_t result = WriteBitmap(file.Stream(), *image, static_cast<uint32_t>(fileSize), &error);
  if (result != kSaved) {  // the temporary file goes with `file`
    return Fail(image, result, (target + ": " + std::strerror(error)).c_str());
  }
  if (!file.Commit()) return Fail(image, kShortWrite, file.Error().c_str());
  return kSaved;
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_SaveBitmapDeclaration = {
    "Save - Save Bitmap", "Save BMP", "Saves a bitmap image", kBitmapCall, 3, true,
    kBitmapParameters,    4,          kBitmapExtensions};

int32_t PXB_STDCALL Fnc_SaveBitmap(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_SaveBitmapDeclaration, &Run, values, types, count);
}

}  // namespace stdfx
