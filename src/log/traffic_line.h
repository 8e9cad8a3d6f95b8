#pragma once

#include <cstdint>
#include <optional>

#include "base/fixed_text.h"
#include "log/activity_tally.h"
#include "log/echo_area_table.h"
#include "log/report_date.h"

namespace torva {

// What one log line tells of the mail traffic, in the terms of the bulletins,
// whichever tosser wrote it: the day and month keys the line is dated by (as a
// fixed-column line writes them: "04", "Jan"), the year where the format
// carries one, the time as the bulletins show it, the area and its counts, or
// one bad packet. A line of a foreign format is turned into this; so is a
// fixed-column line, whose counts that do not qualify are zero here.
struct TrafficLine {
  FixedText<2> day;
  FixedText<3> month;
  std::optional<int> year;  // the full year; none for the fixed-column format
  LogTime time;             // "20:15:33", or "20:15" and spaces
  AreaTag tag;              // the first 15 characters of the tosser's tag; blank: no area
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
  std::uint64_t dupes = 0;
  bool badPacket = false;  // the line counts one bad packet and nothing else
};

// Whether `line` is dated this month (and this year, where it carries one).
inline bool ofThisMonth(const TrafficLine& line, const ReportDate& date) {
  return line.month == date.monthAbbrev &&
         (!line.year || static_cast<std::uint64_t>(*line.year) == date.year4.value());
}

// Adds what `line` contributes to `tally`, by the rules of a traffic line: of
// this month, a bad packet counts one; otherwise received and sent (neither
// for the duplicates area, DUPES) add to the totals and to the slot of the
// line's tag, a count above zero received or sent today sets the last
// received or sent time, and the duplicates add to their totals. A line of a
// format with years (every one but the fixed-column format) that names no
// area counts under the slot of the areas echo.lst does not list, so that
// the slots still add up to the totals.
void countTraffic(const TrafficLine& line, const ReportDate& date, const EchoAreaTable& table,
                  ActivityTally& tally);

}  // namespace torva
