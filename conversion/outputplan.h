// The file every save of a run writes, decided before the run starts and in source-list order,
// so that no output of the run replaces another output or a source of the same run, and the
// names come out the same whether one worker or several do the work.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class PXBPluginRegistry;

class PXBOutputPlan {
 public:
  enum class Action { kWrite, kSkip };
  struct Target {
    std::string path;  // the path the saver is asked to write, with the saver's own extension
    Action action = Action::kWrite;
    std::string note;  // why the path is not the saver's first choice, or why the save is skipped
  };

  // sources: full paths in source-list order; formats: the definition files that run.
  void Build(const PXBPluginRegistry& registry, const std::vector<std::string>& sources,
             const std::vector<std::string>& formats);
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
  std::map<std::string, FormatPlan> formats_;
  std::map<std::string, std::string> logs_;
  std::map<std::string, std::string> problems_;
};
