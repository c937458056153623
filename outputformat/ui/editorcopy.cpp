/*
 * The edited options reach the caller only through `saved`, and only after the editor exits with
 * 0.
 */
#include "outputformat/ui/editorcopy.h"

#include <QFile>

#include "editors/launcher/editorlauncher.h"
#include "platform/process.h"
#include "translation/qor_translator.h"

namespace pxb::wizard {

int EditCopy(const QString& pluginDirectory, const char* program, const char* section,
             const std::string& optionFile, IniDocument* saved) {
  const std::string copy = optionFile + ".temporary";
  IniDocument options;
  options.Load(optionFile);
  // The editor shows itself in the language the program runs in.
  options.WriteInteger("GUI", "Language", ns_qorlib::Translator().CurrentNumber());
  // When the copy cannot be saved, the editor is not started and kStillActive is returned.
  if (!options.Save(copy)) return kStillActive;
  const QString copyPath = QString::fromStdString(copy);
  const int exitCode = editors::RunOptionEditor(pluginDirectory, QLatin1String(program),
                                                QLatin1String(section), copyPath);
  // Any nonzero exit leaves `saved` as it was; the copy is removed in both cases.
  if (exitCode == 0) saved->Load(copy);
  QFile::remove(copyPath);
  return exitCode;
}

}  // namespace pxb::wizard
