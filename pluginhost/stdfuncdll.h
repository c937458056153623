// One plugin library, loaded by its full path and reached through its three exports.
#pragma once

#include <cstdint>

#include "core/qor_string.h"
#include "pluginhost/plugininterface.h"

namespace StandardFunctionDLL {

class StdFuncDLL {
 public:
  // A library that reports more functions than this is taken to be answering garbage.
  static constexpr int32_t kMaxFunctionCount = 4096;

  StdFuncDLL() = default;
  StdFuncDLL(const StdFuncDLL&) = delete;
  StdFuncDLL& operator=(const StdFuncDLL&) = delete;
  // Leaves the library loaded: images and entry points obtained from it may outlive this object,
  // so libraries stay until the process ends.
  virtual ~StdFuncDLL();

  // Loads the library and looks up the three exports. False, with the library unloaded again,
  // when it cannot be loaded, lacks an export or reports an impossible function count; the reason
  // goes to the debug log.
  bool Load(const char* path);
  bool Usable() const { return usable_; }
  const ns_qorlib::qor_String& Path() const { return path_; }

  // Number of functions; 0 when not usable.
  int32_t Count() const { return count_; }
  // Copies the display name of function `index` into `name` (kNameBufferSize bytes). False, with
  // `name` empty, for an index out of range or a name that is empty or does not end within the
  // buffer.
  bool FunctionName(int32_t index, char* name) const;
  // Entry point of function `index`, or null.
  pxb::plugin::PluginFunction FunctionPointer(int32_t index) const;
  // Entry point of the first function whose name equals displayName byte for byte, or null.
  pxb::plugin::PluginFunction FindFunction(const char* displayName) const;
  // Index of the last function whose name starts with "Load - ", or -1.
  int32_t LastLoader() const;

 private:
  void* module_ = nullptr;
  bool usable_ = false;
  int32_t count_ = 0;
  pxb::plugin::GetExportedFunctionCountFn countEntry_ = nullptr;
  pxb::plugin::GetExportedFunctionNameFn nameEntry_ = nullptr;
  pxb::plugin::GetExportedFunctionPointerFn pointerEntry_ = nullptr;
  ns_qorlib::qor_String path_;
};

}  // namespace StandardFunctionDLL
