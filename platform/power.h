// Shutting the machine down or hibernating it at the end of a run, through systemd-logind.
// PIXBROOK_POWER_COMMAND names a program run instead (with the argument "poweroff" or
// "hibernate"; exit code 0 means success), so tests never touch the machine.
#pragma once

namespace pxb {

enum class PowerAction { kPowerOff, kHibernate };

// True when the system accepted the request (for hibernation: once the machine has resumed).
bool RequestPowerAction(PowerAction action);

}  // namespace pxb
