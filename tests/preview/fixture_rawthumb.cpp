// A stand-in for a camera raw loader, "Load - Raw" for "*.nef;": asked for the thumbnail only, it
// copies the source file (a JPEG in the tests) to the "JPEG Output" path and loads a 1 x 1
// picture; otherwise it "develops" a 3 x 2 picture. A file starting with "FAIL" cannot be read.
#include <fstream>
#include <iterator>
#include <string>

#include "platform/inifile.h"
#include "pluginhost/plugininterface.h"

namespace {

using namespace pxb::plugin;

constexpr ParameterDeclaration kParameters[] = {kReturnValueParameter};

bool FillImage(ns_qorlib::qor_Image* image, uint32_t rows, uint32_t columns) {
  if (!image->SetSize(rows, columns)) return false;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) image->SetPixel(r, c, ns_qorlib::qor_MakePixel8(9, 9, 9));
  }
  return true;
}

int32_t LoadRaw(void** values, const int32_t*, int32_t) {
  const char* source = static_cast<const char*>(values[1]);
  auto* image = static_cast<ns_qorlib::qor_Image*>(values[2]);
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || bytes.rfind("FAIL", 0) == 0) return 2;

  pxb::IniDocument options;
  options.Load(static_cast<const char*>(values[3]));
  const std::string output = options.ReadString("Load - Raw", "JPEG Output", "");
  if (!options.ReadBool("Load - Raw", "Only Thumbnail", false) || output.empty()) {
    return FillImage(image, 2, 3) ? 0 : 9;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.good()) return 3;
  return FillImage(image, 1, 1) ? 0 : 9;
}

const FunctionDeclaration kLoadRaw = {"Load - Raw", "Load Raw", "", kLoadCall, 4,
                                      false,        kParameters, 1, "*.nef;"};

int32_t Raw(void** v, const int32_t* t, int32_t n) { return Dispatch(kLoadRaw, &LoadRaw, v, t, n); }

const FunctionTableEntry kTable[] = {{&kLoadRaw, &Raw}};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kTable)
