/*
 * Turns pieces of log text into checked numbers and dates, gives area tags stable numbers, and
 * starts the traffic lines that readers fill in. Text parsers report bad input by an empty result,
 * zero or false, so a reader can count a damaged line and go on. Dates pass through one
 * civil-calendar rule, which day arithmetic can use by converting to a day number and back. The
 * tag index keeps its tags in order of arrival beside an open-addressed table that refers to them
 * by position.
 */
#include "formats/log_fields.h"

#include <cstring>

namespace torva {
namespace {

constexpr std::array<std::string_view, 12> kMonthAbbrevs = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kDayAbbrevs = {"Sun", "Mon", "Tue", "Wed",
                                                         "Thu", "Fri", "Sat"};

// Centuries are leap years only when divisible by 400: 2000 is one, 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must already be 1 to 12, since it indexes the table unchecked.
int daysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<int> fixedDigits(std::string_view text, std::size_t width) {
  if (text.size() != width) return std::nullopt;
  const auto value = digitsValue(text);
  return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

}  // namespace

// Reads at most the first and last eight bytes, which overlap in tags of 8 to 15 bytes. Longer
// tags that differ only in the middle collide, so a match on the hash alone proves nothing.
std::uint64_t TagIndex::hashOf(std::string_view tag) {
  std::uint64_t head = 0, tail = 0;
  if (tag.size() >= 8) {
    std::memcpy(&head, tag.data(), 8);
    std::memcpy(&tail, tag.data() + tag.size() - 8, 8);
  } else {
    std::memcpy(&head, tag.data(), tag.size());
  }
  const std::uint64_t mixed = (head * 0x9E3779B97F4A7C15u) ^ (tail + tag.size());
  return (mixed ^ (mixed >> 29)) * 0xBF58476D1CE4E5B9u;
}

// Returns the tag's position and whether it was added just now. A slot holds the position plus
// one, leaving 0 to mean free.
std::pair<std::size_t, bool> TagIndex::find(std::string_view tag) {
  if (slots_.empty()) slots_.assign(64, 0);
  const std::uint64_t hash = hashOf(tag);
  // Works as a remainder only because the table's size is a power of two: 64, then doubled.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(hash >> 40) & mask;; at = (at + 1) & mask) {
    const std::uint32_t held = slots_[at];
    if (held == 0) {
      slots_[at] = static_cast<std::uint32_t>(tags_.size() + 1);
      tags_.emplace_back(tag);
      hashes_.push_back(hash);
      // Keeps the table at most half full, so every probe reaches a free slot; the 33rd tag takes
      // it from 64 to 128.
      if (tags_.size() * 2 > slots_.size()) grow();
      return {tags_.size() - 1, true};
    }
    if (hashes_[held - 1] == hash && tags_[held - 1] == tag) return {held - 1, false};
  }
}

// Reinserts from the stored hashes without comparing tags, as those held are already distinct.
// Positions handed out earlier stay valid.
void TagIndex::grow() {
  slots_.assign(slots_.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t n = 0; n < tags_.size(); ++n) {
    std::size_t at = static_cast<std::size_t>(hashes_[n] >> 40) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<std::uint32_t>(n + 1);
  }
}

// The table keeps its grown size for reuse, but positions start again from 0.
void TagIndex::clear() {
  if (tags_.empty()) return;
  std::fill(slots_.begin(), slots_.end(), 0);
  tags_.clear();
  hashes_.clear();
}

// Case matters; 0 means no such month.
int monthOfAbbrev(std::string_view abbrev) {
  for (std::size_t i = 0; i < kMonthAbbrevs.size(); ++i) {
    if (kMonthAbbrevs[i] == abbrev) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string_view monthAbbrevOf(int month) {
  return month >= 1 && month <= 12 ? kMonthAbbrevs[static_cast<std::size_t>(month - 1)] : "   ";
}

bool isDayAbbrev(std::string_view text) {
  for (std::string_view day : kDayAbbrevs) {
    if (day == text) return true;
  }
  return false;
}

std::optional<int> secondsOfDay(std::string_view text, bool withSeconds) {
  // Read on every line of a log: the digits are taken directly.
  const auto digit = [&](std::size_t at) { return static_cast<unsigned>(text[at]) - '0'; };
  if (text.size() != (withSeconds ? 8u : 5u) || text[2] != ':') return std::nullopt;
  const unsigned hour = digit(0) * 10 + digit(1);
  const unsigned minute = digit(3) * 10 + digit(4);
  if (digit(0) > 9 || digit(1) > 9 || digit(3) > 9 || digit(4) > 9 || hour > 23 || minute > 59) {
    return std::nullopt;
  }
  unsigned second = 0;
  if (withSeconds) {
    second = digit(6) * 10 + digit(7);
    if (text[5] != ':' || digit(6) > 9 || digit(7) > 9 || second > 60) return std::nullopt;
  }
  return static_cast<int>(hour * 3600 + minute * 60 + second);  // 60 seconds: a leap second
}

// The month is tested before daysInMonth() uses it as an index.
bool isRealDate(const LogDate& date) {
  return date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 &&
         date.day >= 1 && date.day <= daysInMonth(date.year, date.month);
}

// The civil-calendar conversions count in eras of 400 years, which repeat.
std::int64_t daysSinceEpoch(const LogDate& date) {
  // Years are counted from March, which puts the leap day last: 1970-01-01 falls in year 1969,
  // shifted month 10, day 306.
  const std::int64_t year = date.month <= 2 ? date.year - 1 : date.year;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t shiftedMonth = date.month > 2 ? date.month - 3 : date.month + 9;
  // Gives the days before each month from March: 0, 31, 61 and so on.
  const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + date.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

LogDate dateOfDays(std::int64_t days) {
  days += 719468;
  // The subtraction makes division round down for negative days too.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing by 365; the last term keeps day 146096, the era's
  // last, in year 399 rather than 400.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

std::optional<LogDate> isoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = fixedDigits(text.substr(0, 4), 4);
  const auto month = fixedDigits(text.substr(5, 2), 2);
  const auto day = fixedDigits(text.substr(8, 2), 2);
  if (!year || !month || !day) return std::nullopt;
  const LogDate date{*year, *month, *day};
  // Refuses well-formed but impossible dates, such as 2025-02-29.
  return isRealDate(date) ? std::optional<LogDate>(date) : std::nullopt;
}

// Sets only the date and time; the caller adds tag and counts. The day is written with two digits,
// 5 as "05".
TrafficLine trafficAt(const LogDate& date, std::string_view time) {
  TrafficLine line;
  const char day[2] = {static_cast<char>('0' + date.day / 10),
                       static_cast<char>('0' + date.day % 10)};
  line.day.assign(std::string_view(day, 2));
  line.month.assign(monthAbbrevOf(date.month));
  line.year = date.year;
  line.time.assign(time);
  return line;
}

}  // namespace torva
