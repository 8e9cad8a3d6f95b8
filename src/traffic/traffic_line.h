#pragma once

#include <cstdint>
#include <optional>

#include "base/fixed_text.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"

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

// Where a format's reader hands the traffic it completes, in log order.
class TrafficSink {
 public:
  virtual ~TrafficSink() = default;
  virtual void take(const TrafficLine& line) = 0;

  // Whether traffic dated in `month` (1 to 12) of `year` can count. A sink
  // that counts a single month says no to every other, so that a reader need
  // not build what would be dropped; a reader of a format whose lines carry
  // no year asks with `year` 0, which any year matches.
  bool mayCount(int year, int month) const {
    return month_ == 0 || (month == month_ && (year == 0 || year == year_));
  }

 protected:
  // Counts only the traffic of `month` of `year` from now on.
  void countOnly(int year, int month) {
    year_ = year;
    month_ = month;
  }

 private:
  int year_ = 0;
  int month_ = 0;  // 0: every month counts
};

}  // namespace torva
