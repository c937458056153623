// pixbrook-batch: converts images through output formats from the command line, with the same
// engine, plugins and files as the main program, and no window.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "batch/batchcommandline.h"
#include "batch/batchconsole.h"
#include "batch/batchresults.h"
#include "batch/batchtexts.h"
#include "batch/inlineformat.h"
#include "conversion/conversionrun.h"
#include "conversion/listfiles.h"
#include "conversion/runoptions.h"
#include "platform/appdirectories.h"
#include "platform/atomicfile.h"
#include "platform/filesystem.h"
#include "platform/inifile.h"
#include "platform/power.h"
#include "pluginhost/pluginregistry.h"
#include "upload/Cryptservices.h"
#include "upload/uploadsites.h"

namespace {

// The signal that asked the run to stop (SIGHUP, SIGINT, SIGTERM, or SIGPIPE once standard
// output is gone), or 0. The run then ends like a cancel: every save in progress finishes or
// removes its temporary file, and files written earlier stay as they are.
std::atomic<int> stopSignal{0};

void OnStopSignal(int signal) {
  int none = 0;
  // Only the first signal is kept: a later one finds a non-zero value and leaves it, so the exit
  // code names the signal that began the stop.
  stopSignal.compare_exchange_strong(none, signal);
}

void InstallStopSignals() {
  struct sigaction action {};
  // The handler replaces the default action that would end the process, so the run loop can cancel
  // in order; with SIGPIPE among them, a closed standard output becomes a stop instead of a sudden
  // exit.
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) sigaction(signal, &action, nullptr);
  // Past a file-size limit a write fails like one on a full disk, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
}

// Empty and already absolute paths are returned as they are, and so is any path when getcwd fails.
// Example: "in/a.png" with working folder "/tmp/work" gives "/tmp/work/in/a.png"; "." and ".." are
// kept, not resolved.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

// checkedFormats are the formats the run applies; allFormats also holds inactive entries of a
// format list, and both go to Start.
struct Work {
  std::vector<PXBSourceFile> files;
  std::vector<std::string> checkedFormats;
  std::vector<std::string> allFormats;
  bool sourcesMissing = false;  // a named source, list entry or folder could not be read
};

