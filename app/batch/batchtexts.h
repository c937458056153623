// Status texts of the batch converter in the chosen language.
#pragma once

#include <string>

#include "conversion/Conversionthread.h"

class BatchTexts {
 public:
  // Loads the language files beside the program and selects the language (English when that
  // language file is missing).
  BatchTexts(const std::string& programDirectory, int language);
  // Reads the translator only; safe from every worker thread.
  PXBTextLookup Lookup() const;
};
