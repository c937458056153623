// Runs one processing step through the plugin function registry, as the previews do.
#pragma once

#include <cstdint>
#include <string>

#include "core/qor_image.h"
#include "processing/steps.h"

class PXBPluginRegistry;

namespace pxb::processing {

// The plugin function's Return Value (0 success), -1 when the registry has no such function or
// its options could not be handed over. The options go through a temporary file of the run's
// own, so two editors never read each other's, and it is gone afterwards.
int32_t RunStep(const PXBPluginRegistry& registry, const ProcessingSteps& steps, int step,
                ns_qorlib::qor_Image* destination, const ns_qorlib::qor_Image& source,
                Limits limits);

// A file of its own in the temporary folder ($TMPDIR, else /tmp) holding `text`, removed when the
// object goes. Path() is "" when it could not be made.
class TemporaryOptionFile {
 public:
  TemporaryOptionFile(const char* prefix, const std::string& text, const char* suffix = "");
  TemporaryOptionFile(const TemporaryOptionFile&) = delete;
  TemporaryOptionFile& operator=(const TemporaryOptionFile&) = delete;
  ~TemporaryOptionFile();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace pxb::processing
