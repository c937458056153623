/*
 * Decides before a run which file each Save operation of each format writes for each source. Build
 * loads every format, checks its name template and fills a table of Targets indexed by source and
 * save. Resolve picks a free name under the existing-file setting and records it in claimed_, the
 * one set shared by all formats. Targets that need the saved size stay late and are settled
 * through ResolveLate while workers run, which is why claimed_ is guarded by claimLock_.
 */
#include "conversion/outputplan.h"

#include "conversion/outputname.h"

#include <set>
#include <utility>

#include "outputformat/Outputformat.h"
#include "platform/filesystem.h"
#include "pluginhost/pluginregistry.h"
#include "plugins/common/outputfile.h"

// A dot counts only inside the last component and not as its first character: "dir.v/x" gives
// "dir.v/x (2)" and "dir/.cfg" gives "dir/.cfg (2)".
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
  std::vector<PXBPlanSource> planned;
  planned.reserve(sources.size());
  // Scan root "" keeps RelativeFolder from adding folders, and number 0 makes {n} the list
  // position.
  for (const std::string& path : sources) planned.push_back({path, "", 0});
  Build(registry, planned, formats);
}

PXBOutputPlan::Target PXBOutputPlan::Resolve(const std::string& first,
                                             int32_t existingFiles) const {
  auto isSource = [&](const std::string& path) {
    // An empty set skips the identity lookup of the candidate.
    if (sourceFiles_.empty()) return false;
    auto identity = pxb::IdentityOf(path);
    return identity && sourceFiles_.count(*identity) != 0;
  };
  auto mode = static_cast<PXBExistingFiles>(existingFiles);
  Target target;
  target.existingFiles = existingFiles;
  // The check and the claim happen under one lock, so two workers settling late names cannot pick
  // the same path.
  std::lock_guard<std::mutex> hold(claimLock_);
  std::string candidate = first;
  // For example, if "out/x.jpg" is already claimed in this run, the loop tries "out/x (2).jpg",
  // then "out/x (3).jpg", until a name is neither claimed nor reported taken. Overwrite and Skip
  // apply only to the first name and only when it is not a source of the run. Numbered names that
  // are taken are passed over in every mode.
  for (uint32_t number = 2;; ++number) {
    bool taken = claimed_.count(candidate) != 0;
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
  // A skipped target claims nothing.
  if (target.action == Action::kWrite) claimed_.insert(candidate);
  return target;
}

PXBOutputPlan::Target PXBOutputPlan::ResolveLate(const std::string& first,
                                                 int32_t existingFiles) const {
  // With no "/", npos + 1 wraps to 0 and the whole path is checked.
  std::string why = CheckExpandedName(first.substr(first.find_last_of('/') + 1));
  if (!why.empty()) {
    Target refused;
    refused.action = Action::kRefuse;
    refused.note = why;
    refused.path = first;
    return refused;
  }
  return Resolve(first, existingFiles);
}

void PXBOutputPlan::Build(const PXBPluginRegistry& registry,
                          const std::vector<PXBPlanSource>& sources,
                          const std::vector<std::string>& formats,
                          const PXBNamingOverride& naming) {
  // Every table from an earlier Build is emptied first, claimed_ under its lock like every other
  // access to it.
  formats_.clear();
  logs_.clear();
  problems_.clear();
  sourceFiles_.clear();
  {
    std::lock_guard<std::mutex> hold(claimLock_);
    claimed_.clear();
  }
  for (const PXBPlanSource& source : sources) {
    // Sources are kept by file identity, which Resolve compares against any candidate that is
    // taken.
    if (auto identity = pxb::IdentityOf(source.path)) sourceFiles_.insert(*identity);
  }

  for (const std::string& formatPath : formats) {
    // A format that is already planned is not planned again.
    if (formats_.count(formatPath) != 0) continue;
    PXBOutputFormat format;
    format.Load(formatPath.c_str());
    std::string directory = format.OutputDirectory().CStr();
    if (directory.empty()) continue;  // the format fails before it saves anything
    if (directory.back() != '/' && directory.back() != '\\') directory += '/';
    // Each setting the run's override holds wins over the format's own.
    std::string nameTemplate = naming.nameTemplate.value_or(format.NameTemplate());
    bool keepFolders = naming.keepFolders.value_or(format.KeepFolders());
    int32_t mode = naming.existingFiles.value_or(format.ExistingFiles());
    std::string templateProblem = CheckNameTemplate(nameTemplate);
    if (!templateProblem.empty()) {
      SetFormatProblem(formatPath, "the format " + formatPath + " cannot name its files: " +
                                       templateProblem);
      continue;
    }
    // The size placeholders cannot be filled until the saver has run, so late targets are only
    // recorded below.
    bool late = NameTemplateNeedsSize(nameTemplate);
    bool wantDate = nameTemplate.find("{date}") != std::string::npos;

    std::vector<std::string> extensions;  // one per Save operation, "" when unknown
    for (uint32_t j = 0; j < format.OperationCount(); ++j) {
      const ns_qorlib::qor_String& name = format.Operation(j)->Name();
      if (!name.StartsWith("Save")) continue;
      extensions.push_back(registry.SaverExtension(registry.IndexOf(name.CStr())));
    }
    FormatPlan& plan = formats_[formatPath];
    plan.saves = static_cast<uint32_t>(extensions.size());
    // A format without Save operations keeps an empty plan, so Find returns null for it.
    if (plan.saves == 0) continue;
    // Collecting formats write one file, named after the first picture.
    size_t planned = format.OutputMode() == kManyToOne ? std::min<size_t>(1, sources.size())
                                                       : sources.size();
    // For a collecting format only source 0 has targets; Find gives null for the other sources
    // because their index falls past the table.
    plan.targets.resize(planned * plan.saves);

    for (size_t i = 0; i < planned; ++i) {
      const PXBPlanSource& source = sources[i];
      size_t slash = source.path.find_last_of('/');
      std::string fileName =
          slash == std::string::npos ? source.path : source.path.substr(slash + 1);
      std::string folder = directory;
      if (keepFolders && slash != std::string::npos) {
        folder += RelativeFolder(source.path.substr(0, slash + 1), source.scanRoot);
      }
      // A template gives the name without extension; the saver's extension follows it.
      std::string requested = folder + fileName;
      std::string expanded;
      if (!nameTemplate.empty()) {
        // A source's own number wins; otherwise {n} counts list positions from 1.
        uint32_t number = source.number != 0 ? source.number : static_cast<uint32_t>(i + 1);
        expanded = ExpandNameTemplate(nameTemplate,
                                      NameFieldsOf(source.path, number, wantDate));
      }
      for (uint32_t s = 0; s < plan.saves; ++s) {
        Target& target = plan.targets[i * plan.saves + s];
        std::string first;
        if (!nameTemplate.empty()) {
          size_t dot = fileName.rfind('.');
          // The saver's extension comes first, else the source's own extension with its dot, and
          // none for a hidden or extensionless name. For example, template "{name}-{n}" with
          // source "in/photo.tif" as number 3 and no known saver extension gives "photo-3.tif".
          std::string extension = !extensions[s].empty() ? extensions[s]
                                  : dot == std::string::npos || dot == 0 ? std::string()
                                                                         : fileName.substr(dot);
          std::string name = expanded + extension;
          // The template's part alone must name something; the extension is no name.
          std::string why = CheckExpandedName(late ? ExpandSizePlaceholders(expanded, 1, 1)
                                                   : expanded);
          if (why.empty()) {
            why = CheckExpandedName(late ? ExpandSizePlaceholders(name, 1, 1) : name);
          }
          if (!why.empty()) {
            target.action = Action::kRefuse;
            target.note = why;
            // A refused target still records the path it asked for.
            target.path = folder + name;
            continue;
          }
          first = folder + name;
        } else {
          first = extensions[s].empty()
                      ? requested
                      : pxb::plugin::OutputFileName(requested.c_str(), extensions[s].c_str());
        }
        if (late) {
          // Late targets are neither resolved nor claimed now; the worker passes the filled path
          // and this mode to ResolveLate.
          target.path = first;
          target.late = true;
          target.existingFiles = mode;
          continue;
        }
        target = Resolve(first, mode);
        // A later save of the same format is asked for the file the earlier one wrote.
        if (nameTemplate.empty() && target.action == Action::kWrite) requested = target.path;
      }
    }
  }
}

const PXBOutputPlan::Target* PXBOutputPlan::Find(const std::string& format, uint32_t sourceIndex,
                                                 uint32_t saveOrdinal) const {
  auto found = formats_.find(format);
  if (found == formats_.end() || saveOrdinal >= found->second.saves) return nullptr;
  // For example, with 2 saves, source 3 and save 1 sit at 3 * 2 + 1 = 7.
  size_t at = size_t{sourceIndex} * found->second.saves + saveOrdinal;
  return at < found->second.targets.size() ? &found->second.targets[at] : nullptr;
}
