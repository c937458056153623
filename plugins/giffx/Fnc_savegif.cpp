#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/inifile.h"
#include "plugins/giffx/gif_saver.h"
#include "plugins/giffx/giffx_functions.h"

namespace giffx {
namespace {

using ns_qorgif::GIFSaver;
using ns_qorlib::qor_Image;

constexpr int32_t kOutputModeManyToOne = 1;

// The animations being collected in "Many to One" mode, one per operation option file: every
// save of a format, its closing call included, names that format's option file, so two formats
// collecting at the same time never mix their frames. The lock keeps the table and each saver
// whole when calls arrive from several threads; the order of frames is the caller's.
class PendingAnimations {
 public:
  int32_t Add(const std::string& optionFile, const char* fileName, qor_Image& image) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto pending = savers_.find(optionFile);
    if (pending == savers_.end()) {
      auto saver = std::make_unique<GIFSaver>();
      if (int32_t result = saver->Open(fileName, image); result != ns_qorgif::kSaveOk) {
        return result;
      }
      if (!saver->AppendFrame(image)) return ns_qorgif::kSaveNotWritten;
      savers_.emplace(optionFile, std::move(saver));
      return ns_qorgif::kSaveOk;
    }
    // A later frame is written with the first one's file and is not uploaded on its own.
    image.SetInfoText(ns_qorlib::qor_InfoWrittenPath, "");
    image.SetInfoText(ns_qorlib::qor_InfoMimeType, "image/none");
    return pending->second->AppendFrame(image) ? ns_qorgif::kSaveOk : ns_qorgif::kSaveNotWritten;
  }

  // Writes and forgets the animation of the option file; nothing pending is success.
  int32_t Close(const std::string& optionFile) {
    std::unique_ptr<GIFSaver> saver;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto pending = savers_.find(optionFile);
      if (pending == savers_.end()) return ns_qorgif::kSaveOk;
      saver = std::move(pending->second);
      savers_.erase(pending);
    }
    return saver->Write();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<GIFSaver>> savers_;
};

// Unloading the library with an animation pending drops it: its temporary file is removed.
PendingAnimations pendingAnimations;

int32_t SaveOneFile(const char* fileName, qor_Image& image) {
  GIFSaver saver;
  if (int32_t result = saver.Open(fileName, image); result != ns_qorgif::kSaveOk) return result;
  if (!saver.AppendFrame(image)) return ns_qorgif::kSaveNotWritten;
  return saver.Write();
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  const char* fileName = static_cast<const char*>(values[1]);
  auto* image = static_cast<qor_Image*>(values[2]);
  const std::string optionFile = static_cast<const char*>(values[3]);

  // An empty name is the closing call of an animation, whatever the mode says now; it never
  // becomes a file called ".gif".
  if (fileName[0] == '\0') return pendingAnimations.Close(optionFile);
  if (image == nullptr || !GIFSaver::CanSave(*image)) return ns_qorgif::kSaveNotWritten;

  int32_t outputMode = pxb::IniFile(optionFile).ReadInteger("Save - GIF", "OutputMode", 0);
  if (outputMode == kOutputModeManyToOne) {
    return pendingAnimations.Add(optionFile, fileName, *image);
  }
  return SaveOneFile(fileName, *image);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_SaveGIFDeclaration = {
    .displayName = "Save - Save GIF",
    .shortName = "Save GIF",
    .description = "Saves a GIF image",
    .callTypes = pxb::plugin::kSaveCall,
    .callTypeCount = static_cast<int32_t>(std::size(pxb::plugin::kSaveCall)),
    .validateLeadingOnly = false,
    .parameters = kFileParameters,
    .parameterCount = static_cast<int32_t>(std::size(kFileParameters)),
    .extensions = kGifExtensions,
};

int32_t PXB_STDCALL Fnc_SaveGIF(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_SaveGIFDeclaration, &Run, values, types, count);
}

}  // namespace giffx
