/*
 * Describes the webopts editor program: the three sections it serves, and a factory that opens the
 * WebP window for the WebP section and the shared libheif window for the AVIF and HEIC sections.
 */
#include "editors/webopts/webopts.h"

#include "editors/webopts/Heif_options.h"
#include "editors/webopts/Webp_options.h"
#include "plugins/options/heif_save_options.h"
#include "plugins/options/webp_save_options.h"

namespace webopts {

using pxb::options::AvifSaveOptions;
using pxb::options::HeicSaveOptions;
using pxb::options::WebpSaveOptions;

const pxb::editors::EditorProgram& Program() {
  // Built once, on the first call; the factory returns null for any other section name.
  static const pxb::editors::EditorProgram program{
      {WebpSaveOptions::kSection, AvifSaveOptions::kSection, HeicSaveOptions::kSection},
      [](const QString& section, const QString& iniFile) -> pxb::editors::OptionEditorWindow* {
        if (section == QLatin1String(WebpSaveOptions::kSection)) {
          return new TfrmWebpOptions(section, iniFile);
        }
        if (section == QLatin1String(AvifSaveOptions::kSection) ||
            section == QLatin1String(HeicSaveOptions::kSection)) {
          return new TfrmHeifOptions(section, iniFile);
        }
        return nullptr;
      }};
  return program;
}

}  // namespace webopts