// Gathers sources and formats; false (after saying why) when the arguments name nothing to do.
bool Gather(const BatchCommandLine& line, const PXBPluginRegistry& registry, BatchConsole& console,
            Work* work) {
  std::vector<std::string> paths;
  // Kept the same length as paths at each step, so paths[i] and scanRoots[i] describe one source.
  std::vector<std::string> scanRoots;  // beside paths: the folder scanned for each, "" for none
  if (!line.listFile.empty()) {
    std::vector<std::string> listed;
    std::vector<std::string> missing;
    if (!ReadSourceListFile(line.listFile, &listed, &missing)) {
      console.Error("cannot read list file " + line.listFile);
      work->sourcesMissing = true;
    }
    for (const std::string& path : missing) {
      // A listed path that exists but was not read is told apart from one that does not exist, so
      // the message says which.
      console.Error(path + ": " +
                    (access(path.c_str(), F_OK) == 0 ? "cannot be read" : "no such file") +
                    " (listed in " + line.listFile + ")");
      work->sourcesMissing = true;
    }
    paths.insert(paths.end(), listed.begin(), listed.end());
  }
  for (const std::string& source : line.sources) {
    if (pxb::IsDirectory(source)) {
      std::vector<std::string> unreadable;
      std::vector<std::string> found =
          ScanFolder(Absolute(source), registry.ReadableExtensions().CStr(), &unreadable);
      for (const std::string& folder : unreadable) {
        console.Error("cannot read folder " + folder);
        work->sourcesMissing = true;
      }
      // Padding first gives earlier paths an empty root, then the second resize gives the new ones
      // this folder. Example: 3 listed paths and 5 found files: scanRoots grows to 3 empty
      // entries, paths to 8, and entries 3 to 7 get the folder.
      scanRoots.resize(paths.size());
      paths.insert(paths.end(), found.begin(), found.end());
      scanRoots.resize(paths.size(), Absolute(source));
    } else if (pxb::IsRegularFile(source) && access(source.c_str(), R_OK) == 0) {
      paths.push_back(Absolute(source));
    } else if (pxb::IsRegularFile(source)) {
      // The file exists but access refused reading, so the standard text for EACCES is shown
      // instead of "no such file".
      console.Error(source + ": " + std::strerror(EACCES));
      work->sourcesMissing = true;
    } else {
      console.Error("no such file or folder: " + source);
      work->sourcesMissing = true;
    }
  }
  // Pads the roots of files named after the last folder, which have no scan root.
  scanRoots.resize(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    work->files.push_back(PXBSourceFile::FromPath(paths[i], scanRoots[i]));
  }

  if (!line.formatList.empty()) {
    std::vector<PXBFormatListEntry> entries;
    std::vector<std::string> dropped;
    // A format list that cannot be read is reported but does not stop gathering; entries read
    // before the failure are still used.
    if (!ReadFormatListFile(line.formatList, &entries, &dropped)) {
      console.Error("cannot read format list " + line.formatList);
      work->sourcesMissing = true;
    }
    for (const std::string& problem : dropped) {
      console.Error(problem);
      work->sourcesMissing = true;
    }
    for (const PXBFormatListEntry& entry : entries) {
      work->allFormats.push_back(entry.definitionPath);
      if (entry.active) work->checkedFormats.push_back(entry.definitionPath);
    }
  }
  for (const std::string& format : line.formatFiles) {
    struct stat st {};
    // When stat fails, the check below reports the path as missing; this branch only names folders
    // and other non-regular files.
    if (stat(format.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      console.Error("format file " + format + ": " +
                    (S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file"));
      work->sourcesMissing = true;
      continue;
    }
    if (!pxb::IsRegularFile(format)) {
      console.Error("no such format file: " + format);
      work->sourcesMissing = true;
      continue;
    }
    // A format given on the command line is always both known and run.
    work->allFormats.push_back(Absolute(format));
    work->checkedFormats.push_back(Absolute(format));
  }
  // Formats are checked before sources, so a run with neither reports the missing format first;
  // both cases end with exit code 2.
  if (work->checkedFormats.empty()) {
    console.Error("no output format to run: give --format FILE.pbf or formats=LIST");
    return false;
  }
  if (work->files.empty()) {
    console.Error("no source images found");
    return false;
  }
  return true;
}

// Saves the inline operations as a format (with its option files) for the main window.
bool WriteInlineFormat(const InlineRecipe& recipe, BatchConsole& console) {
  PXBOutputFormat format;
  pxb::batch::BuildInlineFormat(recipe, &format);
  const std::string path = Absolute(recipe.writeFormat);
  // Cleared so that only an errno set by Save is added to the message, never a leftover value.
  errno = 0;
  if (format.Save(path.c_str()) != PXBOutputFormat::kSaved) {
    console.Error("--write-format " + recipe.writeFormat + ": cannot be written" +
                  (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));
    return false;
  }
  console.Print("format written: " + path);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  BatchCommandLine line = BatchCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
  // Help is printed before the console exists, so it shows even with --quiet, and ends with 0.
  if (line.help) {
    std::fputs(BatchCommandLine::Usage().c_str(), stdout);
    return 0;
  }
  BatchConsole console(line.quiet);
  if (!line.error.empty()) {
    console.Error(line.error + " (see --help)");
    return 2;
  }

  pxb::AppDirectories dirs =
      pxb::AppDirectories::Resolve(pxb::AppDirectories::ExecutableDirectory());
  dirs.CreateWritableFolders();
  pxb::IniDocument settings;
  std::string settingsError;
  // A load that failed without a reason passes silently; either way the defaults are used.
  if (!settings.Load(dirs.SettingsFile(), &settingsError) && !settingsError.empty()) {
    console.Error("settings file " + settingsError + "; the defaults are used");
  }
  InitializeCredentialServices(CredentialPassPhrase(settings).CStr());
  // A language given on the command line (0 or more) wins over the settings; with neither,
  // language 0 is used.
  int language = line.language >= 0 ? line.language : settings.ReadInteger("Layout", "Language", 0);
  BatchTexts texts(dirs.Program(), language);
  if (!texts.Problem().empty()) console.Error(texts.Problem());

  PXBPluginRegistry registry;
  // Plugins are scanned before the inline recipe is checked, because the check and the folder
  // scans need the registry.
  registry.Scan(dirs.Plugins().c_str(), nullptr, "");

  // The inline operations become one more format, saved where only this run reads it.
  pxb::batch::TemporaryFormat inlineFormat;
  const InlineRecipe& recipe = line.inlineFormat;
  if (recipe.Requested()) {
    std::string problem = pxb::batch::CheckInlineRecipe(recipe, registry);
    if (!problem.empty()) {
      console.Error(problem);
      return 2;
    }
    // Without sources the format is only saved for later.
    if (!recipe.writeFormat.empty() && line.sources.empty() && line.listFile.empty()) {
      // Here nothing is converted: the format is written and the program ends with 0, or with 2
      // when it could not be written.
      return WriteInlineFormat(recipe, console) ? 0 : 2;
    }
    PXBOutputFormat format;
    pxb::batch::BuildInlineFormat(recipe, &format);
    problem = inlineFormat.Save(format);
    if (!problem.empty()) {
      console.Error(problem);
      return 2;
    }
    // The temporary format joins the --format files, so Gather checks and runs it like any other.
    line.formatFiles.push_back(inlineFormat.Path());
  }

  Work work;
  if (!Gather(line, registry, console, &work)) return 2;
  std::optional<ShardSpec> shard;
  // A non-empty problem from the scale-out settings refuses the run with 2 before anything is
  // written.
  if (std::string problem = ApplyScaleOut(line.scaleOut, work.checkedFormats, &work.files, &shard);
      !problem.empty()) {
    console.Error(problem);
    return 2;
  }
  // Saved once every argument proved usable, so a refused run leaves no format behind.
  if (recipe.Requested() && !recipe.writeFormat.empty() && !WriteInlineFormat(recipe, console)) {
    return 2;
  }

  // Installed only now: before this point a stop signal ends the process at once, since nothing
  // has been written yet.
  InstallStopSignals();
  ConfigureMemoryBudget(settings);
  PXBConversionRun run(registry, texts.Lookup(), dirs.LoadOptionsFile());
  std::vector<std::string> inputs;
  for (const std::string& path : {line.listFile, line.formatList, line.optionsFile}) {
    if (!path.empty()) inputs.push_back(Absolute(path));
  }
  run.SetProtectedInputs(inputs);
  run.SetNamingOverride(line.scaleOut.Naming());
  pxb::IniDocument options;
  std::string optionsError;
  // A missing or unreadable options file does not stop the run, but sourcesMissing makes the exit
  // code 1.
  if (!line.optionsFile.empty() && !options.Load(line.optionsFile, &optionsError)) {
    console.Error(optionsError.empty() ? "no such options file: " + line.optionsFile
                                       : "options file " + optionsError);
    work.sourcesMissing = true;
  }
  std::vector<PXBSourceResult> results;
  auto started = std::chrono::steady_clock::now();
  run.Start(work.files, work.checkedFormats, work.allFormats, !line.singleProcessor);
  for (;;) {
    // Cancel is called once; Cancelled() keeps later passes from calling it again.
    if (stopSignal.load() != 0 && !run.Cancelled()) run.Cancel();
    for (const std::string& status : run.Tick()) console.Status(status);
    // Failed and damaged files are named even with --quiet.
    for (const std::string& problem : run.TakeProblems()) console.Error(problem);
    for (PXBSourceResult& result : run.TakeResults()) results.push_back(std::move(result));
    const PXBConversionRun::Totals& totals = run.Total();
    console.Progress(totals.succeeded + totals.failed, totals.total, totals.failed);
    // The check comes after draining statuses, problems and results, so the last pass still
    // collects what the finished run left.
    if (!run.Running()) break;
    run.WaitForWorkers(std::chrono::milliseconds(50));
  }
  console.EndProgress();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  // Upload requests gathered by the run are only listed here as not uploaded; this program does
  // not upload them.
  for (const PXBUploadRequest& upload : run.Uploads()) {
    std::string site(pxb::UploadSiteName(upload.Site()));
    std::string account =
        upload.user.Length() > 0 ? std::string(", account ") + upload.user.CStr() : "";
    console.Print("not uploaded (" + site + account + "): " + upload.path.CStr());
  }

  const PXBConversionRun::Totals& totals = run.Total();
  uint32_t done = totals.succeeded + totals.failed;
  char summary[256];
  // The rate divides finished pairs by elapsed seconds, guarded against zero. Example: 120 pairs
  // in 8 s gives 15.00; snprintf cuts the line at 255 characters.
  std::snprintf(
      summary, sizeof summary,
      "pairs: %u, succeeded: %u, failed: %u, damaged files: %u, seconds: %.2f, images per "
      "second: %.2f%s",
      totals.total, totals.succeeded, totals.failed, totals.damaged, seconds,
      seconds > 0 ? done / seconds : 0.0, run.Cancelled() ? " (cancelled)" : "");
  console.Print(summary);

  if (!line.optionsFile.empty() && !run.Cancelled()) {
    PXBRunOptions runOptions;
    ReadRunOptions(options, &runOptions);
    // Power actions follow only an options file and an uncancelled run; turning off wins when both
    // are set.
    if (runOptions.turnOff) {
      pxb::RequestPowerAction(pxb::PowerAction::kPowerOff);
    } else if (runOptions.hibernate) {
      pxb::RequestPowerAction(pxb::PowerAction::kHibernate);
    }
  }
  bool resultsWritten = true;
  if (!line.scaleOut.jsonFile.empty()) {
    std::string why;
    // The results are written even after a cancel, marked as cancelled, and a write failure makes
    // the exit code 1.
    resultsWritten = pxb::WriteFileAtomically(
        Absolute(line.scaleOut.jsonFile),
        ResultsJson(work.files, results, shard ? &*shard : nullptr, run.Cancelled()), &why);
    if (!resultsWritten) console.Error("--json: " + why);
  }
  // A stop signal decides the exit code before anything else: SIGINT (2) gives 130.
  if (stopSignal.load() != 0) return 128 + stopSignal.load();
  // Success needs every pair done without failures, damage or setup problems, every named input
  // found and any results file written.
  bool allDone = totals.failed == 0 && totals.damaged == 0 && totals.setupProblems == 0 &&
                 done == totals.total && !run.Cancelled() && !work.sourcesMissing &&
                 resultsWritten;
  return allDone ? 0 : 1;
}
