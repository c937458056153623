// The conversion worker: converts a slice of the source list through every active output format
// on a thread of its own, and reports to the run through queues and counters.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/qor_arrays.h"
#include "core/qor_stringlist.h"
#include "upload/uploadsites.h"

class PXBPluginRegistry;
class PXBOutputPlan;

// Texts by number in the current language.
using PXBTextLookup = std::function<std::string(int number)>;

// Receives every freshly loaded image for display; must copy the pixels before it returns.
class PXBLiveViewSink {
 public:
  virtual ~PXBLiveViewSink() = default;
  virtual void UpdateLiveView(uint32_t width, uint32_t height, const uint64_t* pixels) = 0;
};

// Appends "0x<thread> yy-mm-dd hham/pm:nn:ss: <text>\n" to a log file; all workers share one
// lock so that their lines never interleave. An empty path writes nothing.
// Control characters of the text (a line feed in a file name) are written as "\x0a", so no
// name can forge a line. False, with the system's reason, when the line could not be written.
bool AppendLog(const char* logPath, const char* text, std::string* error = nullptr);
// The text with control characters escaped as "\xNN", for log and status lines.
std::string PrintableText(const std::string& text);
// The log time stamp of the given moment, "yy-mm-dd hham/pm:nn:ss".
std::string LogTimeStamp(std::time_t moment);

// What became of one source file across the formats of a run, for machine-readable reports.
struct PXBSourceResult {
  std::string path;
  std::vector<std::string> outputs;  // every file written for it
  // "converted"; "damaged" (converted from what a damaged file still held); "skipped" (every
  // output existed and was kept); "failed"
  std::string status;
  std::string reason;  // why it failed, was damaged or skipped; "" otherwise
};

class PXBConversionFile {
 public:
  PXBConversionFile(const ns_qorlib::qor_String& name, const ns_qorlib::qor_String& extension,
                    const ns_qorlib::qor_String& directory, uint32_t listIndex = 0)
      : name(name), extension(extension), directory(directory), listIndex(listIndex) {}
  virtual ~PXBConversionFile() = default;

  ns_qorlib::qor_String FullPath() const { return directory + name; }

  ns_qorlib::qor_String name;       // file name with extension
  ns_qorlib::qor_String extension;  // upper case, as the source list shows it
  ns_qorlib::qor_String directory;  // with its trailing separator
  uint32_t listIndex;               // position in the run's source list
};

class PXBConversionData {
 public:
  PXBConversionData() = default;
  PXBConversionData(const PXBConversionData&) = delete;
  PXBConversionData& operator=(const PXBConversionData&) = delete;
  virtual ~PXBConversionData();

  void AddFile(const ns_qorlib::qor_String& name, const ns_qorlib::qor_String& extension,
               const ns_qorlib::qor_String& directory, uint32_t listIndex = 0);
  void AddFormat(const ns_qorlib::qor_String& path) { formats.Add(path, -1); }

  // The oldest queued entry, removed; the empty string when there is none.
  ns_qorlib::qor_String NextMessage();
  ns_qorlib::qor_String NextUploadString();
  // "<full path>: <reason>" for every file that failed or was damaged, oldest first; "" at the end.
  ns_qorlib::qor_String NextProblem();
  void QueueProblem(const std::string& problem);
  void QueueResult(PXBSourceResult result);
  // The oldest queued result, removed; false when there is none.
  bool NextResult(PXBSourceResult* result);

  void QueueMessage(const ns_qorlib::qor_String& message);
  // One upload request: site (its number in decimal), path, user name, password, MIME type.
  void QueueUpload(pxb::UploadSite site, const ns_qorlib::qor_String& path,
                   const ns_qorlib::qor_String& user, const ns_qorlib::qor_String& password,
                   const ns_qorlib::qor_String& mime);

  uint32_t processor = 0;
  std::atomic<uint8_t> cancel{0};
  ns_qorlib::qor_ElementaryArray<PXBConversionFile*> files;
  ns_qorlib::qor_StringArray formats;

 private:
  std::mutex queueLock_;
  ns_qorlib::qor_StringArray messages_;
  ns_qorlib::qor_StringArray uploads_;
  ns_qorlib::qor_StringArray problems_;
  std::vector<PXBSourceResult> results_;
};

class PXBConversionThread {
 public:
  // The registry is shared read-only; loadOptionsPath is the load-options file every loader gets.
  PXBConversionThread(const PXBPluginRegistry* registry, PXBTextLookup text,
                      std::string loadOptionsPath, PXBLiveViewSink* liveView = nullptr);
  PXBConversionThread(const PXBConversionThread&) = delete;
  PXBConversionThread& operator=(const PXBConversionThread&) = delete;
  // Waits for the routine to return; the run cancels a worker before destroying it early.
  virtual ~PXBConversionThread();

  PXBConversionData& Data() { return data_; }
  // Whether to bind the thread to its data's processor (off for extra workers that share one).
  void SetBindToProcessor(bool bind) { bindToProcessor_ = bind; }
  // The names every save writes, shared read-only by the run's workers; without one the savers'
  // own names are used.
  void SetOutputPlan(const PXBOutputPlan* plan) { plan_ = plan; }

  // Starts the routine (a worker is created suspended).
  void Resume();
  // Pause is cooperative: the worker waits at its next check point, never while holding a lock.
  void Pause();
  void Continue();
  bool Paused() const { return paused_; }
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Blocks until the routine has returned or `limit` has passed; true when it has returned.
  bool WaitFinished(std::chrono::milliseconds limit);
  void Join();

  struct Counters {
    std::atomic<uint32_t> total{0}, succeeded{0}, failed{0};
    std::atomic<uint32_t> files{0}, filesSucceeded{0}, filesFailed{0};
    std::atomic<uint32_t> formats{0}, formatsSucceeded{0}, formatsFailed{0};
    std::atomic<uint32_t> damaged{0};  // files converted from what a damaged file still held
  };
  const Counters& Count() const { return counters_; }

 private:
  class Runner;
  void Routine();
  // Blocks while paused; returns false when the worker is to stop.
  bool CheckPoint();

  const PXBPluginRegistry* registry_;
  PXBTextLookup text_;
  std::string loadOptionsPath_;
  PXBLiveViewSink* liveView_;
  const PXBOutputPlan* plan_ = nullptr;
  bool bindToProcessor_ = true;
  PXBConversionData data_;
  Counters counters_;
  std::atomic<bool> finished_{false};
  std::mutex finishLock_;
  std::condition_variable finishedChanged_;
  std::thread thread_;
  std::mutex pauseLock_;
  std::condition_variable pauseChanged_;
  bool paused_ = false;
};
