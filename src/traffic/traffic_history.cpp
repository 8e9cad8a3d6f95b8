#include "traffic/traffic_history.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/count_sum.h"

namespace torva {
namespace {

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

// The three bytes as one number, the first the lowest, as the table holds them.
constexpr std::uint32_t monthCode(std::string_view text) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16;
}

constexpr std::array<std::uint32_t, 12> kMonthCodes = [] {
  std::array<std::uint32_t, 12> codes{};
  for (std::size_t i = 0; i < kMonths.size(); ++i) codes[i] = monthCode(kMonths[i]);
  return codes;
}();

// Eight bytes of a tag from `at` as one number, the first the highest.
std::uint64_t tagWord(const AreaTag& tag, std::size_t at) {
  std::uint64_t value = 0;
  std::memcpy(&value, tag.data() + at, sizeof value);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
}

}  // namespace

int monthNumber(std::string_view abbreviation) {
  if (abbreviation.size() != 3) return 0;
  const std::uint32_t code = monthCode(abbreviation);
  for (std::size_t i = 0; i < kMonthCodes.size(); ++i) {
    if (kMonthCodes[i] == code) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Bytes 0 to 7 and then 7 to 14, each read as a big-endian number, order
// the tags as their bytes do.
bool AreaSumsTable::TagOrder::operator()(const AreaTag& a, const AreaTag& b) const {
  static_assert(AreaTag::kWidth == 15);
  const std::uint64_t a0 = tagWord(a, 0);
  const std::uint64_t b0 = tagWord(b, 0);
  return a0 != b0 ? a0 < b0 : tagWord(a, 7) < tagWord(b, 7);
}

// Without slots, the entries are in the order of their tags.
const AreaSumsTable::AreaSums* AreaSumsTable::find(const AreaTag& tag) const {
  if (slots_.empty()) {
    const auto at = std::lower_bound(
        entries_.begin(), entries_.end(), tag,
        [](const Entry& entry, const AreaTag& to) { return TagOrder()(entry.tag, to); });
    return at != entries_.end() && sameTag(at->tag, tag) ? &at->sums : nullptr;
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hashOf(tag) & mask; slots_[at] != 0; at = (at + 1) & mask) {
    const Entry& entry = entries_[slots_[at] - 1];
    if (sameTag(entry.tag, tag)) return &entry.sums;
  }
  return nullptr;
}

void AreaSumsTable::reserve(std::size_t entries) { entries_.reserve(entries); }

// The slots for every entry, at most half of them used, for as many
// entries as there is room for; so a free slot is always found.
void AreaSumsTable::index(std::size_t entries) {
  std::size_t slots = 16;
  while (entries * 2 > slots) slots *= 2;
  slots_.assign(slots, 0);
  for (std::size_t k = 0; k < entries_.size(); ++k) place(k);
}

AreaSumsTable::AreaSums& AreaSumsTable::add(const AreaTag& tag) {
  if (slots_.empty()) {
    index(std::max(entries_.capacity(), entries_.size() + 1));
    if (AreaSums* found = const_cast<AreaSums*>(find(tag))) return *found;
  }
  if ((entries_.size() + 1) * 2 > slots_.size()) index(slots_.size());
  append(tag, entries_.empty() || TagOrder()(entries_.back().tag, tag));
  place(entries_.size() - 1);
  return entries_.back().sums;
}

void AreaSumsTable::append(const AreaTag& tag, bool inOrder) {
  inTagOrder_ = inTagOrder_ && inOrder;
  entries_.push_back({tag, {}});
}

void AreaSumsTable::place(std::size_t entry) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hashOf(entries_[entry].tag) & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = static_cast<std::uint32_t>(entry + 1);
}

// Tags that come in their order, as a history read back gives them, are
// kept without slots until a line looks one up.
bool AreaSumsTable::tryEmplace(const AreaTag& tag, const AreaSums& sums) {
  if (slots_.empty() && (entries_.empty() || TagOrder()(entries_.back().tag, tag))) {
    append(tag, true);
    entries_.back().sums = sums;
    return true;
  }
  if (find(tag) != nullptr) return false;
  add(tag) = sums;
  return true;
}

void AreaSumsTable::inOrder(std::vector<Entry>& entries) const {
  entries.assign(entries_.begin(), entries_.end());
  if (inTagOrder_) return;
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return TagOrder()(a.tag, b.tag); });
}

// As (whether it has a year, the year, the month's number, the day text)
// in turn, each looked at only where those before are the same.
bool operator<(const TrafficHistory::DayKey& a, const TrafficHistory::DayKey& b) {
  if (a.year.has_value() != b.year.has_value()) return b.year.has_value();
  if (a.year && *a.year != *b.year) return *a.year < *b.year;
  if (!(a.month == b.month)) {
    const int aMonth = monthNumber(a.month.view());
    const int bMonth = monthNumber(b.month.view());
    if (aMonth != bMonth) return aMonth < bMonth;
  }
  return a.day.view() < b.day.view();
}

bool TrafficHistory::findDay(const TrafficLine& line, std::uint64_t dayAndMonth,
                             std::uint64_t year) {
  if (monthNumber(line.month.view()) == 0) return false;
  DayKey key{line.day, line.month, line.year};
  if (!isDayOfMonth(line.day.view())) key.day = FixedText<2>(kOtherDays);
  // A new day most often has about as many areas as the day before: its
  // table is made for as many, not grown step by step past them.
  const std::size_t areasBefore = last_.day != nullptr ? last_.day->areas.size() : 0;
  const auto [entry, added] = days_.try_emplace(key);
  if (added) entry->second.areas.reserve(areasBefore);
  last_.dayAndMonth = dayAndMonth;
  last_.year = year;
  last_.day = &entry->second;
  return true;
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
    line = TrafficLine{key.day, key.month, key.year, LogTime(), kDupesTag};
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
