// A deterministic share of the sources for one of N workers of a cluster scheduler: each source
// belongs to the shard its FNV-1a 64 hash of its path relative to the scanned folder picks, so
// every worker that sees the same tree on shared storage makes the same split.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct PXBSourceFile;

// Shards are numbered from 0: index in 0 .. count - 1.
struct ShardSpec {
  uint32_t index = 0;
  uint32_t count = 1;
};

// Reads an environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The variable that gives a Kubernetes Indexed Job's completion count (Kubernetes sets only the
// index).
inline constexpr char kShardCountVariable[] = "PIXBROOK_SHARD_COUNT";

// "" when `text` is a usable --shard value ("K/N", "auto", "auto/N"), otherwise why not.
std::string CheckShardText(const std::string& text);
// The shard that `text` names, reading "auto" from JOB_COMPLETION_INDEX (with the count from
// "auto/N" or PIXBROOK_SHARD_COUNT) or from SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_COUNT and
// SLURM_ARRAY_TASK_MIN. False with why when it names none.
bool ResolveShard(const std::string& text, const EnvironmentLookup& environment, ShardSpec* shard,
                  std::string* why);

uint64_t Fnv1a64(std::string_view bytes);
// What the hash is taken of: the path below the scanned folder, or the file name of a source
// added on its own, so that the split does not depend on where the storage is mounted.
std::string ShardKey(const PXBSourceFile& file);
bool InShard(const PXBSourceFile& file, const ShardSpec& shard);
