#include "conversion/Conversionthread.h"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/qor_image.h"
#include "outputformat/Outputformat.h"
#include "platform/inifile.h"
#include "platform/processors.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/pluginregistry.h"

using ns_qorlib::qor_Image64bitRGB;
using ns_qorlib::qor_String;

namespace {

std::mutex logLock;

// Strings of the language file used by the worker.
enum Text : int {
  kBoundToProcessor = 7,
  kBoundToProcessorEnd = 9,
  kLoading = 221,
  kLoaded = 222,
  kLoadFailed = 223,
  kLoadCrashed = 224,
  kStepDone = 225,
  kStepOf = 226,
  kStepFile = 227,
  kSavedTo = 228,
};

bool IsDirectory(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string LogTimeStamp(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  int hour = local.tm_hour % 12;
  if (hour == 0) hour = 12;
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d%s:%02d:%02d", local.tm_year % 100,
                local.tm_mon + 1, local.tm_mday, hour, local.tm_hour < 12 ? "am" : "pm",
                local.tm_min, local.tm_sec);
  return text;
}

void AppendLog(const char* logPath, const char* text) {
  if (logPath == nullptr || *logPath == '\0') return;
  std::string stamp = LogTimeStamp(std::time(nullptr));
  auto thread = static_cast<unsigned>(syscall(SYS_gettid));
  std::lock_guard<std::mutex> lock(logLock);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(logPath, "a"), &std::fclose);
  if (!file) return;
  std::fprintf(file.get(), "0x%x %s: %s\n", thread, stamp.c_str(), text == nullptr ? "" : text);
}

// ---- PXBConversionData

PXBConversionData::~PXBConversionData() {
  for (uint32_t i = 0; i < files.Count(); ++i) delete files.Get(static_cast<int32_t>(i));
}

void PXBConversionData::AddFile(const qor_String& name, const qor_String& extension,
                                const qor_String& directory) {
  auto* file = new PXBConversionFile(name, extension, directory);
  if (files.Insert(file, -1) < 0) delete file;
}

qor_String PXBConversionData::NextMessage() {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (messages_.Count() == 0) return qor_String();
  qor_String message = messages_.Get(0);
  messages_.Remove(0);
  return message;
}

qor_String PXBConversionData::NextUploadString() {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (uploads_.Count() == 0) return qor_String();
  qor_String entry = uploads_.Get(0);
  uploads_.Remove(0);
  return entry;
}

void PXBConversionData::QueueMessage(const qor_String& message) {
  std::lock_guard<std::mutex> lock(queueLock_);
  messages_.Add(message, -1);
}

void PXBConversionData::QueueUpload(const char* site, const qor_String& path,
                                    const qor_String& user, const qor_String& password,
                                    const qor_String& mime) {
  std::lock_guard<std::mutex> lock(queueLock_);
  uploads_.Add(qor_String(site), -1);
  uploads_.Add(path, -1);
  uploads_.Add(user, -1);
  uploads_.Add(password, -1);
  uploads_.Add(mime, -1);
}

// ---- the work of one run

class PXBConversionThread::Runner {
 public:
  explicit Runner(PXBConversionThread& owner) : owner_(owner), data_(owner.data_) {}

  void Run() {
    Counters& c = owner_.counters_;
    uint32_t fileCount = data_.files.Count();
    uint32_t formatCount = data_.formats.Count();
    c.total = fileCount * formatCount;
    c.files = fileCount;
    c.formats = formatCount;
    closed_.assign(formatCount, true);
    closeEntry_.assign(formatCount, nullptr);
    closeOptions_.assign(formatCount, std::string());
    for (uint32_t i = 0; i < fileCount && !Cancelled(); ++i) {
      bool fileFailed = true;
      try {
        fileFailed = ConvertFile(*data_.files.Get(static_cast<int32_t>(i)), i + 1 == fileCount);
      } catch (...) {
        fileFailed = true;
      }
      (fileFailed ? c.filesFailed : c.filesSucceeded)++;
      if (!owner_.CheckPoint()) break;
    }
    CloseOpenCollections();
  }

