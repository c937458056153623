/*
 * Drives one conversion run from its start to its end without any window. Start or StartOn resets
 * the run, builds the output plan, checks formats and prepares log files, then splits the source
 * list over worker threads and resumes them. Callers then poll Tick, which moves each worker's
 * messages, problems and results into the run and sums their counters. When every worker reports
 * finished, Tick collects the upload requests and destroys the workers, which makes Running()
 * false again. Pause, Resume and Cancel act on all workers at once and queue a status line for the
 * next Tick.
 */
#include "conversion/conversionrun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "core/qor_memorybudget.h"
#include "outputformat/Outputformat.h"
#include "platform/filesystem.h"
#include "platform/inifile.h"
#include "platform/processors.h"

using ns_qorlib::qor_String;

namespace {

// Numbers passed to the text lookup for status lines; Text returns "" when no lookup was given.
enum Text : int {
  kArchitectureX64 = 1,
  kArchitectureItanium = 2,
  kArchitectureX86 = 3,
  kArchitectureUnknown = 4,
  kArchitectureOther = 5,
  kProcessorCount = 6,
  kProcessorActive = 7,
  kProcessorActiveEnd = 8,
  kRunFinished = 209,
  kUploadQueued = 210,
  kRunStarted = 213,
  kRunPaused = 214,
  kRunResumed = 215,
  kRunCancelled = 216,
};

// Any architecture beyond the four named ones maps to kArchitectureOther.
int ArchitectureText(pxb::ProcessorArchitecture architecture) {
  switch (architecture) {
    case pxb::ProcessorArchitecture::kX64: return kArchitectureX64;
    case pxb::ProcessorArchitecture::kItanium: return kArchitectureItanium;
    case pxb::ProcessorArchitecture::kX86: return kArchitectureX86;
    case pxb::ProcessorArchitecture::kUnknown: return kArchitectureUnknown;
    default: return kArchitectureOther;
  }
}

// Accepts 1 to 9 ASCII digits, so atoi on the result stays below 1,000,000,000 and within int
// range; "" and "12a" are refused.
bool IsDecimal(const qor_String& text) {
  if (text.Length() == 0 || text.Length() > 9) return false;
  for (uint32_t i = 0; i < text.Length(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

// Positive values are megabytes: 512 becomes 512 << 20 = 536870912 bytes, widened to 64 bits
// before the shift so large values cannot overflow. Any negative value passes 0 to SetLimit, and 0
// or a missing key uses DefaultLimit.
void ConfigureMemoryBudget(const pxb::IniDocument& settings) {
  int32_t megabytes = settings.ReadInteger("Conversion", "Memory Budget MB", 0);
  uint64_t bytes = megabytes > 0 ? uint64_t(megabytes) << 20
                   : megabytes < 0 ? 0
                                   : ns_qorlib::qor_MemoryBudget::DefaultLimit();
  ns_qorlib::qor_MemoryBudget::SetLimit(bytes);
}

// Splits at the last '/': "/pics/a.jpg" gives directory "/pics/", name "a.jpg" and extension
// "JPG"; a path without '/' is all name with an empty directory.
PXBSourceFile PXBSourceFile::FromPath(const std::string& path, const std::string& scanRoot) {
  size_t slash = path.find_last_of('/');
  std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The extension follows the last dot only, so "x.tar.gz" gives "GZ" and a name without a dot
  // gives "".
  size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // A non-empty root always ends in '/'; an empty root stays empty.
  std::string root = scanRoot;
  if (!root.empty() && root.back() != '/') root += '/';
  return {qor_String(name.c_str()), qor_String(extension.c_str()), qor_String(directory.c_str()),
          root};
}

PXBConversionRun::PXBConversionRun(const PXBPluginRegistry& registry, PXBTextLookup text,
                                   std::string loadOptionsPath, PXBLiveViewSink* liveView)
    : registry_(registry),
      text_(std::move(text)),
      loadOptionsPath_(std::move(loadOptionsPath)),
      liveView_(liveView) {}

PXBConversionRun::~PXBConversionRun() {
  // Every worker gets the cancel flag before any is destroyed, so the remaining workers are
  // already told to stop while earlier ones are joined.
  for (auto& worker : workers_) worker->Data().cancel = 1;
  while (!workers_.empty()) workers_.pop_back();  // each joins its thread
}

// Products are taken in 64 bits so n * (t + 1) cannot overflow. Slices cover 0..n without gaps or
// overlap: n = 10 over 3 workers gives 0..3, 3..6 and 6..10; with more workers than files some
// slices are empty, n = 2 over 4 giving 0..0, 0..1, 1..1 and 1..2.
std::pair<uint32_t, uint32_t> PXBConversionRun::Slice(uint32_t n, uint32_t t, uint32_t workers) {
  auto first = static_cast<uint32_t>(uint64_t{n} * t / workers);
  auto end = static_cast<uint32_t>(uint64_t{n} * (t + 1) / workers);
  return {first, end};
}

void PXBConversionRun::AddStatus(std::vector<std::string>* lines, const std::string& text) const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct, so the stamp does not depend on shared static storage.
  localtime_r(&now, &local);
  char stamp[16];
  // "hh:mm:ss " is 9 characters plus the terminator, well within the 16-byte buffer.
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d ", local.tm_hour, local.tm_min, local.tm_sec);
  lines->push_back(stamp + text);
}

// Each setup problem appears both as a timestamped status line and in problems_, and is counted
// into Totals::setupProblems by the next Tick.
void PXBConversionRun::SetupProblem(const std::string& problem) {
  AddStatus(&pendingLines_, PrintableText(problem));
  problems_.push_back(PrintableText(problem));
  ++setupProblems_;
}

void PXBConversionRun::CheckFormats(const std::vector<std::string>& formats) {
  std::set<std::string> checked;
  for (const std::string& path : formats) {
    // A path listed twice is checked and reported once.
    if (!checked.insert(path).second) continue;
    PXBOutputFormat format;
    format.Load(path.c_str());
    std::string reason;
    // Reasons are tried in order and the first that applies wins: unreadable definition, missing
    // OperationCount, a declared count of zero or less, then no readable operation.
    if (!format.DefinitionRead()) {
      reason =
          format.DefinitionError().empty() ? std::string("no such file") : format.DefinitionError();
    } else if (format.OperationCountText().empty()) {
      reason = "not a format file (no OperationCount)";
    } else if (format.DeclaredOperationCount() <= 0) {
      reason = "OperationCount=" + format.OperationCountText() + " is not a number of operations";
    } else if (format.OperationCount() == 0) {
      reason = "none of its operations can be read";
    }
    if (reason.empty()) {
      // The plan has refused a format whose output names would leave its folder.
      std::string naming = plan_.FormatProblem(path);
      if (!naming.empty()) SetupProblem(naming);
      continue;
    }
    std::string problem = "format " + path + ": " + reason;
    // The failure is recorded in the plan under the format's path as well as reported as a setup
    // problem.
    plan_.SetFormatProblem(path, problem);
    SetupProblem(problem);
  }
}

void PXBConversionRun::PrepareLogFiles(const std::vector<std::string>& formats,
                                       const std::vector<std::string>& allFormats,
                                       const std::vector<std::string>& sources) {
  // Everything the run reads: a log must never empty one of them.
  std::set<pxb::FileIdentity> inputs;
  // Inputs are kept as file identities rather than paths, so a log reached through another name
  // for an input is still recognised. Paths that cannot be identified, such as ones that do not
  // exist, add nothing.
  auto addInput = [&inputs](const std::string& path) {
    if (auto identity = pxb::IdentityOf(path)) inputs.insert(*identity);
  };
  for (const std::string& path : sources) addInput(path);
  for (const std::string& path : protectedInputs_) addInput(path);
  // Formats that do not run still count as inputs, together with the option file of each of their
  // readable operations.
  for (const std::string& path : allFormats) {
    addInput(path);
    PXBOutputFormat format;
    format.Load(path.c_str());
    for (uint32_t j = 0; j < format.OperationCount(); ++j) {
      addInput(format.Operation(j)->OptionFile().CStr());
    }
  }

  std::set<std::string> prepared;
  for (const std::string& path : formats) {
    // Only formats that run are prepared, each path once.
    if (!prepared.insert(path).second) continue;
    PXBOutputFormat format;
    format.Load(path.c_str());
    std::string log = format.LogFile().CStr();
    if (log.empty()) continue;
    // RunEmptiesLog chooses between emptying the log at start (O_TRUNC) and appending to it
    // (O_APPEND).
    bool overwrite = format.RunEmptiesLog();
    std::string refusal;
    struct stat st {};
    // A log that does not exist yet passes these checks and is created by the open below.
    if (stat(log.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        refusal = "is a folder";
      } else if (!S_ISREG(st.st_mode)) {
        refusal = "is not a regular file";
      } else if (inputs.count(pxb::FileIdentity{st.st_dev, st.st_ino}) != 0) {
        refusal = "is an input of this run";
      }
    }
    if (refusal.empty()) {
      // The file is opened only to create or empty it and to learn whether it can be written; it
      // is closed again at once, and on failure the errno text becomes the refusal.
      int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (overwrite ? O_TRUNC : O_APPEND);
      int fd = open(log.c_str(), flags, 0666);
      if (fd < 0) {
        refusal = std::strerror(errno);
      } else {
        close(fd);
      }
    }
    if (!refusal.empty()) {
      SetupProblem("log file " + log + " of format " + path + " not used: " + refusal);
      // A refused log is stored in the plan as an empty path for its format.
      log.clear();
    }
    plan_.SetLogFile(path, log);
  }
}

// workers_ owns the new worker; the returned pointer stays valid until it is removed from workers_
// by the destructor or at the end of a run in Tick.
PXBConversionThread* PXBConversionRun::NewWorker(uint32_t processor, bool bind) {
  auto worker =
      std::make_unique<PXBConversionThread>(&registry_, text_, loadOptionsPath_, liveView_);
  worker->Data().processor = processor;
  worker->SetBindToProcessor(bind);
  workers_.push_back(std::move(worker));
  return workers_.back().get();
}

PXBConversionRun::StartResult PXBConversionRun::Start(const std::vector<PXBSourceFile>& files,
                                                      const std::vector<std::string>& checkedFormats,
                                                      const std::vector<std::string>& allFormats,
                                                      bool allProcessors) {
  // The same three checks as StartOn, made first so a refused start neither queries processors nor
  // adds lines.
  if (Running()) return StartResult::kAlreadyRunning;
  if (checkedFormats.empty()) return StartResult::kNoFormats;
  if (files.empty()) return StartResult::kNoFiles;
  std::vector<std::string> lines;
  // Without allProcessors the run uses processor 0 only.
  std::vector<uint32_t> processors{0};
  if (allProcessors) {
    pxb::ProcessorInfo info = pxb::QueryProcessors();
    AddStatus(&lines, Text(ArchitectureText(info.architecture)));
    AddStatus(&lines, Text(kProcessorCount) + std::to_string(info.count));
    for (uint32_t p : info.active) {
      // Processor numbers are shown from 1, so processor 0 is listed as 1.
      AddStatus(&lines, Text(kProcessorActive) + std::to_string(p + 1) + Text(kProcessorActiveEnd));
    }
    // An empty active list leaves StartOn to fall back to processor 0.
    processors = info.active;
  }
  StartResult result = StartOn(files, checkedFormats, allFormats, processors);
  // StartOn clears pendingLines_, so the processor lines are kept aside and appended after its
  // run-started line and any setup problems.
  pendingLines_.insert(pendingLines_.end(), lines.begin(), lines.end());
  return result;
}

PXBConversionRun::StartResult PXBConversionRun::StartOn(
    const std::vector<PXBSourceFile>& files, const std::vector<std::string>& checkedFormats,
    const std::vector<std::string>& allFormats, const std::vector<uint32_t>& processorList) {
  if (Running()) return StartResult::kAlreadyRunning;
  if (checkedFormats.empty()) return StartResult::kNoFormats;
  if (files.empty()) return StartResult::kNoFiles;
  // An empty list falls back to processor 0, so at least one slot exists.
  std::vector<uint32_t> processors = processorList.empty() ? std::vector<uint32_t>{0} : processorList;

  cancelled_ = false;
  paused_ = false;
  uploads_.clear();
  totals_ = Totals{};
  // One conversion per format and source file: 3 formats over 40 files gives a total of 120,
  // collecting formats included.
  totals_.total = static_cast<uint32_t>(checkedFormats.size() * files.size());
  pendingLines_.clear();
  AddStatus(&pendingLines_, Text(kRunStarted));
  problems_.clear();
  results_.clear();
  setupProblems_ = 0;

  // A format that collects every image into one file must get its images from one thread, in
  // list order, and be closed once after the last of them. With several workers such formats
  // run on a worker of their own over the whole list; the others share the rest.
  std::vector<std::string> regular, collecting;
  for (const std::string& path : checkedFormats) {
    PXBOutputFormat format;
    format.Load(path.c_str());
    // With a single processor, collecting formats stay with the regular ones, since that one
    // worker already gets the whole list in order.
    bool collects = format.OutputMode() == kManyToOne;
    (collects && processors.size() > 1 ? collecting : regular).push_back(path);
  }

  // Every save's file is named before any worker starts, in source-list order.
  std::vector<std::string> sourcePaths;
  std::vector<PXBPlanSource> planSources;
  sourcePaths.reserve(files.size());
  planSources.reserve(files.size());
  for (const PXBSourceFile& file : files) {
    sourcePaths.push_back(std::string(file.directory.CStr()) + file.name.CStr());
    planSources.push_back({sourcePaths.back(), file.scanRoot, file.number});
  }
  // The plan is built before CheckFormats, which reads plan_.FormatProblem and marks failing
  // formats in it, and before any worker exists.
  plan_.Build(registry_, planSources, checkedFormats, naming_);
  CheckFormats(checkedFormats);
  // allFormats reaches PrepareLogFiles only so the files of unchecked formats cannot be taken as a
  // log.
  PrepareLogFiles(checkedFormats, allFormats, sourcePaths);

  auto n = static_cast<uint32_t>(files.size());
  // Each file carries its position in files, which is the same for every worker that gets it.
  auto addFile = [&files](PXBConversionThread* worker, uint32_t i) {
    const PXBSourceFile& file = files[i];
    worker->Data().AddFile(file.name, file.extension, file.directory, i);
  };
  if (!regular.empty()) {
    auto workers = static_cast<uint32_t>(processors.size());
    for (uint32_t t = 0; t < workers; ++t) {
      // Worker t runs on processors[t]; an empty slice creates no worker, so with 2 files on 4
      // processors only processors[1] and processors[3] get one.
      auto [first, end] = Slice(n, t, workers);
      if (first == end) continue;  // more processors than files
      PXBConversionThread* worker = NewWorker(processors[t], true);
      for (const std::string& path : regular) worker->Data().AddFormat(qor_String(path.c_str()));
      for (uint32_t i = first; i < end; ++i) addFile(worker, i);
    }
  }
  if (!collecting.empty()) {
    // The collecting worker runs on processors[0] with binding turned off and gets every file in
    // list order.
    PXBConversionThread* worker = NewWorker(processors[0], false);
    for (const std::string& path : collecting) worker->Data().AddFormat(qor_String(path.c_str()));
    for (uint32_t i = 0; i < n; ++i) addFile(worker, i);
  }
  // Every worker gets the plan before any is resumed.
  for (auto& worker : workers_) worker->SetOutputPlan(&plan_);
  for (auto& worker : workers_) worker->Resume();
  return StartResult::kStarted;
}

std::vector<std::string> PXBConversionRun::Tick() {
  std::vector<std::string> lines;
  // Lines queued by Start, Pause, Resume or Cancel come first, and pendingLines_ is left empty.
  lines.swap(pendingLines_);
  bool allFinished = true;
  for (auto& worker : workers_) {
    // Read the flag before draining, so no message queued before the end is left behind.
    bool finished = worker->Finished();
    for (qor_String message = worker->Data().NextMessage(); message.Length() > 0;
         message = worker->Data().NextMessage()) {
      AddStatus(&lines, message.CStr());
    }
    for (qor_String problem = worker->Data().NextProblem(); problem.Length() > 0;
         problem = worker->Data().NextProblem()) {
      problems_.push_back(problem.CStr());
    }
    // Each worker's message, problem and result queues are drained fully on every call.
    for (PXBSourceResult result; worker->Data().NextResult(&result);) {
      results_.push_back(std::move(result));
    }
    allFinished = allFinished && finished;
  }
  // With no workers, because no run started or one already ended, nothing more is produced and the
  // last totals are kept.
  if (workers_.empty()) return lines;

  // Totals are rebuilt from each worker's counters on every call rather than added to, so repeated
  // Ticks never count a file twice.
  Totals sum;
  sum.total = totals_.total;
  for (auto& worker : workers_) {
    sum.succeeded += worker->Count().succeeded;
    sum.failed += worker->Count().failed;
    sum.damaged += worker->Count().damaged;
  }
  sum.setupProblems = setupProblems_;
  totals_ = sum;

  // The workers are destroyed only after their uploads are collected, and destroying them makes
  // Running() false.
  if (allFinished) {
    AddStatus(&lines, Text(kRunFinished));
    CollectUploads(&lines);
    while (!workers_.empty()) workers_.pop_back();
    paused_ = false;
  }
  return lines;
}

// Waits on the first unfinished worker only, once, for at most limit; when every worker has
// finished it returns at once.
void PXBConversionRun::WaitForWorkers(std::chrono::milliseconds limit) {
  for (auto& worker : workers_) {
    if (!worker->Finished()) {
      worker->WaitFinished(limit);
      return;
    }
  }
}

// Swapping hands over the list and leaves problems_ empty for the next call.
std::vector<std::string> PXBConversionRun::TakeProblems() {
  std::vector<std::string> problems;
  problems.swap(problems_);
  return problems;
}

std::vector<PXBSourceResult> PXBConversionRun::TakeResults() {
  std::vector<PXBSourceResult> results;
  results.swap(results_);
  return results;
}

void PXBConversionRun::CollectUploads(std::vector<std::string>* lines) {
  for (auto& worker : workers_) {
    PXBConversionData& data = worker->Data();
    for (;;) {
      // Each request is five strings taken in this fixed order; all five are read even when the
      // request is then dropped, so the queue stays aligned.
      PXBUploadRequest request;
      qor_String site = data.NextUploadString();
      request.path = data.NextUploadString();
      request.user = data.NextUploadString();
      request.password = data.NextUploadString();
      request.mime = data.NextUploadString();
      // An empty path ends this worker's queue.
      if (request.path.Length() == 0) break;
      // A site that is not 1 to 9 digits drops the request; after a cancel every request is
      // drained and dropped, so uploads_ stays empty.
      if (!IsDecimal(site) || cancelled_) continue;
      request.site = std::atoi(site.CStr());
      AddStatus(lines, Text(kUploadQueued) + request.path.CStr());
      uploads_.push_back(std::move(request));
    }
  }
}

void PXBConversionRun::Pause() {
  // Pausing when no run is active or it is already paused does nothing and adds no line.
  if (!Running() || paused_) return;
  AddStatus(&pendingLines_, Text(kRunPaused));
  for (auto& worker : workers_) worker->Pause();
  paused_ = true;
}

void PXBConversionRun::Resume() {
  if (!paused_) return;
  AddStatus(&pendingLines_, Text(kRunResumed));
  // paused_ is cleared before the workers continue.
  paused_ = false;
  for (auto& worker : workers_) worker->Continue();
}

void PXBConversionRun::Cancel() {
  if (!Running()) return;
  // Cancel does nothing when no run is active.
  AddStatus(&pendingLines_, Text(kRunCancelled));
  for (auto& worker : workers_) worker->Data().cancel = 1;
  // Paused workers are continued so they run again and can act on the cancel flag; this also
  // queues the resumed line after the cancelled line.
  if (paused_) Resume();
  // cancelled_ stays set after the run ends and is cleared only by the next StartOn;
  // CollectUploads reads it at the end of the run.
  cancelled_ = true;
}
