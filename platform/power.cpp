/*
 * Runs either the program named by PIXBROOK_POWER_COMMAND with the verb, or busctl asking logind's
 * Manager to power off or hibernate, and counts exit code 0 as success.
 */
#include "platform/power.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"

namespace pxb {

bool RequestPowerAction(PowerAction action) {
  const char* verb = action == PowerAction::kPowerOff ? "poweroff" : "hibernate";
  if (const char* command = std::getenv("PIXBROOK_POWER_COMMAND"); command != nullptr && *command) {
    return RunAndWait({command, verb}) == 0;
  }
  // logind's Manager interface; "false" declines the interactive authorisation prompt.
  const char* method = action == PowerAction::kPowerOff ? "PowerOff" : "Hibernate";
  for (const char* busctl : {"/usr/bin/busctl", "/bin/busctl"}) {
    int code = RunAndWait({busctl, "call", "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", method, "b", "false"});
    // kStillActive means that busctl path could not be started, so the next is tried; any other
    // exit code decides.
    if (code != kStillActive) return code == 0;
  }
  return false;
}

}  // namespace pxb