 private:
  bool Cancelled() const { return data_.cancel.load() != 0; }

  std::string Text(int number) const { return owner_.text_ ? owner_.text_(number) : std::string(); }
  void Message(const std::string& text) { data_.QueueMessage(qor_String(text.c_str())); }

  // Converts one source file through every format; true when some format failed.
  bool ConvertFile(const PXBConversionFile& file, bool lastFile) {
    Counters& c = owner_.counters_;
    auto loaded = std::make_unique<qor_Image64bitRGB>();
    auto work1 = std::make_unique<qor_Image64bitRGB>();
    auto work2 = std::make_unique<qor_Image64bitRGB>();
    loaded->SetSize(1, 1);
    Message(Text(kLoading) + file.name.CStr());
    qor_String fullPath = file.FullPath();

    bool loadFailed = true;
    int32_t loader = owner_.registry_->FindLoader(file.extension.ToLower().CStr());
    if (loader >= 0) {
      pxb::plugin::CallOutcome outcome = pxb::plugin::CallLoad(
          owner_.registry_->Get(loader)->Entry(), fullPath.CStr(), loaded.get(),
          owner_.loadOptionsPath_.c_str());
      loadFailed = !outcome.Succeeded() || loaded->Width() == 0 || loaded->Height() == 0;
      int text = outcome.threw ? kLoadCrashed : (loadFailed ? kLoadFailed : kLoaded);
      Message(Text(text) + fullPath.CStr());
    } else {
      Message(Text(kLoadFailed) + fullPath.CStr());
    }
    uint32_t loadedInfoCount = loaded->InfoCount();

    bool fileFailed = false;
    c.formatsSucceeded = 0;
    c.formatsFailed = 0;
    for (uint32_t k = 0; k < data_.formats.Count(); ++k) {
      const qor_String& formatPath = data_.formats.Get(static_cast<int32_t>(k));
      bool failed = true;
      try {
        failed = ConvertFormat(file, fullPath, formatPath, k, loadFailed, lastFile, *loaded,
                               loadedInfoCount, *work1, *work2);
      } catch (...) {
        failed = true;
      }
      if (failed) {
        c.formatsFailed++;
        c.failed++;
        fileFailed = true;
      } else {
        c.formatsSucceeded++;
        c.succeeded++;
      }
      if (Cancelled()) break;
    }
    return fileFailed;
  }

  // Runs one format on the loaded image; true when the format failed.
  bool ConvertFormat(const PXBConversionFile& file, const qor_String& fullPath,
                     const qor_String& formatPath, uint32_t k, bool loadFailed, bool lastFile,
                     qor_Image64bitRGB& loaded, uint32_t loadedInfoCount, qor_Image64bitRGB& work1,
                     qor_Image64bitRGB& work2) {
    pxb::IniDocument definition;
    definition.Load(formatPath.CStr());
    std::string logPath = definition.ReadString("FormatData", "LogFile", "");
    if (loadFailed) {
      AppendLog(logPath.c_str(), (std::string("ERROR - failed loading ") + fullPath.CStr()).c_str());
      return true;
    }
    AppendLog(logPath.c_str(), (std::string("success - loaded ") + fullPath.CStr()).c_str());
    if (owner_.liveView_ != nullptr) {
      owner_.liveView_->UpdateLiveView(loaded.Width(), loaded.Height(), loaded.Row(0));
    }
    // Items a save of an earlier format left on the loaded image do not belong to this format.
    while (loaded.InfoCount() > loadedInfoCount) loaded.RemoveInfo(static_cast<int32_t>(loaded.InfoCount() - 1));

    format_.Reset();
    format_.Load(formatPath.CStr());
    std::string directory = format_.OutputDirectory().CStr();
    if (directory.empty()) {
      // Without a folder the files would land in the file-system root.
      AppendLog(logPath.c_str(), "ERROR - the format has no output directory");
      return true;
    }
    if (directory.back() != '/' && directory.back() != '\\') directory += '/';
    if (!IsDirectory(directory.c_str()) &&
        ns_qorlib::CreateDirectoryPath(directory.c_str(), true) != 0) {
      AppendLog(logPath.c_str(), ("ERROR - cannot create output directory " + directory).c_str());
      return true;
    }
    qor_String outputPath((directory + file.name.CStr()).c_str());
    return RunOperations(fullPath, outputPath, logPath, k, lastFile, loaded, work1, work2);
  }

