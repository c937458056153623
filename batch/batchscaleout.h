// The options of pixbrook-batch for scripts and clusters: output names, the folder structure,
// what happens to existing files, a share of the sources (--shard) and a results file (--json).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/batchoption.h"
#include "batch/batchshard.h"
#include "conversion/outputplan.h"

struct BatchScaleOut {
  std::optional<std::string> nameTemplate;  // --name
  bool keepFolders = false;                 // --keep-folders
  std::optional<int32_t> existingFiles;     // --if-exists, as PXBExistingFiles
  std::string shard;                        // --shard as given: "K/N", "auto" or "auto/N"
  std::string jsonFile;                     // --json

  // The naming settings the run imposes on every format.
  PXBNamingOverride Naming() const;
};

std::span<const BatchOption> ScaleOutBatchOptions();

struct PXBSourceFile;

// Numbers the sources for {n} (before the split, so every shard numbers as one run would), then
// keeps those of the shard --shard names. "" or why the run cannot start: a shard that names
// none, a format that collects every picture into one file (it cannot be split), a results file
// that cannot be written.
std::string ApplyScaleOut(const BatchScaleOut& options,
                          const std::vector<std::string>& checkedFormats,
                          std::vector<PXBSourceFile>* files, std::optional<ShardSpec>* shard);
