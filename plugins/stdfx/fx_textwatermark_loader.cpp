// Loads the text renderer module at the first watermark text and hands the drawing to it.
#include <dlfcn.h>

#include <string>

#include "plugins/stdfx/fx_textwatermark.h"
#include "plugins/stdfx/fx_textwatermark_module.h"

namespace stdfx {
namespace {

class TextModule {
 public:
  // Loaded once per process, by whichever thread asks first.
  static const TextModule& Get() {
    static const TextModule module;
    return module;
  }

  DrawTextEntry entry() const { return entry_; }
  const std::string& problem() const { return problem_; }

 private:
  TextModule() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&RenderTextWatermark), &self) == 0 ||
        self.dli_fname == nullptr) {
      problem_ = "the text renderer cannot be found: the plugin's own folder is unknown";
      return;
    }
    std::string path = self.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + kTextModulePath;
    dlerror();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      problem_ = "the text renderer cannot be loaded: " +
                 std::string(why != nullptr ? why : path + ": cannot be loaded");
      return;
    }
    entry_ = reinterpret_cast<DrawTextEntry>(dlsym(module, kTextModuleEntry));
    if (entry_ == nullptr) {
      problem_ = "the text renderer " + path + " has no " + kTextModuleEntry;
      dlclose(module);
      return;
    }
    // Never closed, like the plugins: GLib keeps per-thread state and exit handlers that must
    // find their code in place until the process ends.
  }

  DrawTextEntry entry_ = nullptr;
  std::string problem_;
};

}  // namespace

int32_t RenderTextWatermark(const WatermarkFont& font, const std::string& text,
                            ns_qorlib::qor_Image& image, uint64_t* background,
                            std::string* problem) {
  const TextModule& module = TextModule::Get();
  if (module.entry() == nullptr) {
    *problem = module.problem();
    return kTextUnavailable;
  }
  return module.entry()(&font, &text, &image, background);
}

}  // namespace stdfx
