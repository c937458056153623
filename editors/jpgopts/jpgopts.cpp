/*
 * Describes the jpgopts program as a function-local static EditorProgram built on first use. Its
 * function list names the load section and then the save section. Its factory compares the section
 * exactly against each and returns the matching window, or null for any other section, which
 * RunEditor turns into kNotSaved.
 */
#include "editors/jpgopts/jpgopts.h"

#include "editors/jpgopts/Load_options.h"
#include "editors/jpgopts/Save_options.h"
#include "plugins/options/jpeg_load_options.h"
#include "plugins/options/jpeg_save_options.h"

namespace jpgopts {

using pxb::options::JpegLoadOptions;
using pxb::options::JpegSaveOptions;

const pxb::editors::EditorProgram& Program() {
  static const pxb::editors::EditorProgram program{
      {JpegLoadOptions::kSection, JpegSaveOptions::kSection},
      [](const QString& section, const QString& iniFile) -> pxb::editors::OptionEditorWindow* {
        if (section == QLatin1String(JpegLoadOptions::kSection)) {
          return new TfrmLoadOptions(section, iniFile);
        }
        if (section == QLatin1String(JpegSaveOptions::kSection)) {
          return new TfrmSaveOptions(section, iniFile);
        }
        return nullptr;
      }};
  return program;
}

}  // namespace jpgopts
