// A conversion run without any window: starts the workers over the source list and the checked
// formats, gathers their messages, counters and upload requests, pauses and cancels them. The
// main window and the batch converter both drive it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "conversion/Conversionthread.h"
#include "conversion/outputplan.h"
#include "upload/uploadsites.h"

class PXBPluginRegistry;
namespace pxb {
class IniDocument;
}

// Sets the memory that the pictures of a run may take together from the settings ("Conversion",
// "Memory Budget MB"; 0 or missing: half the physical memory, -1: no budget).
void ConfigureMemoryBudget(const pxb::IniDocument& settings);

struct PXBSourceFile {
  ns_qorlib::qor_String name;       // with extension, without directory
  ns_qorlib::qor_String extension;  // upper case
  ns_qorlib::qor_String directory;  // with its trailing separator
  // The folder whose scan found it, with its trailing separator; "" when it was added on its
  // own. Keeping the folder structure writes it at its path relative to this folder.
  std::string scanRoot;
  uint32_t number = 0;  // {n} of a name template; 0: its position in the run, from 1

  // Splits a full path into the three source-list columns.
  static PXBSourceFile FromPath(const std::string& path, const std::string& scanRoot = {});
};

struct PXBUploadRequest {
  pxb::UploadSite Site() const { return static_cast<pxb::UploadSite>(site); }

  int site;  // the number of a pxb::UploadSite
  ns_qorlib::qor_String path;
  ns_qorlib::qor_String user;
  ns_qorlib::qor_String password;
  ns_qorlib::qor_String mime;
};

class PXBConversionRun {
 public:
  enum class StartResult { kStarted, kNoFormats, kNoFiles, kAlreadyRunning };

  struct Totals {
    uint32_t total = 0, succeeded = 0, failed = 0;
    uint32_t damaged = 0;  // source files converted from what a damaged file still held
    uint32_t setupProblems = 0;  // formats that cannot run and logs that cannot be used
  };

  PXBConversionRun(const PXBPluginRegistry& registry, PXBTextLookup text,
                   std::string loadOptionsPath, PXBLiveViewSink* liveView = nullptr);
  PXBConversionRun(const PXBConversionRun&) = delete;
  PXBConversionRun& operator=(const PXBConversionRun&) = delete;
  ~PXBConversionRun();

  // checkedFormats run; every format of the list (checked or not) gets its log file prepared.
  // kNoFormats and kNoFiles start nothing and add no status line.
  StartResult Start(const std::vector<PXBSourceFile>& files,
                    const std::vector<std::string>& checkedFormats,
                    const std::vector<std::string>& allFormats, bool allProcessors);
  // The same on the given processors: one worker each.
  StartResult StartOn(const std::vector<PXBSourceFile>& files,
                      const std::vector<std::string>& checkedFormats,
                      const std::vector<std::string>& allFormats,
                      const std::vector<uint32_t>& processors);

  // Files of the run that no log file may replace, beside its sources and formats: the list
  // files and the options file it was started with.
  void SetProtectedInputs(std::vector<std::string> paths) { protectedInputs_ = std::move(paths); }
  // Naming settings that the next runs use over those of their formats.
  void SetNamingOverride(PXBNamingOverride naming) { naming_ = std::move(naming); }

  // Drains the workers' messages (as status lines) and sums their counters; when every worker
  // has finished it also collects the upload requests and ends the run. Returns the status lines
  // produced since the last call, each starting with "hh:nn:ss ".
  std::vector<std::string> Tick();

  // Blocks until a worker still running finishes or `limit` passes, so a caller polling Tick
  // sees the end of a run at once rather than at its next poll.
  void WaitForWorkers(std::chrono::milliseconds limit);

  void Pause();
  void Resume();
  void Cancel();

  bool Running() const { return !workers_.empty(); }
  bool Paused() const { return paused_; }
  bool Cancelled() const { return cancelled_; }
  const Totals& Total() const { return totals_; }
  // The requests of the last finished run, in worker order (none when it was cancelled).
  const std::vector<PXBUploadRequest>& Uploads() const { return uploads_; }
  // "<path>: <reason>" for each failure and damaged file reported since the last call, in the
  // order each worker met them.
  std::vector<std::string> TakeProblems();
  // What became of each source file finished since the last call, in the order workers finished
  // them.
  std::vector<PXBSourceResult> TakeResults();

  // Positions floor(n*t/T) .. floor(n*(t+1)/T) - 1 of the source list for worker t of T.
  static std::pair<uint32_t, uint32_t> Slice(uint32_t n, uint32_t t, uint32_t workers);

 private:
  void AddStatus(std::vector<std::string>* lines, const std::string& text) const;
  std::string Text(int number) const { return text_ ? text_(number) : std::string(); }
  // Opens (creates or empties) the log of every format that runs, refusing a log that is an input
  // of the run or no regular file; a refusal is a status line and a problem.
  void PrepareLogFiles(const std::vector<std::string>& formats,
                       const std::vector<std::string>& allFormats,
                       const std::vector<std::string>& sources);
  // Marks formats that cannot run (unreadable, no operations, nothing saved).
  void CheckFormats(const std::vector<std::string>& formats);
  void SetupProblem(const std::string& problem);
  PXBConversionThread* NewWorker(uint32_t processor, bool bind);
  void CollectUploads(std::vector<std::string>* lines);

  const PXBPluginRegistry& registry_;
  PXBTextLookup text_;
  std::string loadOptionsPath_;
  PXBLiveViewSink* liveView_;
  std::vector<std::unique_ptr<PXBConversionThread>> workers_;
  std::vector<std::string> pendingLines_;  // produced by Start, Pause, Resume and Cancel
  std::vector<PXBUploadRequest> uploads_;
  std::vector<std::string> problems_;
  std::vector<PXBSourceResult> results_;
  PXBNamingOverride naming_;
  std::vector<std::string> protectedInputs_;
  uint32_t setupProblems_ = 0;
  PXBOutputPlan plan_;
  Totals totals_;
  bool paused_ = false;
  bool cancelled_ = false;
};
