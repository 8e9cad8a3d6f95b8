#include <gtest/gtest.h>

#include <vector>

#include "port/clock.h"
#include "test_support.h"
#include "traffic/report_date.h"

namespace torva {
namespace {

// Noon UTC is the same calendar day in every time zone from -11 to +11 hours.
TEST(SystemClock, ConvertsMomentsPast2038) {
  struct Case {
    std::int64_t seconds;
    const char* dateText;
  };
  const Case cases[] = {
      {789'307'200, " 5 Jan 1995"},
      {2'147'428'800, "18 Jan 2038"},  // the last noon a 32-bit time holds
      {2'178'964'800, "18 Jan 2039"},  // past it
      {2'178'705'600, "15 Jan 2039"},
      {4'102'488'000, " 1 Jan 2100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(makeReportDate(localDateOf(c.seconds)).dateText.view(), c.dateText) << c.seconds;
  }
}

// Where the system's clock is not the C library's (Windows), the date is the
// clock's, whatever a TZ variable says: a TZ thirteen hours east of every
// Windows zone but a few moves the date for half of every day otherwise.
TEST(SystemClock, TzVariableNeverMovesTheSystemClocksDate) {
  if (!test::systemClockDate()) GTEST_SKIP() << "TZ is this system's own setting";
  std::vector<CalendarDate> dates;
  const std::int64_t start = 1'773'446'400;  // 2026-03-14 00:00 UTC
  for (std::int64_t t = start; t < start + 2 * 86'400; t += 1'800) dates.push_back(localDateOf(t));
  test::setTimeZoneVariable("XXX-13");
  std::size_t at = 0;
  for (std::int64_t t = start; t < start + 2 * 86'400; t += 1'800, ++at) {
    const CalendarDate date = localDateOf(t);
    EXPECT_EQ(date.day, dates[at].day) << t;
    EXPECT_EQ(date.month, dates[at].month) << t;
  }
  const CalendarDate today = SystemClock().today();
  const CalendarDate clock = *test::systemClockDate();
  test::setTimeZoneVariable(nullptr);
  EXPECT_EQ(today.day, clock.day);
  EXPECT_EQ(today.month, clock.month);
  EXPECT_EQ(today.year, clock.year);
}

// Every zone is a whole number of quarter hours from UTC, so the local time
// of day keeps a moment's seconds and its minutes past the quarter hour; the
// local date is the one the system tells for the moment.
TEST(SystemClock, LocalMomentKeepsTheDateAndTheSeconds) {
  for (const std::int64_t t :
       {std::int64_t{789'307'200 + 4'321}, std::int64_t{2'147'483'647} + 3'599,
        std::int64_t{1'773'446'400 + 86'399}}) {
    const LocalMoment local = localMomentOf(t);
    const CalendarDate date = localDateOf(t);
    EXPECT_EQ(local.date.year, date.year) << t;
    EXPECT_EQ(local.date.month, date.month) << t;
    EXPECT_EQ(local.date.day, date.day) << t;
    EXPECT_EQ(local.second, t % 60) << t;
    EXPECT_EQ(local.minute % 15, t / 60 % 15) << t;
    EXPECT_LT(local.hour, 24) << t;
  }
}

}  // namespace
}  // namespace torva
