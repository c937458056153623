/*
 * Calls plugin entry points through one signature taking parallel value and type arrays. Each
 * CallX builds its argument array with slot 0 reserved. CallWith presets the outcome's result and
 * points that slot at it. GuardedCall runs the entry so an exception leaving it becomes a failure
 * flag rather than propagating.
 */
#include "pluginhost/plugincall.h"

namespace pxb::plugin {

namespace {

template <size_t N>
CallOutcome CallWith(PluginFunction entry, void* (&arguments)[N], const int32_t (&types)[N],
                     int32_t presetResult) {
  // The count passed on is N itself, so the arrays must not exceed kMaxArguments.
  static_assert(N <= kMaxArguments);
  CallOutcome outcome;
  // A null entry returns a default outcome without calling anything.
  if (entry == nullptr) return outcome;
  // The preset value stays the result unless the entry writes through slot 0.
  outcome.result = presetResult;
  arguments[0] = &outcome.result;
  outcome.threw = !GuardedCall(entry, arguments, types, static_cast<int32_t>(N));
  return outcome;
}

}  // namespace

bool GuardedCall(PluginFunction entry, void** values, const int32_t* types, int32_t count) {
  if (entry == nullptr) return false;
  try {
    entry(values, types, count);
  } catch (...) {  // a plugin's exception is a failed operation, never the host's problem
    return false;
  }
  return true;
}

CallOutcome CallLoad(PluginFunction entry, const char* path, ns_qorlib::qor_Image* image,
                     const char* loadOptionsPath, int32_t presetResult) {
  void* arguments[] = {nullptr, const_cast<char*>(path), image, const_cast<char*>(loadOptionsPath)};
  return CallWith(entry, arguments, kLoadCall, presetResult);
}

CallOutcome CallProcess(PluginFunction entry, ns_qorlib::qor_Image* destination,
                        const ns_qorlib::qor_Image* source, const char* optionFile) {
  void* arguments[] = {nullptr, destination, const_cast<ns_qorlib::qor_Image*>(source),
                       const_cast<char*>(optionFile)};
  return CallWith(entry, arguments, kProcessCall, 0);
}

CallOutcome CallSave(PluginFunction entry, const char* path, ns_qorlib::qor_Image* image,
                     const char* optionFile) {
  void* arguments[] = {nullptr, const_cast<char*>(path), image, const_cast<char*>(optionFile)};
  return CallWith(entry, arguments, kSaveCall, 0);
}

CallOutcome CallOther(PluginFunction entry, const char* optionFile) {
  void* arguments[] = {nullptr, const_cast<char*>(optionFile)};
  return CallWith(entry, arguments, kOtherCall, 0);
}

}  // namespace pxb::plugin
