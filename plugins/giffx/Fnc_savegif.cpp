#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/inifile.h"
#include "plugins/common/outputfile.h"
#include "plugins/giffx/gif_saver.h"
#include "plugins/giffx/giffx_functions.h"
#include "plugins/options/gif_save_options.h"

namespace giffx {
namespace {

using ns_qorgif::GIFSaver;
using ns_qorlib::qor_Image;
using pxb::plugin::Fail;

using pxb::options::GifSaveOptions;

// Items 16 and 17 of a save: the file the call is about, and whether it is a finished file
// ("image/gif") or not one to hand on yet ("image/none": a frame collected for an animation
// that the closing call writes, or a save that failed).
void Report(qor_Image& image, const std::string& fileName, bool written) {
  image.SetInfoText(ns_qorlib::qor_InfoWrittenPath, fileName.c_str());
  image.SetInfoText(ns_qorlib::qor_InfoMimeType, written ? "image/gif" : "image/none");
}

// The host's output mode on the image decides; an image without it (an older host, a test of
// the option file) leaves the decision to the "Save - GIF" section.
int32_t OutputMode(const qor_Image& image, const std::string& optionFile) {
  if (image.FindInfo(pxb::plugin::kInfoOutputMode) >= 0) {
    uint32_t size = 0;
    const void* data = image.GetInfo(pxb::plugin::kInfoOutputMode, &size);
    int32_t mode = 0;
    if (size == sizeof mode) {
      std::memcpy(&mode, data, sizeof mode);
      return mode;
    }
  }
  GifSaveOptions options;
  options.Read(pxb::IniFile(optionFile).Snapshot());
  return options.outputMode;
}

// The animations being collected in "Many to One" mode, one per operation option file: every
// save of a format, its closing call included, names that format's option file, so two formats
// collecting at the same time never mix their frames. The lock keeps the table and each saver
// whole when calls arrive from several threads; the order of frames is the caller's.
class PendingAnimations {
 public:
  // Every collecting call names the file the closing call will write.
  int32_t Add(const std::string& optionFile, const char* fileName, qor_Image& image) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto pending = savers_.find(optionFile);
    if (pending == savers_.end()) {
      auto saver = std::make_unique<GIFSaver>();
      const std::string target = pxb::plugin::OutputFileName(fileName, ".gif");
      Report(image, target, false);
      if (const char* refusal = GIFSaver::Refusal(image)) {
        return Fail(&image, ns_qorgif::kSaveNotWritten, refusal);
      }
      if (int32_t result = saver->Open(target, image); result != ns_qorgif::kSaveOk) {
        return Fail(&image, result, saver->Error().c_str());
      }
      if (!saver->AppendFrame(image)) {
        return Fail(&image, ns_qorgif::kSaveNotWritten, saver->Error().c_str());
      }
      savers_.emplace(optionFile, std::move(saver));
      return ns_qorgif::kSaveOk;
    }
    GIFSaver& saver = *pending->second;
    Report(image, saver.FileName(), false);
    // A picture the animation cannot take is left out; the frames collected so far stay.
    if (!saver.AppendFrame(image)) {
      return Fail(&image, ns_qorgif::kSaveNotWritten, saver.Error().c_str());
    }
    return ns_qorgif::kSaveOk;
  }

  // Writes and forgets the animation of the option file; nothing pending is success and leaves
  // the image alone.
  int32_t Close(const std::string& optionFile, qor_Image* image) {
    std::unique_ptr<GIFSaver> saver;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto pending = savers_.find(optionFile);
      if (pending == savers_.end()) return ns_qorgif::kSaveOk;
      saver = std::move(pending->second);
      savers_.erase(pending);
    }
    if (image != nullptr) Report(*image, saver->FileName(), false);
    if (int32_t result = saver->Write(); result != ns_qorgif::kSaveOk) {
      return Fail(image, result, saver->Error().c_str());
    }
    if (image != nullptr) Report(*image, saver->FileName(), true);
    return ns_qorgif::kSaveOk;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<GIFSaver>> savers_;
};

// Unloading the library with an animation pending drops it: its temporary file is removed.
PendingAnimations pendingAnimations;

int32_t SaveOneFile(const char* fileName, qor_Image& image) {
  const std::string target = pxb::plugin::OutputFileName(fileName, ".gif");
  Report(image, target, false);
  if (const char* refusal = GIFSaver::Refusal(image)) {
    return Fail(&image, ns_qorgif::kSaveNotWritten, refusal);
  }
  GIFSaver saver;
  if (int32_t result = saver.Open(target, image); result != ns_qorgif::kSaveOk) {
    return Fail(&image, result, saver.Error().c_str());
  }
  if (!saver.AppendFrame(image)) {
    return Fail(&image, ns_qorgif::kSaveNotWritten, saver.Error().c_str());
  }
  if (int32_t result = saver.Write(); result != ns_qorgif::kSaveOk) {
    return Fail(&image, result, saver.Error().c_str());
  }
  Report(image, target, true);
  return ns_qorgif::kSaveOk;
}

int32_t Save(const char* fileName, qor_Image* image, const std::string& optionFile) {
  // A reason left by an earlier call on the same image does not belong to this one.
  if (image != nullptr) {
    for (int32_t at = image->FindInfo(pxb::plugin::kInfoFailureReason); at >= 0;
         at = image->FindInfo(pxb::plugin::kInfoFailureReason)) {
      image->RemoveInfo(at);
    }
  }
  // An empty name is the closing call of an animation, whatever the mode says now; it never
  // becomes a file called ".gif".
  if (fileName[0] == '\0') return pendingAnimations.Close(optionFile, image);
  if (image == nullptr) return ns_qorgif::kSaveNotWritten;  // nowhere to say more
  if (OutputMode(*image, optionFile) == GifSaveOptions::kManyToOne) {
    return pendingAnimations.Add(optionFile, fileName, *image);
  }
  return SaveOneFile(fileName, *image);
}

int32_t Run(void** values, const int32_t* /*types*/, int32_t /*count*/) {
  auto* image = static_cast<qor_Image*>(values[2]);
  // Caught here rather than by the dispatcher, so the failure still carries a reason.
  try {
    return Save(static_cast<const char*>(values[1]), image, static_cast<const char*>(values[3]));
  } catch (const std::bad_alloc&) {
    return Fail(image, pxb::plugin::kResultInternalError, "out of memory");
  } catch (...) {
    return Fail(image, pxb::plugin::kResultInternalError, "internal error");
  }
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
