#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/count_sum.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"
#include "traffic/traffic_line.h"

namespace torva {

// The sums of one day's areas, by tag: the entries in the order they came,
// found through a table of open addressing kept at most half full, so that a
// line's area is found by one hash of its tag and, most often, one compare.
// inOrder() gives the entries in the order of the tags' bytes.
class AreaSumsTable {
 public:
  struct AreaSums {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
  };
  struct Entry {
    AreaTag tag;
    AreaSums sums;
  };
  // Tags in the order of their bytes, compared eight at a time.
  struct TagOrder {
    bool operator()(const AreaTag& a, const AreaTag& b) const;
  };

  // The sums of `tag`, zero where it had none.
  AreaSums& operator[](const AreaTag& tag) {
    if (!slots_.empty()) {
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t at = hashOf(tag) & mask; slots_[at] != 0; at = (at + 1) & mask) {
        Entry& entry = entries_[slots_[at] - 1];
        if (sameTag(entry.tag, tag)) return entry.sums;
      }
    }
    return add(tag);
  }
  // The sums of `tag` set to `sums` where it had none; whether it had none.
  bool tryEmplace(const AreaTag& tag, const AreaSums& sums);
  const AreaSums* find(const AreaTag& tag) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Room for `entries` entries, made at once.
  void reserve(std::size_t entries);

  // The entries in the order they came.
  std::vector<Entry>::iterator begin() { return entries_.begin(); }
  std::vector<Entry>::iterator end() { return entries_.end(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  // The entries, into `entries` in the order of the tags' bytes.
  void inOrder(std::vector<Entry>& entries) const;
  // Whether the entries came in the order of the tags' bytes, as a history
  // read back holds them.
  bool inTagOrder() const { return inTagOrder_; }

  // Whether two tags hold the same bytes, compared eight at a time.
  static bool sameTag(const AreaTag& a, const AreaTag& b) {
    std::uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&a1, a.data() + 7, 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&b1, b.data() + 7, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }

 private:
  // From bytes 0 to 7 and 7 to 14, read as they lie in memory: the high
  // bits of the products depend on every byte, and the slot is taken from
  // them.
  static std::size_t hashOf(const AreaTag& tag) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, tag.data(), 8);
    std::memcpy(&b, tag.data() + 7, 8);
    const std::uint64_t mixed = (a * 0x9E3779B97F4A7C15u) ^ (b * 0xC2B2AE3D27D4EB4Fu);
    return static_cast<std::size_t>(mixed >> 32);
  }
  // The sums of `tag`, which the slots do not find, added with zero sums
  // unless the entries, not yet in slots, hold it.
  AreaSums& add(const AreaTag& tag);
  // Adds `tag` as the last entry; `inOrder`: it comes after the last tag.
  void append(const AreaTag& tag, bool inOrder);
  void index(std::size_t entries);
  void place(std::size_t entry);

  std::vector<Entry> entries_;
  // Each an entry's place plus one, 0 for a free slot; a power of two, or
  // none while the entries are in their tags' order and no line looked one up.
  std::vector<std::uint32_t> slots_;
  bool inTagOrder_ = true;
};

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
class TrafficHistory final : public TrafficSink {
 public:
  using AreaSums = AreaSumsTable::AreaSums;
  using TagOrder = AreaSumsTable::TagOrder;
  struct Day {
    std::uint64_t dupes = 0;
    std::uint64_t badPackets = 0;
    std::optional<LogTime> lastReceived;  // set by the last line that counted received
    std::optional<LogTime> lastSent;
    AreaSumsTable areas;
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
  void take(const TrafficLine& line) override {
    // Most lines are of the day of the line before, which is found again
    // by its texts without a look at the month.
    const std::uint64_t dayAndMonth = dayAndMonthOf(line);
    const std::uint64_t year = yearOf(line);
    if (last_.day == nullptr || last_.dayAndMonth != dayAndMonth || last_.year != year) {
      if (!findDay(line, dayAndMonth, year)) return;
    }
    Day& day = *last_.day;
    if (line.badPacket) {
      addCount(day.badPackets, 1);
      return;
    }
    // As the tally counts them: the duplicates area has no received or sent.
    if ((line.received > 0 || line.sent > 0) && !AreaSumsTable::sameTag(line.tag, kDupesTag)) {
      AreaSums& sums = day.areas[line.tag];
      if (line.received > 0) {
        addCount(sums.received, line.received);
        day.lastReceived = line.time;
      }
      if (line.sent > 0) {
        addCount(sums.sent, line.sent);
        day.lastSent = line.time;
      }
    }
    addCount(day.dupes, line.dupes);
  }

  // Adds the lines `later` took, which follow those of this history in the
  // log: counts add up, and a time the later lines set is the last one.
  void addFollowing(const TrafficHistory& later);

  // The tally a read of every line taken would give on `date`.
  ActivityTally tallyFor(const ReportDate& date, const EchoAreaTable& table) const;

  // Drops the days, of formats with a year, more than 13 months before the
  // month of `date`: they count for nothing on that date or later.
  void prune(const ReportDate& date);

  const std::map<DayKey, Day>& days() const { return days_; }
  // The days to change: the day of the line before is forgotten.
  std::map<DayKey, Day>& days() {
    last_.day = nullptr;
    return days_;
  }
  std::size_t areaEntries() const;

 private:
  static constexpr AreaTag kDupesTag{"DUPES"};

  // The day and month texts of a line as one number, the day in the low two
  // bytes, the month in the next three. Read a byte at a time: a reader has
  // most often just written them so.
  static std::uint64_t dayAndMonthOf(const TrafficLine& line) {
    const auto byte = [](char c, int at) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * at);
    };
    return byte(line.day[0], 0) | byte(line.day[1], 1) | byte(line.month[0], 2) |
           byte(line.month[1], 3) | byte(line.month[2], 4);
  }
  // The year of a line as a number, 0 for none.
  static std::uint64_t yearOf(const TrafficLine& line) {
    return line.year ? std::uint64_t{1} << 32 | static_cast<std::uint32_t>(*line.year) : 0;
  }
  // Makes the day of `line` the day of the line before; false, and nothing
  // changed, for a line of no month.
  bool findDay(const TrafficLine& line, std::uint64_t dayAndMonth, std::uint64_t year);

  // The day of the line before, which the next line most often shares; it
  // is forgotten when the history is copied or its days are dropped.
  struct LastDay {
    std::uint64_t dayAndMonth = 0;  // the line's day and month texts, as one number
    std::uint64_t year = 0;         // as yearOf() gives it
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