  bool RunOperations(const qor_String& fullPath, qor_String outputPath, const std::string& logPath,
                     uint32_t k, bool lastFile, qor_Image64bitRGB& loaded,
                     qor_Image64bitRGB& work1, qor_Image64bitRGB& work2) {
    const PXBPluginRegistry& registry = *owner_.registry_;
    qor_Image64bitRGB* source = &loaded;
    qor_Image64bitRGB* destination = &work1;
    uint32_t count = format_.OperationCount();
    for (uint32_t j = 0; j < count; ++j) {
      const PXBOperation& operation = *format_.Operation(j);
      const char* name = operation.Name().CStr();
      // The destination carries the items of its source, and only those.
      while (destination->InfoCount() > 0) destination->RemoveInfo(0);
      destination->CopyInfoFrom(*source);

      int32_t index = registry.IndexOf(name);
      if (index < 0) {
        AppendLog(logPath.c_str(), (std::string("ERROR - no plugin function ") + name).c_str());
        return true;
      }
      pxb::plugin::PluginFunction entry = registry.Get(index)->Entry();
      bool isProcess = operation.Name().StartsWith("Process");
      bool isSave = operation.Name().StartsWith("Save");

      if (isProcess || !isSave) {
        int prepared = Prepare(operation, loaded, *source, *destination);
        if (prepared < 0) {
          AppendLog(logPath.c_str(), (std::string("ERROR - cannot size the image for ") + name).c_str());
          return true;
        }
        if (prepared == 0) continue;  // a resize to 0 x 0 means no resize
      }

      const char* optionFile = operation.OptionFile().CStr();
      pxb::plugin::CallOutcome outcome;
      if (isProcess) {
        outcome = pxb::plugin::CallProcess(entry, destination, source, optionFile);
      } else if (isSave) {
        outcome = pxb::plugin::CallSave(entry, outputPath.CStr(), source, optionFile);
        if (format_.OutputMode() == kManyToOne) {
          closed_[k] = false;
          closeEntry_[k] = entry;
          closeOptions_[k] = optionFile;
          if (lastFile) {
            pxb::plugin::CallOutcome closing = pxb::plugin::CallSave(entry, "", source, optionFile);
            closed_[k] = true;
            outcome = closing;
          }
        }
      } else {
        outcome = pxb::plugin::CallOther(entry, optionFile);
      }
      if (outcome.threw) {
        AppendLog(logPath.c_str(), (std::string("ERROR - plugin function failed: ") + name).c_str());
        return true;
      }

      if (isProcess) {
        Message(Text(kStepDone) + std::to_string(j + 1) + Text(kStepOf) +
                std::to_string(count - 1) + Text(kStepFile) + fullPath.CStr());
        source = destination;
        destination = destination == &work1 ? &work2 : &work1;
      } else if (isSave) {
        outputPath = source->GetInfoText(ns_qorlib::qor_InfoWrittenPath);
        qor_String mime = source->GetInfoText(ns_qorlib::qor_InfoMimeType);
        AppendLog(logPath.c_str(), (std::string("success - saved to ") + outputPath.CStr()).c_str());
        Message(Text(kSavedTo) + outputPath.CStr());
        if (!mime.Equals("image/none") && outcome.result == 0) {
          if (format_.PicasaUpload() != 0) {
            data_.QueueUpload("0", outputPath, format_.PicasaUser(), format_.PicasaPassword(), mime);
          }
          if (format_.FacebookUpload() != 0) data_.QueueUpload("1", outputPath, "", "", mime);
        }
      }
      if (!owner_.CheckPoint()) break;
    }
    return false;
  }

