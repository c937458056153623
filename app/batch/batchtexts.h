// Status texts of the batch converter in the chosen language.
#pragma once

#include <string>

#include "conversion/Conversionthread.h"

class BatchTexts {
 public:
  BatchTexts(const std::string& programDirectory, int language);
  PXBTextLookup Lookup() const;
};
