#include <gtest/gtest.h>

#include "log/report_date.h"
#include "port/clock.h"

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

TEST(SystemClock, TodayIsAPlausibleDate) {
  const CalendarDate today = SystemClock().today();
  EXPECT_GE(today.year, 2024);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  EXPECT_GE(today.day, 1);
  EXPECT_LE(today.day, 31);
}

}  // namespace
}  // namespace torva