  // Sizes the destination from the operation's prepare section: 1 to call the function, 0 to
  // skip a resize to nothing, -1 when the size cannot be had.
  int Prepare(const PXBOperation& operation, const qor_Image64bitRGB& loaded,
              const qor_Image64bitRGB& source, qor_Image64bitRGB& destination) {
    pxb::IniDocument options;
    options.Load(operation.OptionFile().CStr());
    std::string section = std::string("Prepare - ") + operation.Name().CStr();
    // 32-bit unsigned arithmetic throughout, as the format files have always been read.
    auto width = static_cast<uint32_t>(
        options.ReadInteger(section, "Width", static_cast<int32_t>(source.Width())));
    auto height = static_cast<uint32_t>(
        options.ReadInteger(section, "Height", static_cast<int32_t>(source.Height())));
    int32_t percentage = options.ReadInteger(section, "Percentage", 0);
    if (width == 0 && height == 0 && operation.Name().Equals("Process - Resize")) return 0;
    if (percentage != 0) {
      width = loaded.Width() * width / 100;
      height = loaded.Height() * height / 100;
    }
    if (width != destination.Width() || height != destination.Height() || width == 0 ||
        height == 0) {
      if (width == 0 && height == 0) {
        width = source.Width();
        height = source.Height();
      } else if (width == 0) {
        width = source.Height() == 0 ? 0 : source.Width() * height / source.Height();
      } else if (height == 0) {
        height = source.Width() == 0 ? 0 : source.Height() * width / source.Width();
      }
      if (!destination.SetSize(height, width)) return -1;
    }
    return 1;
  }

  // A collection into one file whose last file never reached its save (a failed load, a
  // cancelled run) is closed here, so its frames are written and nothing stays pending.
  void CloseOpenCollections() {
    for (uint32_t k = 0; k < closed_.size(); ++k) {
      if (closed_[k] || closeEntry_[k] == nullptr) continue;
      qor_Image64bitRGB empty;
      pxb::plugin::CallSave(closeEntry_[k], "", &empty, closeOptions_[k].c_str());
      closed_[k] = true;
    }
  }

  PXBConversionThread& owner_;
  PXBConversionData& data_;
  PXBOutputFormat format_;
  std::vector<bool> closed_;
  std::vector<pxb::plugin::PluginFunction> closeEntry_;
  std::vector<std::string> closeOptions_;
};

// ---- PXBConversionThread

PXBConversionThread::PXBConversionThread(const PXBPluginRegistry* registry, PXBTextLookup text,
                                         std::string loadOptionsPath, PXBLiveViewSink* liveView)
    : registry_(registry),
      text_(std::move(text)),
      loadOptionsPath_(std::move(loadOptionsPath)),
      liveView_(liveView) {}

PXBConversionThread::~PXBConversionThread() {
  Continue();
  Join();
}

void PXBConversionThread::Resume() {
  if (thread_.joinable() || finished_) return;
  thread_ = std::thread(&PXBConversionThread::Routine, this);
}

void PXBConversionThread::Pause() {
  std::lock_guard<std::mutex> lock(pauseLock_);
  paused_ = true;
}

void PXBConversionThread::Continue() {
  {
    std::lock_guard<std::mutex> lock(pauseLock_);
    paused_ = false;
  }
  pauseChanged_.notify_all();
}

void PXBConversionThread::Join() {
  if (thread_.joinable()) thread_.join();
}

bool PXBConversionThread::CheckPoint() {
  std::unique_lock<std::mutex> lock(pauseLock_);
  pauseChanged_.wait(lock, [this] { return !paused_ || data_.cancel.load() != 0; });
  return data_.cancel.load() == 0;
}

void PXBConversionThread::Routine() {
  pthread_setname_np(pthread_self(), "PXB Conversion");  // names are limited to 15 bytes
  if (bindToProcessor_ && pxb::BindCurrentThreadToProcessor(data_.processor)) {
    std::string text = text_ ? text_(kBoundToProcessor) + std::to_string(data_.processor) +
                                   text_(kBoundToProcessorEnd)
                             : std::string();
    data_.QueueMessage(qor_String(text.c_str()));
  }
  try {
    Runner runner(*this);
    runner.Run();
  } catch (...) {
    // Nothing escapes the worker; the run sees it finish.
  }
  finished_.store(true, std::memory_order_release);
}
