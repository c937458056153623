#include "editors/jpgopts/jpgopts.h"

#include "editors/jpgopts/Load_options.h"
#include "editors/jpgopts/Save_options.h"

namespace jpgopts {

const pxb::editors::EditorProgram& Program() {
  static const pxb::editors::EditorProgram program{
      {"Load - JPEG", "Save - JPEG"},
      [](const QString& section, const QString& iniFile) -> pxb::editors::OptionEditorWindow* {
        if (section == QLatin1String("Load - JPEG")) return new TfrmLoadOptions(section, iniFile);
        if (section == QLatin1String("Save - JPEG")) return new TfrmSaveOptions(section, iniFile);
        return nullptr;
      }};
  return program;
}

}  // namespace jpgopts
