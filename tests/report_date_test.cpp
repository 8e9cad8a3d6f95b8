/*
 * Checks how makeReportDate() turns a calendar date into the padded texts of a report, and that a
 * month with no name leaves the name fields blank.
 */
#include "traffic/report_date.h"

#include <gtest/gtest.h>

namespace torva {
namespace {

TEST(ReportDate, BuildsEveryFormOfTheDate) {
  struct Case {
    CalendarDate date;
    const char* day;
    const char* monthAbbrev;
    const char* dateText;
    const char* monthName;
  };
  // The day is padded with a zero in `day` but with a space in `dateText`, and month names are
  // filled to ten characters: 5 January 1995 gives "05", " 5 Jan 1995" and "January" with three
  // spaces after it.
  const Case cases[] = {
      {{1995, 1, 5}, "05", "Jan", " 5 Jan 1995", "January   "},
      {{2026, 12, 22}, "22", "Dec", "22 Dec 2026", "December  "},
      {{2000, 1, 1}, "01", "Jan", " 1 Jan 2000", "January   "},
      {{1999, 12, 31}, "31", "Dec", "31 Dec 1999", "December  "},
      {{2005, 3, 15}, "15", "Mar", "15 Mar 2005", "March     "},
      {{2024, 9, 10}, "10", "Sep", "10 Sep 2024", "September "},
      {{2024, 5, 1}, "01", "May", " 1 May 2024", "May       "},
  };
  for (const Case& c : cases) {
    const ReportDate r = makeReportDate(c.date);
    SCOPED_TRACE(c.dateText);
    EXPECT_EQ(r.day.text(), c.day);
    EXPECT_EQ(r.monthAbbrev.view(), c.monthAbbrev);
    EXPECT_EQ(r.dateText.view(), c.dateText);
    EXPECT_EQ(r.monthName.view(), c.monthName);
  }
}

TEST(ReportDate, MonthOutsideTheTableLeavesNamesBlank) {
  // Month 13 is one past December.
  const ReportDate r = makeReportDate({2026, 13, 1});
  EXPECT_TRUE(r.monthAbbrev.isBlank());
  EXPECT_TRUE(r.monthName.isBlank());
}

}  // namespace
}  // namespace torva
