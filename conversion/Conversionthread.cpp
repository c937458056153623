#include "conversion/Conversionthread.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "conversion/outputname.h"
#include "conversion/outputplan.h"
#include "core/qor_image.h"
#include "core/qor_memorybudget.h"
#include "outputformat/Outputformat.h"
#include "platform/filesystem.h"
#include "platform/inifile.h"
#include "platform/processors.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/pluginregistry.h"
#include "plugins/options/grayscale_options.h"
#include "plugins/options/resize_options.h"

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

std::string PrintableText(const std::string& text) {
  std::string printable;
  printable.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      printable += escaped;
    } else {
      printable += static_cast<char>(c);
    }
  }
  return printable;
}

bool AppendLog(const char* logPath, const char* text, std::string* error) {
  if (logPath == nullptr || *logPath == '\0') return true;
  std::string stamp = LogTimeStamp(std::time(nullptr));
  auto thread = static_cast<unsigned>(syscall(SYS_gettid));
  // A line feed in a file name must not start a line of its own.
  std::string line = PrintableText(text == nullptr ? "" : text);
  std::lock_guard<std::mutex> lock(logLock);
  // Never blocks: a FIFO put in place of the log since the start of the run is not waited for.
  int fd = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return false;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(fdopen(fd, "a"), &std::fclose);
  if (!file) {
    if (error != nullptr) *error = std::strerror(errno);
    close(fd);
    return false;
  }
  std::fprintf(file.get(), "0x%x %s: %s\n", thread, stamp.c_str(), line.c_str());
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) {
    if (error != nullptr) *error = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

// ---- PXBConversionData

PXBConversionData::~PXBConversionData() {
  for (uint32_t i = 0; i < files.Count(); ++i) delete files.Get(static_cast<int32_t>(i));
}

void PXBConversionData::AddFile(const qor_String& name, const qor_String& extension,
                                const qor_String& directory, uint32_t listIndex) {
  auto* file = new PXBConversionFile(name, extension, directory, listIndex);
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

qor_String PXBConversionData::NextProblem() {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (problems_.Count() == 0) return qor_String();
  qor_String problem = problems_.Get(0);
  problems_.Remove(0);
  return problem;
}

void PXBConversionData::QueueProblem(const std::string& problem) {
  qor_String printable(PrintableText(problem).c_str());
  std::lock_guard<std::mutex> lock(queueLock_);
  problems_.Add(printable, -1);
}

void PXBConversionData::QueueResult(PXBSourceResult result) {
  std::lock_guard<std::mutex> lock(queueLock_);
  results_.push_back(std::move(result));
}

bool PXBConversionData::NextResult(PXBSourceResult* result) {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (results_.empty()) return false;
  *result = std::move(results_.front());
  results_.erase(results_.begin());
  return true;
}

void PXBConversionData::QueueMessage(const qor_String& message) {
  qor_String printable(PrintableText(message.CStr()).c_str());
  std::lock_guard<std::mutex> lock(queueLock_);
  messages_.Add(printable, -1);
}

void PXBConversionData::QueueUpload(pxb::UploadSite site, const qor_String& path,
                                    const qor_String& user, const qor_String& password,
                                    const qor_String& mime) {
  std::lock_guard<std::mutex> lock(queueLock_);
  uploads_.Add(qor_String(std::to_string(static_cast<int32_t>(site)).c_str()), -1);
  uploads_.Add(path, -1);
  uploads_.Add(user, -1);
  uploads_.Add(password, -1);
  uploads_.Add(mime, -1);
}

// ---- the work of one run

namespace {

using pxb::plugin::CallOutcome;

// Why a call failed, in words: the function's own reason when it left one.
std::string FailureText(const qor_Image64bitRGB& image, const CallOutcome& outcome) {
  if (outcome.threw) return "the plugin function stopped with an exception";
  std::string reason = image.GetInfoText(pxb::plugin::kInfoFailureReason);
  // A refusal of the memory budget says more than the plugin's "out of memory".
  std::string budget = ns_qorlib::qor_MemoryBudget::RefusalReason();
  if (!budget.empty()) reason = budget;
  std::string code = "code " + std::to_string(outcome.result);
  return reason.empty() ? code : reason + " (" + code + ")";
}

void RemoveTag(qor_Image64bitRGB& image, uint8_t tag) {
  for (int32_t at = image.FindInfo(tag); at >= 0; at = image.FindInfo(tag)) image.RemoveInfo(at);
}

}  // namespace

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
    collections_.assign(formatCount, Collection{});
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
  // A picture collection ("Many to One") that a saver holds open until its closing call.
  struct Collection {
    bool pending = false;
    pxb::plugin::PluginFunction entry = nullptr;
    std::string optionFile;
    std::string logPath;
    std::string path;  // the file the closing call writes
    uint32_t frames = 0;
    int32_t picasa = 0, facebook = 0;
    qor_String picasaUser, picasaPassword;
  };

  bool Cancelled() const { return data_.cancel.load() != 0; }

  std::string Text(int number) const { return owner_.text_ ? owner_.text_(number) : std::string(); }
  void Message(const std::string& text) { data_.QueueMessage(qor_String(text.c_str())); }
  void Problem(const std::string& path, const std::string& reason) {
    data_.QueueProblem(path + ": " + reason);
    if (result_.reason.empty()) result_.reason = reason;
  }
  // A pair that failed after its picture loaded: the status shows why, beside the problem list.
  void PairFailed(const std::string& path, const std::string& reason) {
    Problem(path, reason);
    Message(path + ": " + reason);
  }

  // Loads the file with the loader of its extension and, when that refuses a file whose first
  // bytes say it is another kind, with that kind's loader. Returns "" or why it failed.
  std::string Load(const PXBConversionFile& file, const qor_String& fullPath,
                   std::unique_ptr<qor_Image64bitRGB>& loaded, bool* threw) {
    const PXBPluginRegistry& registry = *owner_.registry_;
    qor_String extension = file.extension.ToLower();
    int32_t loader = registry.FindLoader(extension.CStr());
    std::string reason = "no loader reads files ending in ." + std::string(extension.CStr());
    if (loader >= 0) {
      reason = LoadWith(loader, fullPath, *loaded, threw);
      if (reason.empty()) return reason;
    }
    if (loader >= 0 && !PXBPluginRegistry::HasSignatureKind(extension.CStr())) return reason;
    int32_t byContent = registry.FindLoaderByContent(fullPath.CStr());
    if (byContent < 0 || byContent == loader) return reason;
    auto second = std::make_unique<qor_Image64bitRGB>();
    second->SetSize(1, 1);
    if (hasLoadTarget_) SetLoadTarget(*second);
    bool secondThrew = false;
    std::string secondReason = LoadWith(byContent, fullPath, *second, &secondThrew);
    if (!secondReason.empty()) return reason;
    loaded = std::move(second);
    *threw = false;
    return std::string();
  }

  std::string LoadWith(int32_t loader, const qor_String& fullPath, qor_Image64bitRGB& image,
                       bool* threw) {
    CallOutcome outcome;
    {
      ns_qorlib::qor_MemoryBudget::LoadScope scope;
      outcome = pxb::plugin::CallLoad(owner_.registry_->Get(loader)->Entry(), fullPath.CStr(),
                                      &image, owner_.loadOptionsPath_.c_str());
    }
    *threw = outcome.threw;
    if (outcome.Succeeded() && image.Width() > 0 && image.Height() > 0) return std::string();
    if (outcome.Succeeded()) return "the loader gave an empty picture";
    return FailureText(image, outcome);
  }

  // Converts one source file through every format; true when some format failed.
  bool ConvertFile(const PXBConversionFile& file, bool lastFile) {
    Counters& c = owner_.counters_;
    auto loaded = std::make_unique<qor_Image64bitRGB>();
    auto work1 = std::make_unique<qor_Image64bitRGB>();
    auto work2 = std::make_unique<qor_Image64bitRGB>();
    loaded->SetSize(1, 1);
    Message(Text(kLoading) + file.name.CStr());
    qor_String fullPath = file.FullPath();
    result_ = PXBSourceResult{};
    result_.path = fullPath.CStr();
    skipNote_.clear();

    bool threw = false;
    hasLoadTarget_ = LoadTargetOf(&loadTarget_);
    if (hasLoadTarget_) SetLoadTarget(*loaded);
    std::string loadFailure = Load(file, fullPath, loaded, &threw);
    bool loadFailed = !loadFailure.empty();
    TakeShrunkFrom(*loaded);
    std::string damage;
    if (loadFailed) {
      Message(Text(threw ? kLoadCrashed : kLoadFailed) + fullPath.CStr() + ": " + loadFailure);
      Problem(fullPath.CStr(), loadFailure);
    } else {
      Message(Text(kLoaded) + fullPath.CStr());
      damage = loaded->GetInfoText(pxb::plugin::kInfoDamaged);
      if (!damage.empty()) {
        c.damaged++;
        Message("damaged: " + std::string(fullPath.CStr()) + ": " + damage);
        Problem(fullPath.CStr(), "damaged: " + damage);
      }
    }
    uint32_t loadedInfoCount = loaded->InfoCount();

    bool fileFailed = false;
    c.formatsSucceeded = 0;
    c.formatsFailed = 0;
    for (uint32_t k = 0; k < data_.formats.Count(); ++k) {
      const qor_String& formatPath = data_.formats.Get(static_cast<int32_t>(k));
      bool failed = true;
      try {
        failed = ConvertFormat(file, fullPath, formatPath, k, loadFailure, damage, lastFile,
                               *loaded, loadedInfoCount, *work1, *work2);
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
    if (fileFailed) {
      result_.status = "failed";
    } else if (!damage.empty()) {
      result_.status = "damaged";
    } else if (result_.outputs.empty() && !skipNote_.empty()) {
      result_.status = "skipped";
      result_.reason = skipNote_;
    } else {
      result_.status = "converted";
    }
    data_.QueueResult(std::move(result_));
    return fileFailed;
  }

  // Runs one format on the loaded image; true when the format failed.
  bool ConvertFormat(const PXBConversionFile& file, const qor_String& fullPath,
                     const qor_String& formatPath, uint32_t k, const std::string& loadFailure,
                     const std::string& damage, bool lastFile, qor_Image64bitRGB& loaded,
                     uint32_t loadedInfoCount, qor_Image64bitRGB& work1, qor_Image64bitRGB& work2) {
    std::string logPath = LogPathOf(k, formatPath);
    if (!loadFailure.empty()) {
      Log(logPath.c_str(),
          (std::string("ERROR - failed loading ") + fullPath.CStr() + ": " + loadFailure).c_str());
      return true;
    }
    Log(logPath.c_str(), (std::string("success - loaded ") + fullPath.CStr()).c_str());
    if (!damage.empty()) {
      Log(logPath.c_str(),
          (std::string("WARNING - damaged file ") + fullPath.CStr() + ": " + damage).c_str());
    }
    if (owner_.liveView_ != nullptr) {
      owner_.liveView_->UpdateLiveView(loaded.Width(), loaded.Height(), loaded.Row(0));
    }
    // Items a save of an earlier format left on the loaded image do not belong to this format.
    while (loaded.InfoCount() > loadedInfoCount)
      loaded.RemoveInfo(static_cast<int32_t>(loaded.InfoCount() - 1));

    format_ = FormatAt(k, formatPath);
    std::string problem =
        owner_.plan_ != nullptr ? owner_.plan_->FormatProblem(formatPath.CStr()) : std::string();
    if (!problem.empty()) {
      // Said once for the run; each of its pairs fails.
      Log(logPath.c_str(), ("ERROR - " + problem).c_str());
      return true;
    }
    std::string directory = format_->OutputDirectory().CStr();
    if (directory.empty()) {
      // Without a folder the files would land in the file-system root.
      Log(logPath.c_str(), "ERROR - the format has no output directory");
      PairFailed(fullPath.CStr(),
                 "the format " + std::string(formatPath.CStr()) + " has no output directory");
      return true;
    }
    if (directory.back() != '/' && directory.back() != '\\') directory += '/';
    if (!pxb::IsDirectory(directory) &&
        ns_qorlib::CreateDirectoryPath(directory.c_str(), true) != 0) {
      std::string reason =
          "cannot create output directory " + directory + ": " + std::strerror(errno);
      Log(logPath.c_str(), ("ERROR - " + reason).c_str());
      PairFailed(fullPath.CStr(), reason);
      return true;
    }
    qor_String outputPath((directory + file.name.CStr()).c_str());
    return RunOperations(file, fullPath, formatPath, outputPath, logPath, k, lastFile, loaded,
                         work1, work2);
  }

  bool RunOperations(const PXBConversionFile& file, const qor_String& fullPath,
                     const qor_String& formatPath, qor_String outputPath,
                     const std::string& logPath, uint32_t k, bool lastFile,
                     qor_Image64bitRGB& loaded, qor_Image64bitRGB& work1,
                     qor_Image64bitRGB& work2) {
    const PXBPluginRegistry& registry = *owner_.registry_;
    qor_Image64bitRGB* source = &loaded;
    qor_Image64bitRGB* destination = &work1;
    uint32_t count = format_->OperationCount();
    uint32_t saveOrdinal = 0;
    bool beforeResize = true;  // the resize a shrink on load was made for is still to come
    auto fail = [&](const std::string& reason) {
      Log(logPath.c_str(), ("ERROR - " + reason).c_str());
      PairFailed(fullPath.CStr(), reason);
      return true;
    };
    for (uint32_t j = 0; j < count; ++j) {
      const PXBOperation& operation = *format_->Operation(j);
      const char* name = operation.Name().CStr();
      // The destination carries the items of its source, and only those.
      while (destination->InfoCount() > 0) destination->RemoveInfo(0);
      destination->CopyInfoFrom(*source);

      int32_t index = registry.IndexOf(name);
      if (index < 0) return fail(std::string("no plugin function ") + name);
      pxb::plugin::PluginFunction entry = registry.Get(index)->Entry();
      bool isProcess = operation.Name().StartsWith("Process");
      bool isSave = operation.Name().StartsWith("Save");

      if (isProcess || !isSave) {
        ns_qorlib::qor_MemoryBudget::ClearRefusal();
        std::string why;
        int prepared = Prepare(operation, loaded, *source, beforeResize, *destination, &why);
        if (prepared < 0)
          return fail(std::string("cannot size the image for ") + name + ": " + why);
        if (operation.Name().Equals("Process - Resize")) beforeResize = false;
        if (prepared == 0) continue;  // a resize to 0 x 0 means no resize
      }

      const char* optionFile = operation.OptionFile().CStr();
      if (isProcess) {
        RemoveTag(*destination, pxb::plugin::kInfoFailureReason);
        ns_qorlib::qor_MemoryBudget::ClearRefusal();
        CallOutcome outcome = pxb::plugin::CallProcess(entry, destination, source, optionFile);
        if (!outcome.Succeeded()) {
          return fail(std::string(name) + " failed: " + FailureText(*destination, outcome));
        }
        Message(Text(kStepDone) + std::to_string(j + 1) + Text(kStepOf) +
                std::to_string(count - 1) + Text(kStepFile) + fullPath.CStr());
        source = destination;
        destination = destination == &work1 ? &work2 : &work1;
      } else if (isSave) {
        const PXBOutputPlan::Target* target =
            owner_.plan_ != nullptr
                ? owner_.plan_->Find(formatPath.CStr(), file.listIndex, saveOrdinal)
                : nullptr;
        ++saveOrdinal;
        bool collecting = format_->OutputMode() == kManyToOne;
        PXBOutputPlan::Target settled;
        if (target != nullptr && !(collecting && collections_[k].pending)) {
          if (target->late) {
            // The name holds the picture's size, known only now.
            settled = owner_.plan_->ResolveLate(
                ExpandSizePlaceholders(target->path, source->Width(), source->Height()),
                target->existingFiles);
            target = &settled;
          }
          if (target->action == PXBOutputPlan::Action::kRefuse) {
            return fail("cannot name the output file: " + target->note);
          }
          if (target->action == PXBOutputPlan::Action::kSkip) {
            Log(logPath.c_str(), ("skipped - " + target->note + " and is kept").c_str());
            if (skipNote_.empty()) skipNote_ = target->note + " and is kept";
            continue;
          }
          if (!target->note.empty()) {
            Log(logPath.c_str(),
                ("renamed - " + target->note + "; saving to " + target->path).c_str());
          }
          outputPath = target->path.c_str();
          // A kept folder structure or a template may put the file in a folder of its own.
          std::string folder = target->path.substr(0, target->path.find_last_of('/') + 1);
          if (!folder.empty() && !pxb::IsDirectory(folder) &&
              ns_qorlib::CreateDirectoryPath(folder.c_str(), true) != 0) {
            return fail("cannot create output directory " + folder + ": " +
                        std::strerror(errno));
          }
        }
        if (!Save(entry, optionFile, outputPath, *source, logPath, fullPath, k, lastFile))
          return true;
        outputPath = source->GetInfoText(ns_qorlib::qor_InfoWrittenPath);
      } else {
        CallOutcome outcome = pxb::plugin::CallOther(entry, optionFile);
        if (!outcome.Succeeded()) {
          return fail(std::string(name) + " failed: " + FailureText(*source, outcome));
        }
      }
      if (!owner_.CheckPoint()) break;
    }
    return false;
  }

  // One Save call and what follows from its answer; false when the pair failed.
  bool Save(pxb::plugin::PluginFunction entry, const char* optionFile, const qor_String& path,
            qor_Image64bitRGB& image, const std::string& logPath, const qor_String& fullPath,
            uint32_t k, bool lastFile) {
    for (uint8_t tag :
         {uint8_t{ns_qorlib::qor_InfoWrittenPath}, uint8_t{ns_qorlib::qor_InfoMimeType},
          pxb::plugin::kInfoFailureReason, pxb::plugin::kInfoOutputMode,
          pxb::plugin::kInfoStripMetadata}) {
      RemoveTag(image, tag);
    }
    if (format_->StripMetadata()) {
      const int32_t strip = 1;
      image.SetInfo(pxb::plugin::kInfoStripMetadata, &strip, sizeof strip, -1);
    }
    // One setting decides whether pictures are collected into one file: the format's.
    int32_t mode = format_->OutputMode() == kManyToOne ? kManyToOne : kOneToOne;
    image.SetInfo(pxb::plugin::kInfoOutputMode, &mode, sizeof mode, -1);
    ns_qorlib::qor_MemoryBudget::ClearRefusal();
    CallOutcome outcome = pxb::plugin::CallSave(entry, path.CStr(), &image, optionFile);
    std::string written = image.GetInfoText(ns_qorlib::qor_InfoWrittenPath);
    if (written.empty()) written = path.CStr();
    if (!outcome.Succeeded()) {
      std::string why = FailureText(image, outcome);
      // Savers often name the file in their reason already.
      if (why.compare(0, written.size() + 2, written + ": ") == 0) why.erase(0, written.size() + 2);
      std::string reason = "cannot save " + written + ": " + why;
      Log(logPath.c_str(), ("ERROR - " + reason).c_str());
      PairFailed(fullPath.CStr(), reason);
      return false;
    }
    std::string mime = image.GetInfoText(ns_qorlib::qor_InfoMimeType);
    Collection& collection = collections_[k];
    if (mode == kManyToOne && mime == "image/none") {
      // The saver keeps the picture for a file it writes at the closing call.
      if (!collection.pending) {
        collection = Collection{};
        collection.pending = true;
        collection.entry = entry;
        collection.optionFile = optionFile;
        collection.logPath = logPath;
        collection.path = written;
        collection.picasa = format_->PicasaUpload();
        collection.picasaUser = format_->PicasaUser();
        collection.picasaPassword = format_->PicasaPassword();
        collection.facebook = format_->FacebookUpload();
      }
      collection.frames++;
      Log(logPath.c_str(), ("success - added to " + collection.path).c_str());
      if (lastFile) return Close(k, &image, true);
      return true;
    }
    if (!pxb::IsRegularFile(written)) {
      std::string reason = "the saver reported success, but " + written + " does not exist";
      Log(logPath.c_str(), ("ERROR - " + reason).c_str());
      PairFailed(fullPath.CStr(), reason);
      return false;
    }
    Saved(written, mime, logPath, format_->PicasaUpload(), format_->PicasaUser(),
          format_->PicasaPassword(), format_->FacebookUpload());
    return true;
  }

  void Saved(const std::string& written, const std::string& mime, const std::string& logPath,
             int32_t picasa, const qor_String& user, const qor_String& password, int32_t facebook) {
    Log(logPath.c_str(), ("success - saved to " + written).c_str());
    Message(Text(kSavedTo) + written);
    result_.outputs.push_back(written);
    if (mime == "image/none") return;
    qor_String path(written.c_str());
    qor_String type(mime.c_str());
    if (picasa != 0) data_.QueueUpload(pxb::UploadSite::kPicasa, path, user, password, type);
    if (facebook != 0) data_.QueueUpload(pxb::UploadSite::kFacebook, path, "", "", type);
  }

  // The closing call of a collection. The pair in progress (when inPair) is judged by the
  // caller; the collection's earlier pairs, counted as done, become failures when the file could
  // not be written.
  bool Close(uint32_t k, qor_Image64bitRGB* image, bool inPair) {
    Collection& collection = collections_[k];
    if (!collection.pending) return true;
    collection.pending = false;
    RemoveTag(*image, pxb::plugin::kInfoFailureReason);
    CallOutcome outcome =
        pxb::plugin::CallSave(collection.entry, "", image, collection.optionFile.c_str());
    std::string written = image->GetInfoText(ns_qorlib::qor_InfoWrittenPath);
    if (written.empty()) written = collection.path;
    std::string mime = image->GetInfoText(ns_qorlib::qor_InfoMimeType);
    std::string reason;
    if (!outcome.Succeeded()) {
      reason = "cannot save " + written + ": " + FailureText(*image, outcome);
    } else if (!pxb::IsRegularFile(written)) {
      reason = "the saver reported success, but " + written + " does not exist";
    }
    if (reason.empty()) {
      Saved(written, mime.empty() || mime == "image/none" ? "image/gif" : mime, collection.logPath,
            collection.picasa, collection.picasaUser, collection.picasaPassword,
            collection.facebook);
      return true;
    }
    Log(collection.logPath.c_str(), ("ERROR - " + reason).c_str());
    data_.QueueProblem(reason);
    Message(reason);
    Counters& c = owner_.counters_;
    uint32_t earlier = collection.frames - (inPair ? 1 : 0);
    uint32_t succeeded = c.succeeded.load();
    if (earlier > succeeded) earlier = succeeded;
    c.succeeded -= earlier;
    c.failed += earlier;
    return false;
  }

  // Shrink on load: the least size the run needs of the picture, when every format starts
  // its pixel work with a resize whose size does not depend on the picture's own (that one is
  // not known before the load) and lets the loader shrink. False when some format needs more.
  bool LoadTargetOf(pxb::plugin::LoadTarget* target) {
    bool found = false;
    for (uint32_t k = 0; k < data_.formats.Count(); ++k) {
      pxb::plugin::LoadTarget own;
      if (!FormatLoadTarget(*FormatAt(k, data_.formats.Get(static_cast<int32_t>(k))), &own))
        return false;
      // Formats of one run share the loaded picture; only the same need can be met for all.
      if (found && (own.width != target->width || own.height != target->height ||
                    own.flags != target->flags)) {
        return false;
      }
      *target = own;
      found = true;
    }
    return found;
  }

  bool FormatLoadTarget(const PXBOutputFormat& format, pxb::plugin::LoadTarget* target) {
    using pxb::options::PrepareSize;
    using pxb::plugin::LoadTarget;
    for (uint32_t j = 0; j < format.OperationCount(); ++j) {
      const PXBOperation& operation = *format.Operation(j);
      if (operation.Name().StartsWith("Save")) return false;  // saves the full picture
      if (!operation.Name().StartsWith("Process")) continue;  // changes no pixels
      if (GraysLinearly(operation)) continue;
      if (!operation.Name().Equals("Process - Resize")) return false;
      const pxb::IniDocument& options = Options(operation.OptionFile().CStr());
      if (!options.ReadBool(pxb::options::ResizeOptions::kSection,
                            pxb::options::ResizeOptions::kShrinkOnLoad.name,
                            pxb::options::ResizeOptions::kShrinkOnLoad.def)) {
        return false;
      }
      std::string section = PrepareSize::Section("Process - Resize");
      // -1 stands for a missing side, which keeps the picture's own.
      int32_t width = options.ReadInteger(section, PrepareSize::kWidth.name, -1);
      int32_t height = options.ReadInteger(section, PrepareSize::kHeight.name, -1);
      int32_t longSide = options.ReadInteger(section, PrepareSize::kLongSide.name, 0);
      if (longSide > 0) {
        *target = {static_cast<uint32_t>(longSide), static_cast<uint32_t>(longSide),
                   LoadTarget::kEitherSide};
        return true;
      }
      if (longSide < 0 || width < 0 || height < 0 || (width == 0 && height == 0)) return false;
      if (options.ReadInteger(section, PrepareSize::kPercentage.name, 0) != 0) {
        // Only the loader knows the sides the percentages are of.
        *target = {static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                   LoadTarget::kPercent};
        return true;
      }
      bool fitInside = options.ReadBool(section, PrepareSize::kFitInside.name, false);
      if (fitInside && width != 0 && height != 0) {
        *target = {static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                   LoadTarget::kEitherSide | LoadTarget::kAsSeen};
      } else {
        *target = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0};
      }
      return true;
    }
    return false;
  }

  // A grayscale whose gray is a weighted sum of the channels gives the same picture before a
  // shrink as after it (to rounding), so a loader may shrink ahead of it. The minimum and maximum
  // rules are not sums and keep the full-size path.
  bool GraysLinearly(const PXBOperation& operation) {
    if (!operation.Name().Equals("Process - Grayscale")) return false;
    pxb::options::GrayscaleOptions options;
    if (!options.Read(Options(operation.OptionFile().CStr())).empty()) return false;
    return options.algorithm != options.kMinimum && options.algorithm != options.kMaximum;
  }

  void SetLoadTarget(qor_Image64bitRGB& image) const {
    image.SetInfo(pxb::plugin::kInfoLoadTarget, &loadTarget_, sizeof loadTarget_, -2);
  }

  // Notes the full size a loader shrank from and takes the items of shrinking off the picture,
  // so no later step or saver sees them.
  void TakeShrunkFrom(qor_Image64bitRGB& loaded) {
    shrunkFromWidth_ = 0;
    shrunkFromHeight_ = 0;
    uint32_t size = 0;
    const void* data = loaded.GetInfo(pxb::plugin::kInfoShrunkFrom, &size);
    if (hasLoadTarget_ && data != nullptr && size == 2 * sizeof(uint32_t)) {
      uint32_t full[2];
      std::memcpy(full, data, sizeof full);
      // Trusted only when it really is larger than what was loaded.
      if (full[0] >= loaded.Width() && full[1] >= loaded.Height() && full[0] > 0 && full[1] > 0) {
        shrunkFromWidth_ = full[0];
        shrunkFromHeight_ = full[1];
      }
    }
    RemoveTag(loaded, pxb::plugin::kInfoShrunkFrom);
    RemoveTag(loaded, pxb::plugin::kInfoLoadTarget);
  }

  // True when the picture's orientation mark (EXIF 5 to 8) shows its stored rows as columns.
  static bool SeenTransposed(const qor_Image64bitRGB& picture) {
    uint32_t size = 0;
    const void* data = picture.GetInfo(ns_qorlib::qor_InfoOrientation, &size);
    if (data == nullptr || size < 4) return false;
    uint8_t bytes[4];
    std::memcpy(bytes, data, 4);
    const uint32_t code = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                          uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    return code >= 5 && code <= 8;
  }

  // Sizes the destination from the operation's prepare section: 1 to call the function, 0 to
  // skip a resize (to nothing, or one Shrink Only leaves the picture out of), -1 (with the reason
  // in *why) when the size cannot be had.
  int Prepare(const PXBOperation& operation, const qor_Image64bitRGB& loaded,
              const qor_Image64bitRGB& source, bool beforeResize, qor_Image64bitRGB& destination,
              std::string* why) {
    const pxb::IniDocument& options = Options(operation.OptionFile().CStr());
    using pxb::options::PrepareSize;
    std::string section = PrepareSize::Section(operation.Name().CStr());
    // A picture shrunk on load is sized as the full picture it stands for, so both paths make
    // the same destination. Up to the resize the shrink was made for, the source is the loaded
    // picture or a gray copy of it; the steps before the resize keep their own size.
    const uint32_t loadedWidth = shrunkFromWidth_ != 0 ? shrunkFromWidth_ : loaded.Width();
    const uint32_t loadedHeight = shrunkFromWidth_ != 0 ? shrunkFromHeight_ : loaded.Height();
    const bool isResize = operation.Name().Equals("Process - Resize");
    const bool standsForFull = shrunkFromWidth_ != 0 && beforeResize && isResize;
    const uint32_t sourceWidth = standsForFull ? shrunkFromWidth_ : source.Width();
    const uint32_t sourceHeight = standsForFull ? shrunkFromHeight_ : source.Height();
    // A missing side keeps the source's own, not the declaration's 0.
    int32_t givenWidth =
        options.ReadInteger(section, PrepareSize::kWidth.name, static_cast<int32_t>(sourceWidth));
    int32_t givenHeight =
        options.ReadInteger(section, PrepareSize::kHeight.name, static_cast<int32_t>(sourceHeight));
    int32_t percentage = options.ReadInteger(section, PrepareSize::kPercentage.name, 0);
    int32_t longSide =
        options.ReadInteger(section, PrepareSize::kLongSide.name, PrepareSize::kLongSide.def);
    bool fitInside =
        options.ReadBool(section, PrepareSize::kFitInside.name, PrepareSize::kFitInside.def);
    bool shrinkOnly =
        options.ReadBool(section, PrepareSize::kShrinkOnly.name, PrepareSize::kShrinkOnly.def);
    for (const auto& [key, value] : {std::pair{PrepareSize::kWidth.name, givenWidth},
                                     std::pair{PrepareSize::kHeight.name, givenHeight},
                                     std::pair{PrepareSize::kLongSide.name, longSide}}) {
      if (value < 0) {
        *why = "[" + section + "] " + key + "=" + std::to_string(value) + " is negative";
        return -1;
      }
    }
    // 64-bit products: a percentage of a large picture must not wrap into a wrong size.
    uint64_t width = static_cast<uint32_t>(givenWidth);
    uint64_t height = static_cast<uint32_t>(givenHeight);
    if (width == 0 && height == 0 && longSide == 0 && isResize) return 0;
    if (longSide > 0) {
      // The other side follows below; a square gets the long side on both.
      bool landscape = sourceWidth >= sourceHeight;
      width = landscape ? static_cast<uint64_t>(longSide) : 0;
      height = landscape ? 0 : static_cast<uint64_t>(longSide);
    } else if (percentage != 0) {
      width = uint64_t{loadedWidth} * width / 100;
      height = uint64_t{loadedHeight} * height / 100;
    }
    if (fitInside && longSide == 0 && width != 0 && height != 0) {
      // The box is meant for the picture as it is seen: a photograph marked as turned a quarter
      // (EXIF 5 to 8) is fitted with the box's sides exchanged.
      if (SeenTransposed(source)) std::swap(width, height);
      // The side that reaches the box first keeps the box's length; the other follows.
      if (uint64_t{sourceWidth} * height <= uint64_t{sourceHeight} * width) {
        width = 0;
      } else {
        height = 0;
      }
    }
    if (width == 0 && height == 0) {
      width = sourceWidth;
      height = sourceHeight;
    } else if (width == 0) {
      width = sourceHeight == 0 ? 0 : uint64_t{sourceWidth} * height / sourceHeight;
      if (width == 0) width = 1;  // a sliver of a picture is still a picture
    } else if (height == 0) {
      height = sourceWidth == 0 ? 0 : uint64_t{sourceHeight} * width / sourceWidth;
      if (height == 0) height = 1;
    }
    if (shrinkOnly) {
      // A picture already within the size is passed on as it is, not resampled at its own size.
      if (width >= sourceWidth && height >= sourceHeight && isResize) return 0;
      width = std::min<uint64_t>(width, sourceWidth);
      height = std::min<uint64_t>(height, sourceHeight);
    }
    // A resize to the size the picture already has would only copy it (a picture shrunk on load
    // to just the new size, such as a half decoded for 50 %): it is passed on instead.
    if (isResize && width == source.Width() && height == source.Height()) return 0;
    if (width != destination.Width() || height != destination.Height()) {
      if (width > UINT32_MAX || height > UINT32_MAX ||
          !destination.SetSize(static_cast<uint32_t>(height), static_cast<uint32_t>(width))) {
        std::string budget = ns_qorlib::qor_MemoryBudget::RefusalReason();
        *why = std::to_string(width) + " x " + std::to_string(height) +
               " pixels: " + (budget.empty() ? "over the pixel limit or out of memory" : budget);
        return -1;
      }
    }
    return 1;
  }

  // A collection whose last picture never reached its save (a failed load, a cancelled run) is
  // closed here, so its frames are written and nothing stays pending.
  void CloseOpenCollections() {
    for (uint32_t k = 0; k < collections_.size(); ++k) {
      if (!collections_[k].pending) continue;
      qor_Image64bitRGB empty;
      Close(k, &empty, false);
    }
  }

  // The format of position k, read once per run.
  const PXBOutputFormat* FormatAt(uint32_t k, const qor_String& path) {
    if (formats_.size() <= k) formats_.resize(k + 1);
    if (!formats_[k]) {
      formats_[k] = std::make_unique<PXBOutputFormat>();
      formats_[k]->Load(path.CStr());
    }
    return formats_[k].get();
  }

  // The log the run accepted for the format ("" for none).
  std::string LogPathOf(uint32_t k, const qor_String& path) {
    if (owner_.plan_ != nullptr) return owner_.plan_->LogFile(path.CStr());
    return FormatAt(k, path)->LogFile().CStr();
  }

  // Appends a log line; a log that cannot take it is reported once.
  void Log(const char* logPath, const char* text) {
    std::string error;
    if (AppendLog(logPath, text, &error)) return;
    if (!failedLogs_.insert(logPath).second) return;
    std::string reason = "cannot write log file " + std::string(logPath) + ": " + error;
    data_.QueueProblem(reason);
    Message(reason);
  }

  // The option file of a step, read once per run.
  const pxb::IniDocument& Options(const std::string& path) {
    auto found = options_.find(path);
    if (found != options_.end()) return found->second;
    pxb::IniDocument& document = options_[path];
    document.Load(path);
    return document;
  }

  PXBConversionThread& owner_;
  PXBConversionData& data_;
  const PXBOutputFormat* format_ = nullptr;
  std::vector<std::unique_ptr<PXBOutputFormat>> formats_;
  std::map<std::string, pxb::IniDocument> options_;
  std::set<std::string> failedLogs_;
  std::vector<Collection> collections_;
  PXBSourceResult result_;              // of the file being converted
  std::string skipNote_;                // why its first skipped save was skipped
  pxb::plugin::LoadTarget loadTarget_;  // what the file being converted is loaded for
  bool hasLoadTarget_ = false;
  uint32_t shrunkFromWidth_ = 0;  // the full size of a picture shrunk on load, else 0
  uint32_t shrunkFromHeight_ = 0;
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
  {
    std::lock_guard<std::mutex> lock(finishLock_);
    finished_.store(true, std::memory_order_release);
  }
  finishedChanged_.notify_all();
}

bool PXBConversionThread::WaitFinished(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(finishLock_);
  return finishedChanged_.wait_for(lock, limit, [this] { return Finished(); });
}
