// When the monthly check is due and what the main window does after the update window.
#include "update/lastupdate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "update/Autoupdate.h"

namespace {

// Fills only the date and time fields; tm_year counts from 1900, tm_mon counts from 0, and every
// other field stays zero.
std::tm Local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// The first row's day is day 0, and the time of day becomes the fraction: 6 hours is 0.25.
// Likewise 13:09:44 is 47384 seconds, which is added as 47384/86400 of a day to day 40848.
TEST(LastUpdateTest, DayCountsCountFromTheLastDaysOf1899) {
  struct Row {
    std::tm local;
    double dayCount;
  } rows[] = {
      {Local(1899, 12, 30), 0.0},
      {Local(1900, 1, 1, 6), 2.25},
      {Local(2000, 1, 1, 12), 36526.5},  // after the leap day of 1900 that never was
      {Local(2011, 11, 1, 13, 9, 44), 40848 + (13 * 3600 + 9 * 60 + 44) / 86400.0},
      {Local(2024, 2, 29, 18), 45351.75},
  };
  for (const Row& row : rows) {
    EXPECT_DOUBLE_EQ(DayCountFromLocalTime(row.local), row.dayCount)
        << row.local.tm_year + 1900 << "-" << row.local.tm_mon + 1 << "-" << row.local.tm_mday;
  }
}

TEST(LastUpdateTest, DueAfterThirtyDaysOrWithoutARecord) {
  const double now = 45351.75;
  EXPECT_TRUE(UpdateCheckDue(std::nullopt, now));
  EXPECT_TRUE(UpdateCheckDue(now - 30.0, now));
  EXPECT_TRUE(UpdateCheckDue(now - 400.0, now));
  EXPECT_FALSE(UpdateCheckDue(now - 29.999, now));
  EXPECT_FALSE(UpdateCheckDue(now, now));
  EXPECT_FALSE(UpdateCheckDue(now + 2.0, now));  // a clock set back waits until it catches up
}

TEST(LastUpdateTest, StoredValueIsALittleEndianDouble) {
  // Takes exactly eight bytes, and the round trip gives back the same double.
  EXPECT_EQ(LastUpdateToBytes(1.0), std::string("\0\0\0\0\0\0\xf0\x3f", 8));
  EXPECT_EQ(LastUpdateFromBytes(LastUpdateToBytes(40848.548425925926)), 40848.548425925926);
  // Unreadable values count as missing.
  EXPECT_EQ(LastUpdateFromBytes(""), std::nullopt);
  // Seven or nine bytes are refused just like empty input; NaN and infinity also count as missing.
  EXPECT_EQ(LastUpdateFromBytes(std::string(7, '\0')), std::nullopt);
  EXPECT_EQ(LastUpdateFromBytes(std::string(9, '\0')), std::nullopt);
  EXPECT_EQ(LastUpdateFromBytes(LastUpdateToBytes(std::numeric_limits<double>::quiet_NaN())),
            std::nullopt);
  EXPECT_EQ(LastUpdateFromBytes(LastUpdateToBytes(std::numeric_limits<double>::infinity())),
            std::nullopt);
}

// Ok records the check and closes the main window, Ignore only records it, and Cancel and a result
// of 0 do neither.
TEST(LastUpdateTest, OkAndIgnoreRecordTheCheckAndOnlyOkCloses) {
  struct Row {
    int modalResult;
    bool record;
    bool close;
  } rows[] = {
      {kUpdateResultOk, true, true},
      {kUpdateResultIgnore, true, false},
      {kUpdateResultCancel, false, false},
      {0, false, false},
  };
  for (const Row& row : rows) {
    UpdateCheckOutcome outcome = OutcomeOfUpdateCheck(row.modalResult);
    EXPECT_EQ(outcome.recordCheck, row.record) << row.modalResult;
    EXPECT_EQ(outcome.closeMainWindow, row.close) << row.modalResult;
  }
}

}  // namespace
