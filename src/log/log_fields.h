#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "log/log_format.h"
#include "log/traffic_line.h"

namespace torva {

// Small readers of the pieces foreign log lines are made of, over
// string_view, shared by the formats: fixed digits, English month and day
// names, times of day, counts, calendar dates. Each reads exactly what it is
// given and says no to anything else.

// The value of `text` when it is all decimal digits (at least one), else none.
std::optional<std::uint64_t> digitsValue(std::string_view text);

// A count written in digits: none for anything but 1 to 19 digits, so that
// every count fits and a damaged one is never taken for a number.
inline std::optional<std::uint64_t> countOf(std::string_view text) {
  return text.size() <= 19 ? digitsValue(text) : std::nullopt;
}

// "Jan" to "Dec" as 1 to 12; anything else 0.
int monthOfAbbrev(std::string_view abbrev);
// 1 to 12 as "Jan" to "Dec".
std::string_view monthAbbrevOf(int month);
// Whether `text` is one of "Sun" to "Sat".
bool isDayAbbrev(std::string_view text);

// Seconds since midnight of "HH:MM:SS" (with seconds) or "HH:MM", in range;
// none for anything else.
std::optional<int> secondsOfDay(std::string_view text, bool withSeconds);

// A date of the proleptic Gregorian calendar, as log lines carry it.
struct LogDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const LogDate&, const LogDate&) = default;
};

// Whether year, month and day name a real date (1 Jan 1 to 31 Dec 9999).
bool isRealDate(const LogDate& date);
// Days from 1970-01-01 to `date`, and back.
std::int64_t daysSinceEpoch(const LogDate& date);
LogDate dateOfDays(std::int64_t days);
inline LogDate nextDay(const LogDate& date) { return dateOfDays(daysSinceEpoch(date) + 1); }

// "2025-12-30": a real date with a four-digit year.
std::optional<LogDate> isoDate(std::string_view text);

// A traffic line dated `date` (its day key with a leading zero, its month's
// abbreviation and its year) at `time` as the bulletins show it.
TrafficLine trafficAt(const LogDate& date, std::string_view time);

// Whether `text` holds `word`, looked for by its character at `anchor`: one
// that is rare in the text around it makes the search fast.
inline bool holdsWord(std::string_view text, std::string_view word, std::size_t anchor) {
  for (std::size_t at = text.find(word[anchor], anchor); at != std::string_view::npos;
       at = text.find(word[anchor], at + 1)) {
    if (text.compare(at - anchor, word.size(), word) == 0) return true;
  }
  return false;
}

// `line` without one CR at its end, should the line end have left it there.
inline std::string_view withoutCr(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}
// `text` without the spaces at its start.
inline std::string_view trimmedLeft(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The name of a kind of line and whether lines of it are counted from.
struct LineKind {
  std::string_view name;
  bool used;
};

// Counts of the kinds of line a reader meets, kept by number while the log is
// read (a name looked up per line of a large log costs more than reading the
// line) and handed to LineKinds at the end.
template <std::size_t N>
class KindCounts {
 public:
  explicit constexpr KindCounts(const std::array<LineKind, N>& kinds) : kinds_(kinds) {}

  void count(std::size_t kind) { ++counts_[kind]; }

  // Adds the counts to `kinds` and starts again from zero.
  void handTo(LineKinds& kinds) {
    for (std::size_t i = 0; i < N; ++i) {
      if (counts_[i] == 0) continue;
      auto& map = kinds_[i].used ? kinds.used : kinds.ignored;
      map[std::string(kinds_[i].name)] += counts_[i];
      counts_[i] = 0;
    }
  }

 private:
  const std::array<LineKind, N>& kinds_;
  std::array<std::uint64_t, N> counts_{};
};

}  // namespace torva
