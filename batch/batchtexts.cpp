#include "batch/batchtexts.h"

#include "translation/qor_translator.h"

// Loads the translated texts for the chosen language and falls back to English when no text set is
// selected for it, recording in problem_ what went wrong. Lookup returns a function that reads the
// global translator on each call, so the texts follow whichever language it has selected at that
// moment.
BatchTexts::BatchTexts(const std::string& programDirectory, int language) {
  ns_qorlib::qor_StringTranslator& translator = ns_qorlib::Translator();
  int results[ns_qorlib::qor_LanguageCount];
  ns_qorlib::LoadLanguageFiles(translator, programDirectory.c_str(), results);
  translator.Select(language);
  if (translator.Current() != nullptr) return;
  std::string directory = programDirectory;
  if (!directory.empty() && directory.back() != '/') directory += '/';
  const char* name = ns_qorlib::LanguageFileName(language);
  problem_ = "language file " + directory + (name != nullptr ? name : "?") + " cannot be read";
  translator.Select(ns_qorlib::qor_LanguageEnglish);
  if (translator.Current() != nullptr) {
    problem_ += "; English texts are used";
  } else {
    problem_ += ", nor the English one: status lines lack their texts";
  }
}

PXBTextLookup BatchTexts::Lookup() const {
  return [](int number) { return std::string(ns_qorlib::Translator().Text(number).CStr()); };
}
