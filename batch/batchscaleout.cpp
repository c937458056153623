/*
 * Parses the scale-out options into BatchScaleOut while the command line is read, and applies them
 * once the sources and formats are known. At parse time each handler only checks the text of its
 * value. ApplyScaleOut later checks the results path, numbers the sources, refuses formats that
 * collect into one file and resolves the shard, which may depend on the worker's environment.
 */
#include "batch/batchscaleout.h"

#include <cstdlib>

#include "batch/batchcommandline.h"
#include "batch/batchresults.h"
#include "conversion/conversionrun.h"
#include "batch/batchshard.h"
#include "conversion/outputname.h"
#include "outputformat/Outputformat.h"

namespace {

using Value = BatchOption::Value;

std::string Name(BatchCommandLine& line, std::string_view value) {
  // An empty value is refused, so nameTemplate is either unset or a template that
  // CheckNameTemplate accepted.
  if (value.empty()) return "--name needs a template; without --name the source names are kept";
  std::string why = CheckNameTemplate(std::string(value));
  if (!why.empty()) return "--name \"" + std::string(value) + "\": " + why;
  line.scaleOut.nameTemplate = std::string(value);
  return "";
}

std::string KeepFolders(BatchCommandLine& line, std::string_view) {
  line.scaleOut.keepFolders = true;
  return "";
}

// Only these three lower-case words are accepted; each maps to its constant, stored in the
// optional so that an --if-exists never given stays unset.
std::string IfExists(BatchCommandLine& line, std::string_view value) {
  if (value == "overwrite") {
    line.scaleOut.existingFiles = kExistingOverwrite;
  } else if (value == "skip") {
    line.scaleOut.existingFiles = kExistingSkip;
  } else if (value == "rename") {
    line.scaleOut.existingFiles = kExistingRename;
  } else {
    return "--if-exists takes overwrite, skip or rename, not \"" + std::string(value) + "\"";
  }
  return "";
}

// Only the syntax is checked here. "auto" is resolved from the environment in ApplyScaleOut, so
// parsing succeeds on a machine without cluster variables.
std::string Shard(BatchCommandLine& line, std::string_view value) {
  std::string why = CheckShardText(std::string(value));
  if (!why.empty()) return "--shard \"" + std::string(value) + "\": " + why;
  line.scaleOut.shard = std::string(value);
  return "";
}

std::string Json(BatchCommandLine& line, std::string_view value) {
  if (value.empty()) return "--json needs a file name";
  line.scaleOut.jsonFile = std::string(value);
  return "";
}

constexpr BatchOption kRows[] = {
    {"--name", nullptr, Value::kRequired, "TEMPLATE",
     "output file names without extension: {name} {ext} {width} {height}\n"
     "{n} (running number) {date} (EXIF date or file date, YYYY-MM-DD)",
     &Name},
    {"--keep-folders", nullptr, Value::kNone, nullptr,
     "pictures found below a FOLDER keep their path below the output folder", &KeepFolders},
    {"--if-exists", nullptr, Value::kRequired, "MODE",
     "overwrite, skip or rename an output file from before the run", &IfExists},
    {"--shard", nullptr, Value::kRequired, "K/N|auto",
     "convert shard K of N (K from 0), split by a hash of each path below\n"
     "its FOLDER; auto reads JOB_COMPLETION_INDEX (count: auto/N or\n"
     "PIXBROOK_SHARD_COUNT) or SLURM_ARRAY_TASK_ID/COUNT/MIN",
     &Shard},
    {"--json", nullptr, Value::kRequired, "FILE",
     "write the result of every source as JSON (path, outputs, status, reason)", &Json},
};

}  // namespace

std::span<const BatchOption> ScaleOutBatchOptions() { return kRows; }

PXBNamingOverride BatchScaleOut::Naming() const {
  PXBNamingOverride naming;
  naming.nameTemplate = nameTemplate;
  // keepFolders is written only when true, so without --keep-folders the override keeps its own
  // default.
  if (keepFolders) naming.keepFolders = true;
  naming.existingFiles = existingFiles;
  return naming;
}

std::string ApplyScaleOut(const BatchScaleOut& options,
                          const std::vector<std::string>& checkedFormats,
                          std::vector<PXBSourceFile>* files, std::optional<ShardSpec>* shard) {
  // The results path is checked first, so a bad --json stops the run even without --shard.
  if (!options.jsonFile.empty()) {
    std::string why = CheckResultsPath(options.jsonFile);
    if (!why.empty()) return why;
  }
  // Numbers count from 1 in source order and are set before filtering, so a shard may keep numbers
  // such as 2, 5 and 6, and {n} stays unique across shards.
  for (size_t i = 0; i < files->size(); ++i) (*files)[i].number = static_cast<uint32_t>(i + 1);
  if (options.shard.empty()) return "";
  for (const std::string& path : checkedFormats) {
    PXBOutputFormat format;
    format.Load(path.c_str());
    // Each format file is loaded to read its output mode; one Many to One format refuses the whole
    // sharded run.
    if (format.OutputMode() == kManyToOne) {
      return "--shard: the format " + path +
             " collects every picture into one file (Many to One), which shards cannot split";
    }
  }
  ShardSpec spec;
  std::string why;
  if (!ResolveShard(options.shard, [](const char* name) { return std::getenv(name); }, &spec,
                    &why)) {
    return "--shard " + options.shard + ": " + why;
  }
  std::vector<PXBSourceFile> kept;
  // The moved-from files leave with the old vector in the swap; the shard is stored only once the
  // split has succeeded.
  for (PXBSourceFile& file : *files) {
    if (InShard(file, spec)) kept.push_back(std::move(file));
  }
  files->swap(kept);
  *shard = spec;
  return "";
}
