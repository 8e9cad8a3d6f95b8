#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"
#include "traffic/traffic_line.h"

namespace torva {

// The traffic of a log kept between runs, in a form from which the tally of
// any later day comes out as a read of the whole log would give it.
//
// The tally depends on the log only through the traffic lines, counted in log
// order, and then only by their day key (the day and month texts, and the
// year where the format has one) and their tag: counts add up (stopping at
// kCountCeiling), and today's last received and sent times are those of the
// last lines of today's key that counted them. So the history holds, per day
// key, the duplicates, the bad packets and those two times (with whether a
// line set them, since a time may be blank), and per day key and tag the
// messages received and sent.
// Tags are kept as text, not slots, so that echo.lst may change between runs.
//
// Bounded: a line whose month is none of "Jan" to "Dec" never counts and is
// not kept; a day text other than "01" to "31" never matches today, so all
// such days of a month share one key ("--"). That makes at most 12 * 32 keys
// for a format without a year; with a year, prune() drops the months that
// can no longer count.
class TrafficHistory : public TrafficSink {
 public:
  struct AreaSums {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
  };
  // Tags in the order of their bytes, compared eight at a time.
  struct TagOrder {
    bool operator()(const AreaTag& a, const AreaTag& b) const;
  };
  struct Day {
    std::uint64_t dupes = 0;
    std::uint64_t badPackets = 0;
    std::optional<LogTime> lastReceived;  // set by the last line that counted received
    std::optional<LogTime> lastSent;
    std::map<AreaTag, AreaSums, TagOrder> areas;
  };
  struct DayKey {
    FixedText<2> day;
    FixedText<3> month;
    std::optional<int> year;
    // In order of year (none first), month, day.
    friend bool operator<(const DayKey& a, const DayKey& b);
    friend bool operator==(const DayKey& a, const DayKey& b) = default;
  };

  // The text a day not of "01" to "31" is kept under.
  static constexpr std::string_view kOtherDays = "--";

  // Adds one traffic line, the next in log order.
  void take(const TrafficLine& line) override;

  // Adds the lines `later` took, which follow those of this history in the
  // log: counts add up, and a time the later lines set is the last one.
  void addFollowing(const TrafficHistory& later);

  // The tally a read of every line taken would give on `date`.
  ActivityTally tallyFor(const ReportDate& date, const EchoAreaTable& table) const;

  // Drops the days, of formats with a year, more than 13 months before the
  // month of `date`: they count for nothing on that date or later.
  void prune(const ReportDate& date);

  const std::map<DayKey, Day>& days() const { return days_; }
  std::map<DayKey, Day>& days() { return days_; }
  std::size_t areaEntries() const;

 private:
  // The day of the line before, which the next line most often shares; it
  // is forgotten when the history is copied or its days are dropped.
  struct LastDay {
    DayKey key;
    Day* day = nullptr;
    LastDay() = default;
    LastDay(const LastDay&) {}
    LastDay& operator=(const LastDay&) {
      day = nullptr;
      return *this;
    }
  };

  std::map<DayKey, Day> days_;
  LastDay last_;
};

// The month number 1 to 12 of a month abbreviation, 0 for any other text.
int monthNumber(std::string_view abbreviation);

}  // namespace torva
