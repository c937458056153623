// Status texts of the batch converter in the chosen language.
#pragma once

#include <string>

#include "conversion/Conversionthread.h"

class BatchTexts {
 public:
  // Loads the language files beside the program and selects the language (English when that
  // language file is missing).
  BatchTexts(const std::string& programDirectory, int language);
  // Which language file was missing or unreadable, said once instead of status lines that
  // silently lose their words; "" when the chosen language loaded.
  const std::string& Problem() const { return problem_; }
  // Reads the translator only; safe from every worker thread.
  PXBTextLookup Lookup() const;

 private:
  std::string problem_;
};
