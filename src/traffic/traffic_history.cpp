#include "traffic/traffic_history.h"

#include <array>
#include <tuple>

#include "base/count_sum.h"

namespace torva {
namespace {

constexpr AreaTag kDupesAreaTag{"DUPES"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// A day with a year counts for nothing once its month is this far behind.
constexpr int kMonthsKept = 13;

bool isDayOfMonth(std::string_view day) {
  if (day.size() != 2 || day[0] < '0' || day[0] > '3' || day[1] < '0' || day[1] > '9') {
    return false;
  }
  const int value = (day[0] - '0') * 10 + (day[1] - '0');
  return value >= 1 && value <= 31;
}

}  // namespace

int monthNumber(std::string_view abbreviation) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == abbreviation) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Bytes 0 to 7 and then 7 to 14, each read as a big-endian number, order
// the tags as their bytes do.
bool TrafficHistory::TagOrder::operator()(const AreaTag& a, const AreaTag& b) const {
  static_assert(AreaTag::kWidth == 15);
  const auto word = [](const AreaTag& tag, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i)
      value = value << 8 | static_cast<unsigned char>(tag[at + i]);
    return value;
  };
  const std::uint64_t a0 = word(a, 0);
  const std::uint64_t b0 = word(b, 0);
  return a0 != b0 ? a0 < b0 : word(a, 7) < word(b, 7);
}

bool operator<(const TrafficHistory::DayKey& a, const TrafficHistory::DayKey& b) {
  const auto order = [](const TrafficHistory::DayKey& k) {
    return std::make_tuple(k.year.has_value(), k.year.value_or(0), monthNumber(k.month.view()),
                           k.day.view());
  };
  return order(a) < order(b);
}

void TrafficHistory::take(const TrafficLine& line) {
  if (monthNumber(line.month.view()) == 0) return;
  DayKey key{line.day, line.month, line.year};
  if (!isDayOfMonth(line.day.view())) key.day = FixedText<2>(kOtherDays);
  if (last_.day == nullptr || !(last_.key == key)) {
    last_.key = key;
    last_.day = &days_[key];
  }
  Day& day = *last_.day;
  if (line.badPacket) {
    addCount(day.badPackets, 1);
    return;
  }
  // As the tally counts them: the duplicates area has no received or sent.
  if (!(line.tag == kDupesAreaTag) && (line.received > 0 || line.sent > 0)) {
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

void TrafficHistory::addFollowing(const TrafficHistory& later) {
  for (const auto& [key, from] : later.days_) {
    Day& day = days_[key];
    addCount(day.dupes, from.dupes);
    addCount(day.badPackets, from.badPackets);
    if (from.lastReceived) day.lastReceived = from.lastReceived;
    if (from.lastSent) day.lastSent = from.lastSent;
    for (const auto& [tag, sums] : from.areas) {
      AreaSums& to = day.areas[tag];
      addCount(to.received, sums.received);
      addCount(to.sent, sums.sent);
    }
  }
}

// Each entry is counted as a traffic line of its own by the tally's one rule.
// Only the lines of today's key set the times, and every line of that key
// counted here carries the time of the last line that counted the same.
ActivityTally TrafficHistory::tallyFor(const ReportDate& date, const EchoAreaTable& table) const {
  ActivityTally tally;
  for (const auto& [key, day] : days_) {
    TrafficLine line;
    line.day = key.day;
    line.month = key.month;
    line.year = key.year;
    if (!ofThisMonth(line, date)) continue;
    for (const auto& [tag, sums] : day.areas) {
      line.tag = tag;
      line.received = sums.received;
      line.sent = 0;
      line.time = day.lastReceived.value_or(LogTime());
      countTraffic(line, date, table, tally);
      line.received = 0;
      line.sent = sums.sent;
      line.time = day.lastSent.value_or(LogTime());
      countTraffic(line, date, table, tally);
    }
    line = TrafficLine{key.day, key.month, key.year, LogTime(), kDupesAreaTag};
    line.dupes = day.dupes;
    countTraffic(line, date, table, tally);
    line.dupes = 0;
    line.badPacket = true;
    // What one bad packet of the day adds, as many times as it had them.
    ActivityTally one;
    countTraffic(line, date, table, one);
    addCount(tally.badPacketsMonth, one.badPacketsMonth * day.badPackets);
    addCount(tally.badPacketsToday, one.badPacketsToday * day.badPackets);
  }
  return tally;
}

void TrafficHistory::prune(const ReportDate& date) {
  const int now = static_cast<int>(date.year4.value()) * 12 + monthNumber(date.monthAbbrev.view());
  last_.day = nullptr;
  std::erase_if(days_, [&](const auto& entry) {
    const DayKey& key = entry.first;
    return key.year && *key.year * 12 + monthNumber(key.month.view()) < now - kMonthsKept;
  });
}

std::size_t TrafficHistory::areaEntries() const {
  std::size_t n = 0;
  for (const auto& entry : days_) n += entry.second.areas.size();
  return n;
}

}  // namespace torva
