/*
 * Converts local time into the "Last update" day count and converts that count to and from its
 * eight stored bytes. From it, the code decides when the monthly check is due and what the update
 * window's modal result means for the main window.
 */
#include "update/lastupdate.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "update/Autoupdate.h"

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Counts years from March so that the leap day ends a year; January and February belong to the
  // year before. 1970-01-01 gives 0.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

}  // namespace

double DayCountFromLocalTime(const std::tm& local) {
  // Day 0 is 1899-12-30, so 1900-01-01 at noon gives 2 + 43200 / 86400 = 2.5.
  const int64_t epoch = DaysFromCivil(1899, 12, 30);
  int64_t days =
      DaysFromCivil(int64_t{local.tm_year} + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday)) -
      epoch;
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  return static_cast<double>(days) + seconds / 86400.0;
}

double DayCountNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DayCountFromLocalTime(local);
}

std::optional<double> LastUpdateFromBytes(std::string_view bytes) {
  if (bytes.size() != 8) return std::nullopt;
  uint64_t bits = 0;
  // bytes[0] is the least significant byte, matching LastUpdateToBytes.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
  double value = std::bit_cast<double>(bits);
  // NaN and infinities are refused and so count like a missing value.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string LastUpdateToBytes(double dayCount) {
  uint64_t bits = std::bit_cast<uint64_t>(dayCount);
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
  return bytes;
}

bool UpdateCheckDue(std::optional<double> lastUpdate, double now) {
  // A missing value becomes now minus 30, so the difference is exactly 30 and the check is due.
  double last = lastUpdate.value_or(now - kUpdateIntervalDays);
  return now - last >= kUpdateIntervalDays;
}

UpdateCheckOutcome OutcomeOfUpdateCheck(int modalResult) {
  UpdateCheckOutcome outcome;
  outcome.recordCheck = modalResult == kUpdateResultOk || modalResult == kUpdateResultIgnore;
  outcome.closeMainWindow = modalResult == kUpdateResultOk;
  return outcome;
}
