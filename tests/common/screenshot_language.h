// The language the screenshot programs draw their windows in: PXB_SCREENSHOT_LANGUAGE holds its
// number (0 English, 1 Romanian, 2 German, 3 Arabic); English when it is not set.
#pragma once

#include <cstdlib>
#include <string>

#include "translation/qor_translator.h"

namespace pxbshot {

inline int ScreenshotLanguage() {
  const char* value = std::getenv("PXB_SCREENSHOT_LANGUAGE");
  const int language = value != nullptr ? std::atoi(value) : 0;
  return language >= 0 && language < ns_qorlib::qor_LanguageCount ? language : 0;
}

// Loads the language files of the application tree and selects the screenshot language.
inline void SelectScreenshotLanguage(ns_qorlib::qor_StringTranslator& translator,
                                     const std::string& appDirectory) {
  int results[ns_qorlib::qor_LanguageCount];
  ns_qorlib::LoadLanguageFiles(translator, appDirectory.c_str(), results);
  translator.Select(ScreenshotLanguage());
}

}  // namespace pxbshot
