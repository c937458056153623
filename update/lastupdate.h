// When the automatic update check is due, and what the main window does with the update window's
// result. "Last update" is a day count: whole days since 30 December 1899, the fraction the local
// time of day, kept in the machine store as the 8 bytes of an IEEE double.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

inline constexpr double kUpdateIntervalDays = 30.0;

double DayCountFromLocalTime(const std::tm& local);
double DayCountNow();

// The stored bytes as a day count; nullopt for a value of another size or one that is not a
// finite number, which the caller treats like a missing value.
std::optional<double> LastUpdateFromBytes(std::string_view bytes);
// Eight bytes, little-endian, as the Windows registry keeps a REG_BINARY double.
std::string LastUpdateToBytes(double dayCount);

// True when 30 days or more have passed since `lastUpdate`; a missing value counts as exactly
// 30 days ago, so the first start checks.
bool UpdateCheckDue(std::optional<double> lastUpdate, double now);

struct UpdateCheckOutcome {
  bool recordCheck = false;      // write "Last update" := now (write errors are ignored)
  bool closeMainWindow = false;  // an installer is about to replace the program
};
// For the modal result of the update window (kUpdateResultOk, kUpdateResultIgnore, ...).
UpdateCheckOutcome OutcomeOfUpdateCheck(int modalResult);
