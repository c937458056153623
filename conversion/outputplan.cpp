#include "conversion/outputplan.h"

#include <set>
#include <utility>

#include "outputformat/Outputformat.h"
#include "platform/filesystem.h"
#include "pluginhost/pluginregistry.h"
#include "plugins/common/outputfile.h"

std::string PXBOutputPlan::NumberedName(const std::string& path, uint32_t number) {
  size_t slash = path.find_last_of('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(number) + ")" + path.substr(dot);
}

void PXBOutputPlan::Build(const PXBPluginRegistry& registry,
                          const std::vector<std::string>& sources,
                          const std::vector<std::string>& formats) {
  formats_.clear();
  logs_.clear();
  problems_.clear();
  std::set<pxb::FileIdentity> sourceFiles;
  for (const std::string& source : sources) {
    if (auto identity = pxb::IdentityOf(source)) sourceFiles.insert(*identity);
  }
  auto isSource = [&](const std::string& path) {
    if (sourceFiles.empty()) return false;
    auto identity = pxb::IdentityOf(path);
    return identity && sourceFiles.count(*identity) != 0;
  };

  // Every path some save of this run will write, across all formats.
  std::set<std::string> claimed;
  for (const std::string& formatPath : formats) {
    if (formats_.count(formatPath) != 0) continue;
    PXBOutputFormat format;
    format.Load(formatPath.c_str());
    std::string directory = format.OutputDirectory().CStr();
    if (directory.empty()) continue;  // the format fails before it saves anything
    if (directory.back() != '/' && directory.back() != '\\') directory += '/';

    std::vector<std::string> extensions;  // one per Save operation, "" when unknown
    for (uint32_t j = 0; j < format.OperationCount(); ++j) {
      const ns_qorlib::qor_String& name = format.Operation(j)->Name();
      if (!name.StartsWith("Save")) continue;
      extensions.push_back(registry.SaverExtension(registry.IndexOf(name.CStr())));
    }
    FormatPlan& plan = formats_[formatPath];
    plan.saves = static_cast<uint32_t>(extensions.size());
    if (plan.saves == 0) continue;
    // Collecting formats write one file, named after the first picture.
    size_t planned = format.OutputMode() == kManyToOne ? std::min<size_t>(1, sources.size())
                                                       : sources.size();
    plan.targets.resize(planned * plan.saves);
    auto mode = static_cast<PXBExistingFiles>(format.ExistingFiles());

    for (size_t i = 0; i < planned; ++i) {
      size_t slash = sources[i].find_last_of('/');
      std::string requested =
          directory + (slash == std::string::npos ? sources[i] : sources[i].substr(slash + 1));
      for (uint32_t s = 0; s < plan.saves; ++s) {
        Target& target = plan.targets[i * plan.saves + s];
        std::string first = extensions[s].empty()
                                ? requested
                                : pxb::plugin::OutputFileName(requested.c_str(), extensions[s].c_str());
        std::string candidate = first;
        for (uint32_t number = 2;; ++number) {
          bool taken = claimed.count(candidate) != 0;
          bool exists = !taken && pxb::NameTaken(candidate);
          if (!taken && !exists) break;
          if (taken) {
            target.note = first + " is written by another picture of this run";
          } else if (isSource(candidate)) {
            target.note = first + " is a source picture of this run";
          } else if (candidate == first && mode == kExistingOverwrite) {
            break;
          } else if (candidate == first && mode == kExistingSkip) {
            target.action = Action::kSkip;
            target.note = first + " exists";
            break;
          } else if (candidate == first) {
            target.note = first + " exists";
          }
          candidate = NumberedName(first, number);
        }
        target.path = candidate;
        if (target.action == Action::kWrite) claimed.insert(candidate);
        // A later save of the same format is asked for the file the earlier one wrote.
        requested = target.action == Action::kWrite ? candidate : requested;
      }
    }
  }
}

const PXBOutputPlan::Target* PXBOutputPlan::Find(const std::string& format, uint32_t sourceIndex,
                                                 uint32_t saveOrdinal) const {
  auto found = formats_.find(format);
  if (found == formats_.end() || saveOrdinal >= found->second.saves) return nullptr;
  size_t at = size_t{sourceIndex} * found->second.saves + saveOrdinal;
  return at < found->second.targets.size() ? &found->second.targets[at] : nullptr;
}
