// The file every save of a run writes, decided before the run starts and in source-list order,
// so that no output of the run replaces another output or a source of the same run, and the
// names come out the same whether one worker or several do the work.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/filesystem.h"

class PXBPluginRegistry;

// A source as the plan names its outputs.
struct PXBPlanSource {
  std::string path;
  std::string scanRoot;  // the folder scanned to find it, with "/"; "" when added on its own
  uint32_t number = 0;   // {n}; 0: its position in the list, from 1
};

// Naming settings a run imposes on every format it runs, over what the formats say.
struct PXBNamingOverride {
  std::optional<std::string> nameTemplate;
  std::optional<bool> keepFolders;
  std::optional<int32_t> existingFiles;
};

class PXBOutputPlan {
 public:
  // kRefuse: the name the format asks for cannot be used; the pair fails with the note.
  enum class Action { kWrite, kSkip, kRefuse };
  struct Target {
    std::string path;  // the path the saver is asked to write, with the saver's own extension
    Action action = Action::kWrite;
    std::string note;  // why the path is not the saver's first choice, or why the save is skipped
    // The path still holds {width} or {height}: the worker fills them in and resolves the
    // name with ResolveLate when it saves.
    bool late = false;
    int32_t existingFiles = 0;  // the setting that decides about an existing file
  };

  // sources in source-list order; formats: the definition files that run.
  void Build(const PXBPluginRegistry& registry, const std::vector<PXBPlanSource>& sources,
             const std::vector<std::string>& formats, const PXBNamingOverride& naming = {});
  // The same for full paths added on their own, with the formats' naming settings.
  void Build(const PXBPluginRegistry& registry, const std::vector<std::string>& sources,
             const std::vector<std::string>& formats);
  // Settles the name of a late target once its size is known; safe from any worker.
  Target ResolveLate(const std::string& first, int32_t existingFiles) const;
  // The target of the saveOrdinal-th Save operation (0-based) of format for the source at
  // sourceIndex, or null when the plan has none (the worker then keeps the saver's own name).
  const Target* Find(const std::string& format, uint32_t sourceIndex, uint32_t saveOrdinal) const;

  // The log file the run opened for a format, "" when it has none or it was refused.
  void SetLogFile(const std::string& format, const std::string& log) { logs_[format] = log; }
  std::string LogFile(const std::string& format) const {
    auto found = logs_.find(format);
    return found == logs_.end() ? std::string() : found->second;
  }
  // Why a format cannot run at all ("" when it can); each of its pairs fails.
  void SetFormatProblem(const std::string& format, const std::string& problem) {
    problems_[format] = problem;
  }
  std::string FormatProblem(const std::string& format) const {
    auto found = problems_.find(format);
    return found == problems_.end() ? std::string() : found->second;
  }

  // "dir/x.jpg", 2 -> "dir/x (2).jpg"; the number goes before the extension of the file name.
  static std::string NumberedName(const std::string& path, uint32_t number);

 private:
  struct FormatPlan {
    uint32_t saves = 0;
    std::vector<Target> targets;  // [source * saves + ordinal]
  };
  // The target for `first` under the existing-file setting, claiming its path.
  Target Resolve(const std::string& first, int32_t existingFiles) const;

  std::map<std::string, FormatPlan> formats_;
  std::set<pxb::FileIdentity> sourceFiles_;
  // Every path some save of this run writes, across all formats; late names join during the run.
  mutable std::mutex claimLock_;
  mutable std::set<std::string> claimed_;
  std::map<std::string, std::string> logs_;
  std::map<std::string, std::string> problems_;
};
