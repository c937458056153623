#include "app/batch/batchtexts.h"

BatchTexts::BatchTexts(const std::string& /*programDirectory*/, int /*language*/) {}

PXBTextLookup BatchTexts::Lookup() const {
  return [](int number) { return "[" + std::to_string(number) + "] "; };
}
