/*
 * Turns a calendar date into the day and month keys, the four-digit year and the printed date,
 * finding the month's texts in a table by its two-digit number.
 */
#include "traffic/report_date.h"

#include <array>
#include <string>
#include <string_view>

namespace torva {
namespace {

struct MonthEntry {
  std::string_view number;
  std::string_view abbrev;
  std::string_view name;
};

constexpr std::array<MonthEntry, 12> kMonths{{
    {"01", "Jan", "January"},
    {"02", "Feb", "February"},
    {"03", "Mar", "March"},
    {"04", "Apr", "April"},
    {"05", "May", "May"},
    {"06", "Jun", "June"},
    {"07", "Jul", "July"},
    {"08", "Aug", "August"},
    {"09", "Sep", "September"},
    {"10", "Oct", "October"},
    {"11", "Nov", "November"},
    {"12", "Dec", "December"},
}};

// A negative number becomes 0, as the cast alone would wrap it to a huge value with unrelated last
// digits.
std::uint64_t unsignedOf(int n) { return n < 0 ? 0 : static_cast<std::uint64_t>(n); }

}  // namespace

ReportDate makeReportDate(const CalendarDate& date) {
  ReportDate r;
  const DecimalField<2> month(unsignedOf(date.month) % 100);
  r.day = DecimalField<2>(unsignedOf(date.day) % 100);
  for (const MonthEntry& entry : kMonths) {
    if (month.text() == entry.number) {
      r.monthAbbrev.assign(entry.abbrev);
      r.monthName.assign(entry.name);
    }
  }
  // The full year of the system date, not a two-digit year in a fixed century.
  r.year4 = DecimalField<4>(unsignedOf(date.year) % 10000);
  // Reads the fields set above, so it comes last: 2 characters of day, 3 of month, 4 of year and
  // two blanks fill the 11 of kDateTextWidth.
  r.dateText.assign(edit(r.day.value(), kDayMask) + ' ' + std::string(r.monthAbbrev.view()) + ' ' +
                    std::string(r.year4.text()));
  return r;
}

}  // namespace torva
