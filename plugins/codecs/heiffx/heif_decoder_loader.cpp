#include "plugins/codecs/heiffx/heif_decoder_loader.h"

#include <dlfcn.h>

#include <memory>
#include <string>

#include "pluginhost/plugininterface.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/heiffx/heif_decoder_entry.h"

namespace heiffx {
namespace {

struct ModuleCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

struct DecoderModule {
  ModuleHandle handle;
  HeifDecodeEntry decode = nullptr;
  std::string failure;  // why decode is null
};

// <directory of this library>/../libpxbheifdecode.so: plugins/ sits directly below the directory
// of the engine libraries in the build tree and in an installed copy alike.
std::string ModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  std::string self = info.dli_fname;
  size_t slash = self.rfind('/');
  std::string directory = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  return directory + "/../" + kHeifDecoderModule;
}

DecoderModule OpenModule() {
  DecoderModule module;
  const std::string path = ModulePath();
  if (path.empty()) {
    module.failure =
        "the HEIF decoder cannot be loaded: the location of the HEIF plugin is unknown";
    return module;
  }
  dlerror();
  // RTLD_NODELETE: the module stays mapped even after the handle is closed at exit, while a
  // picture may still be decoding and while the leak checker still reads its code addresses.
  module.handle.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!module.handle) {
    const char* error = dlerror();
    module.failure = "the HEIF decoder cannot be loaded: " + (error != nullptr ? error : path);
    return module;
  }
  dlerror();
  void* entry = dlsym(module.handle.get(), kHeifDecodeSymbol);
  if (entry == nullptr) {
    module.failure = "the HEIF decoder cannot be loaded: " + path + " lacks the entry point " +
                     kHeifDecodeSymbol;
    module.handle.reset();
    return module;
  }
  module.decode = reinterpret_cast<HeifDecodeEntry>(entry);
  return module;
}

// Opened once per process by whichever worker reads the first HEIF file; the others wait for it.
const DecoderModule& Module() {
  static const DecoderModule module = OpenModule();
  return module;
}

}  // namespace

int32_t DecodeHeifThroughModule(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image) {
  const DecoderModule& module = Module();
  if (module.decode == nullptr) {
    return pxb::plugin::Fail(image, pxb::codecs::kCannotDecode, module.failure.c_str());
  }
  return module.decode(data, size, image);
}

}  // namespace heiffx
