/*
 * Loads the language files into the shared translator for the batch converter and hands out a
 * lookup that turns text numbers into strings.
 */
#include "app/batch/batchtexts.h"

#include "translation/qor_translator.h"

BatchTexts::BatchTexts(const std::string& programDirectory, int language) {
  ns_qorlib::qor_StringTranslator& translator = ns_qorlib::Translator();
  int results[ns_qorlib::qor_LanguageCount];
  ns_qorlib::LoadLanguageFiles(translator, programDirectory.c_str(), results);
  translator.Select(language);
  // When the requested language cannot be selected, English is used.
  if (translator.Current() == nullptr) translator.Select(ns_qorlib::qor_LanguageEnglish);
}

PXBTextLookup BatchTexts::Lookup() const {
  return [](int number) { return std::string(ns_qorlib::Translator().Text(number).CStr()); };
}
