/*
 * Loads one plugin library with dlopen, finds its three exports and checks the function count it
 * reports. Only after Load succeeds do the other methods answer, since they test usable_ and
 * count_. Every call into the plugin sits in a try block, so an exception thrown by it becomes
 * false, null or a skipped load and never reaches the host. FindFunction and LastLoader both read
 * names through FunctionName, one call per index.
 */
#include "pluginhost/stdfuncdll.h"

#include <dlfcn.h>

#include <cstring>
#include <memory>

#include "pluginhost/debuglog.h"

namespace StandardFunctionDLL {

using pxb::plugin::DebugLog;
using pxb::plugin::kNameBufferSize;
using pxb::plugin::PluginFunction;

namespace {

// The deleter of ModuleHandle, so every early return of Load closes the library again.
struct ModuleCloser {
  void operator()(void* module) const { dlclose(module); }
};
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

// A plugin that writes a longer name than allowed lands in this slack instead of our stack.
constexpr size_t kNameSlack = 1024;

}  // namespace

StdFuncDLL::~StdFuncDLL() = default;

bool StdFuncDLL::Load(const char* path) {
  if (module_ != nullptr || path == nullptr) return false;
  path_ = path;
  // Clears any earlier error so that the text read after a failed dlopen belongs to this call.
  dlerror();
  // RTLD_NOW resolves every symbol now, so a library with unresolved ones fails here instead of
  // during a later call; RTLD_LOCAL keeps its symbols from serving libraries loaded after it.
  ModuleHandle module(dlopen(path, RTLD_NOW | RTLD_LOCAL));
  if (!module) {
    const char* reason = dlerror();
    DebugLog("plugin %s skipped: %s", path, reason != nullptr ? reason : "cannot be loaded");
    return false;
  }
  auto count = reinterpret_cast<pxb::plugin::GetExportedFunctionCountFn>(
      dlsym(module.get(), pxb::plugin::kExportCount));
  auto name = reinterpret_cast<pxb::plugin::GetExportedFunctionNameFn>(
      dlsym(module.get(), pxb::plugin::kExportName));
  auto pointer = reinterpret_cast<pxb::plugin::GetExportedFunctionPointerFn>(
      dlsym(module.get(), pxb::plugin::kExportPointer));
  if (count == nullptr || name == nullptr || pointer == nullptr) {
    DebugLog("plugin %s skipped: export %s missing", path,
             count == nullptr  ? pxb::plugin::kExportCount
             : name == nullptr ? pxb::plugin::kExportName
                               : pxb::plugin::kExportPointer);
    return false;
  }
  int32_t functions = -1;
  try {
    functions = count();
  } catch (...) {
    DebugLog("plugin %s skipped: %s threw", path, pxb::plugin::kExportCount);
    return false;
  }
  // With kMaxFunctionCount at 4096, a reported count of 5000 or -1 rejects the library.
  if (functions < 0 || functions > kMaxFunctionCount) {
    DebugLog("plugin %s skipped: reports %d functions", path, static_cast<int>(functions));
    return false;
  }
  // The handle leaves the ModuleHandle only here, so every failure above still closes it.
  module_ = module.release();  // never closed: see the destructor
  countEntry_ = count;
  nameEntry_ = name;
  pointerEntry_ = pointer;
  count_ = functions;
  usable_ = true;
  return true;
}

bool StdFuncDLL::FunctionName(int32_t index, char* name) const {
  // Cleared first so that each false return leaves an empty name.
  std::memset(name, 0, kNameBufferSize);
  if (!usable_ || index < 0 || index >= count_) return false;
  char buffer[kNameBufferSize + kNameSlack] = {};
  try {
    nameEntry_(index, buffer);
  } catch (...) {
    DebugLog("plugin %s: %s(%d) threw", path_.CStr(), pxb::plugin::kExportName,
             static_cast<int>(index));
    return false;
  }
  size_t length = strnlen(buffer, sizeof buffer);
  // A length of kNameBufferSize or more leaves no room for the terminator in `name`, so such a
  // name is refused rather than cut.
  if (length == 0 || length >= kNameBufferSize) {
    if (length != 0) {
      DebugLog("plugin %s: name of function %d is too long", path_.CStr(), static_cast<int>(index));
    }
    return false;
  }
  std::memcpy(name, buffer, length);
  return true;
}

PluginFunction StdFuncDLL::FunctionPointer(int32_t index) const {
  if (!usable_ || index < 0 || index >= count_) return nullptr;
  PluginFunction entry = nullptr;
  try {
    // The plugin signals success with 1; any other answer gives null.
    if (pointerEntry_(index, &entry) != 1) return nullptr;
  } catch (...) {
    return nullptr;
  }
  return entry;
}

PluginFunction StdFuncDLL::FindFunction(const char* displayName) const {
  if (displayName == nullptr) return nullptr;
  char name[kNameBufferSize];
  for (int32_t i = 0; i < count_; ++i) {
    // Stops at the first match, so a duplicate name at a later index is never returned.
    if (FunctionName(i, name) && std::strcmp(name, displayName) == 0) return FunctionPointer(i);
  }
  return nullptr;
}

int32_t StdFuncDLL::LastLoader() const {
  char name[kNameBufferSize];
  int32_t last = -1;
  for (int32_t i = 0; i < count_; ++i) {
    // Overwritten on each match, so the highest index wins.
    if (FunctionName(i, name) && pxb::plugin::HasPrefix(name, pxb::plugin::kLoadPrefix)) last = i;
  }
  return last;
}

}  // namespace StandardFunctionDLL
