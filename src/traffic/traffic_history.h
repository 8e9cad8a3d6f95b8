#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// The sums of one day's areas, by tag: a table of open addressing, so that a
// line's area is found by one hash of its tag and, most often, one compare.
// It is walked in no particular order; inOrder() gives the tags in the order
// of their bytes.
class AreaSumsTable {
 public:
  struct AreaSums {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
  };
  // Tags in the order of their bytes, compared eight at a time.
  struct TagOrder {
    bool operator()(const AreaTag& a, const AreaTag& b) const;
  };

  AreaSumsTable() = default;
  AreaSumsTable(const AreaSumsTable& other);
  AreaSumsTable& operator=(const AreaSumsTable& other);
  AreaSumsTable(AreaSumsTable&& other) noexcept = default;
  AreaSumsTable& operator=(AreaSumsTable&& other) noexcept = default;

  // The sums of `tag`, zero where it had none.
  AreaSums& operator[](const AreaTag& tag) { return *slotFor(tag).first; }
  // The sums of `tag` set to `sums` where it had none; whether it had none.
  bool tryEmplace(const AreaTag& tag, const AreaSums& sums);
  const AreaSums* find(const AreaTag& tag) const;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The entries, tag and sums, into `entries` in the order of the tags' bytes.
  void inOrder(std::vector<std::pair<AreaTag, AreaSums>>& entries) const;

 private:
  struct Slot {
    AreaTag tag;
    bool used = false;
    AreaSums sums;
  };

 public:
  // Walks the entries in table order as (tag, sums).
  template <typename SlotPtr, typename Sums>
  class Iterator {
   public:
    Iterator(SlotPtr at, SlotPtr end) : at_(at), end_(end) { skip(); }
    std::pair<const AreaTag&, Sums&> operator*() const { return {at_->tag, at_->sums}; }
    Iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    void skip() {
      while (at_ != end_ && !at_->used) ++at_;
    }
    SlotPtr at_;
    SlotPtr end_;
  };
  using iterator = Iterator<Slot*, AreaSums>;
  using const_iterator = Iterator<const Slot*, const AreaSums>;
  iterator begin() { return {slots_.get(), slots_.get() + capacity_}; }
  iterator end() { return {slots_.get() + capacity_, slots_.get() + capacity_}; }
  const_iterator begin() const { return {slots_.get(), slots_.get() + capacity_}; }
  const_iterator end() const { return {slots_.get() + capacity_, slots_.get() + capacity_}; }

 private:
  static std::size_t hashOf(const AreaTag& tag);
  static bool sameTag(const AreaTag& a, const AreaTag& b);
  // The sums of `tag`, added as zero where it had none, and whether it was added.
  std::pair<AreaSums*, bool> slotFor(const AreaTag& tag);
  void grow();

  std::unique_ptr<Slot[]> slots_;
  std::size_t capacity_ = 0;  // 0 or a power of two
  std::size_t size_ = 0;
};

class TrafficHistory : public TrafficSink {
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
  // The days to change: the day of the line before is forgotten.
  std::map<DayKey, Day>& days() {
    last_.day = nullptr;
    return days_;
  }
  std::size_t areaEntries() const;

 private:
  // The day of the line before, which the next line most often shares; it
  // is forgotten when the history is copied or its days are dropped.
  struct LastDay {
    std::uint64_t dayAndMonth = 0;  // the line's day and month texts, as one number
    std::optional<int> year;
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
