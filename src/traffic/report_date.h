#pragma once

#include <cstddef>

#include "base/decimal_field.h"
#include "base/fixed_text.h"
#include "port/clock.h"

namespace torva {

// The widths of the printed date and of the month's name, as the panel and
// the bulletins show them.
inline constexpr std::size_t kDateTextWidth = 11;
inline constexpr std::size_t kMonthNameWidth = 10;

// Today's date in every form the run needs: the day and month keys that log
// lines are matched against, the printed date and the month's name. Taken
// once, at the start of the run.
struct ReportDate {
  DecimalField<2> day;                   // the day key, "01" to "31"
  FixedText<3> monthAbbrev;              // the month key, "Jan" to "Dec"
  DecimalField<4> year4;                 // the full year, for the logs whose lines carry one
  FixedText<kDateTextWidth> dateText;    // " 5 Jan 1995"
  FixedText<kMonthNameWidth> monthName;  // "January   "
};

// Builds the ReportDate of `date`. A month outside 1 to 12 leaves the
// abbreviation and the name blank.
ReportDate makeReportDate(const CalendarDate& date);

// Reads the clock once and builds today's ReportDate.
inline ReportDate takeReportDate(const Clock& clock) { return makeReportDate(clock.today()); }

}  // namespace torva
