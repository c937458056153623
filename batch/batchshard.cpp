/*
 * Parses and resolves --shard values and decides which sources a shard keeps. A fixed "K/N" goes
 * straight through Fixed. "auto" first builds such a text from Kubernetes or Slurm variables and
 * passes it through Fixed too, so both paths share the same range checks and messages. Membership
 * hashes each source's ShardKey with FNV-1a and compares the remainder by the count with the
 * index.
 */
#include "batch/batchshard.h"

#include <charconv>

#include "conversion/conversionrun.h"
#include "conversion/outputname.h"

namespace {

// No cluster runs a million workers; a larger count is a typing error.
constexpr uint32_t kMaxShards = 1000000;

bool ParseNumber(std::string_view text, uint64_t* number) {
  if (text.empty()) return false;
  // from_chars into uint64_t rejects a sign, and the end check refuses trailing text, so "12"
  // parses while "12 ", "-1" and "1e3" do not.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *number);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string CheckCount(std::string_view text, uint32_t* count) {
  uint64_t n = 0;
  if (!ParseNumber(text, &n) || n == 0 || n > kMaxShards) {
    return "the shard count must be a number from 1 to " + std::to_string(kMaxShards) +
           ", not \"" + std::string(text) + "\"";
  }
  *count = static_cast<uint32_t>(n);
  return "";
}

bool Fixed(const std::string& text, ShardSpec* shard, std::string* why) {
  size_t slash = text.find('/');
  uint64_t index = 0;
  uint32_t count = 0;
  if (slash == std::string::npos) {
    *why = "expected K/N (shard K of N, K from 0) or auto";
    return false;
  }
  *why = CheckCount(std::string_view(text).substr(slash + 1), &count);
  if (!why->empty()) return false;
  if (!ParseNumber(std::string_view(text).substr(0, slash), &index) || index >= count) {
    *why = "the shard number must be 0 to " + std::to_string(count - 1) + ", not \"" +
           text.substr(0, slash) + "\"";
    return false;
  }
  shard->index = static_cast<uint32_t>(index);
  shard->count = count;
  return true;
}

std::string Variable(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string CheckShardText(const std::string& text) {
  if (text == "auto") return "";
  std::string why;
  ShardSpec shard;
  // Only the count of "auto/N" can be checked now; the index comes from the environment in
  // ResolveShard.
  if (text.rfind("auto/", 0) == 0) {
    uint32_t count = 0;
    return CheckCount(std::string_view(text).substr(5), &count);
  }
  return Fixed(text, &shard, &why) ? "" : why;
}

bool ResolveShard(const std::string& text, const EnvironmentLookup& environment, ShardSpec* shard,
                  std::string* why) {
  if (text != "auto" && text.rfind("auto/", 0) != 0) return Fixed(text, shard, why);
  std::string count = text.size() > 5 ? text.substr(5) : std::string();
  // A Kubernetes index takes precedence over a Slurm one when both are set; its count comes from
  // "auto/N" before PIXBROOK_SHARD_COUNT.
  std::string index = Variable(environment, "JOB_COMPLETION_INDEX");
  if (!index.empty()) {
    if (count.empty()) count = Variable(environment, kShardCountVariable);
    if (count.empty()) {
      *why = "JOB_COMPLETION_INDEX is set, but not the number of shards: give --shard auto/N or "
             "set " + std::string(kShardCountVariable) + " to the job's completions";
      return false;
    }
    if (!Fixed(index + "/" + count, shard, why)) {
      *why = "JOB_COMPLETION_INDEX=" + index + ": " + *why;
      return false;
    }
    return true;
  }
  std::string task = Variable(environment, "SLURM_ARRAY_TASK_ID");
  if (!task.empty()) {
    std::string tasks = Variable(environment, "SLURM_ARRAY_TASK_COUNT");
    std::string first = Variable(environment, "SLURM_ARRAY_TASK_MIN");
    if (count.empty()) count = tasks;
    uint64_t id = 0;
    uint64_t min = 0;
    // A missing SLURM_ARRAY_TASK_MIN leaves min at 0.
    if (!ParseNumber(task, &id) || (!first.empty() && !ParseNumber(first, &min)) || id < min) {
      *why = "SLURM_ARRAY_TASK_ID=" + task + " with SLURM_ARRAY_TASK_MIN=" + first +
             " gives no shard number";
      return false;
    }
    if (count.empty()) {
      *why = "SLURM_ARRAY_TASK_ID is set, but not SLURM_ARRAY_TASK_COUNT: give --shard auto/N";
      return false;
    }
    // Array indices may start anywhere ("--array=1-8"); shards count from the first.
    if (!Fixed(std::to_string(id - min) + "/" + count, shard, why)) {
      *why = "SLURM_ARRAY_TASK_ID=" + task + ": " + *why +
             " (the array's task numbers must have no gaps)";
      return false;
    }
    return true;
  }
  *why = "--shard auto needs a Kubernetes Indexed Job (JOB_COMPLETION_INDEX) or a Slurm job "
         "array (SLURM_ARRAY_TASK_ID), and neither is set";
  return false;
}

uint64_t Fnv1a64(std::string_view bytes) {
  // These are the FNV-1a 64-bit offset basis and prime. Each byte is XORed in before the multiply,
  // so every worker hashing the same key gets the same value.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string ShardKey(const PXBSourceFile& file) {
  return RelativeFolder(file.directory.CStr(), file.scanRoot) + file.name.CStr();
}

bool InShard(const PXBSourceFile& file, const ShardSpec& shard) {
  // With count 1 every remainder is 0, so shard 0 of 1 keeps every source.
  return Fnv1a64(ShardKey(file)) % shard.count == shard.index;
}
