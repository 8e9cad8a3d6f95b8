#include "traffic/traffic_history.h"

#include <algorithm>
#include <array>
#include <cstring>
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
  for (std::size_t i = 0; i < 8; ++i) value = value << 8 | static_cast<unsigned char>(tag[at + i]);
  return value;
}

// The day and month texts of a line as one number, the day in the low two
// bytes, the month in the next three.
std::uint64_t dayAndMonthOf(const TrafficLine& line) {
  std::uint64_t day = 0;
  std::memcpy(&day, line.day.data(), 2);
  std::uint64_t month = 0;
  std::memcpy(&month, line.month.data(), 3);
  return day | month << 16;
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

AreaSumsTable::AreaSumsTable(const AreaSumsTable& other)
    : capacity_(other.capacity_), size_(other.size_) {
  if (capacity_ == 0) return;
  slots_ = std::make_unique<Slot[]>(capacity_);
  std::copy_n(other.slots_.get(), capacity_, slots_.get());
}

AreaSumsTable& AreaSumsTable::operator=(const AreaSumsTable& other) {
  if (this != &other) *this = AreaSumsTable(other);
  return *this;
}

// Bytes 0 to 7 and 7 to 14, read as they lie in memory.
std::size_t AreaSumsTable::hashOf(const AreaTag& tag) {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, tag.data(), 8);
  std::memcpy(&b, tag.data() + 7, 8);
  const std::uint64_t mixed = (a ^ (b << 29 | b >> 35)) * 0x9E3779B97F4A7C15u;
  return static_cast<std::size_t>(mixed ^ mixed >> 32);
}

bool AreaSumsTable::sameTag(const AreaTag& a, const AreaTag& b) {
  std::uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  std::memcpy(&a0, a.data(), 8);
  std::memcpy(&a1, a.data() + 7, 8);
  std::memcpy(&b0, b.data(), 8);
  std::memcpy(&b1, b.data() + 7, 8);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

const AreaSumsTable::AreaSums* AreaSumsTable::find(const AreaTag& tag) const {
  if (capacity_ == 0) return nullptr;
  const std::size_t mask = capacity_ - 1;
  for (std::size_t at = hashOf(tag) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (!slot.used) return nullptr;
    if (sameTag(slot.tag, tag)) return &slot.sums;
  }
}

// At most three slots in four are used, so a free slot is always found.
std::pair<AreaSumsTable::AreaSums*, bool> AreaSumsTable::slotFor(const AreaTag& tag) {
  if (capacity_ > 0) {
    const std::size_t mask = capacity_ - 1;
    for (std::size_t at = hashOf(tag) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (!slot.used) break;
      if (sameTag(slot.tag, tag)) return {&slot.sums, false};
    }
  }
  if ((size_ + 1) * 4 > capacity_ * 3) grow();
  const std::size_t mask = capacity_ - 1;
  std::size_t at = hashOf(tag) & mask;
  while (slots_[at].used) at = (at + 1) & mask;
  Slot& slot = slots_[at];
  slot.tag = tag;
  slot.used = true;
  ++size_;
  return {&slot.sums, true};
}

bool AreaSumsTable::tryEmplace(const AreaTag& tag, const AreaSums& sums) {
  const auto [at, added] = slotFor(tag);
  if (added) *at = sums;
  return added;
}

void AreaSumsTable::grow() {
  const std::size_t capacity = capacity_ == 0 ? 8 : capacity_ * 2;
  std::unique_ptr<Slot[]> old = std::exchange(slots_, std::make_unique<Slot[]>(capacity));
  const std::size_t oldCapacity = std::exchange(capacity_, capacity);
  const std::size_t mask = capacity - 1;
  for (std::size_t k = 0; k < oldCapacity; ++k) {
    if (!old[k].used) continue;
    std::size_t at = hashOf(old[k].tag) & mask;
    while (slots_[at].used) at = (at + 1) & mask;
    slots_[at] = old[k];
  }
}

void AreaSumsTable::inOrder(std::vector<std::pair<AreaTag, AreaSums>>& entries) const {
  entries.clear();
  for (const auto& [tag, sums] : *this) entries.emplace_back(tag, sums);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return TagOrder()(a.first, b.first); });
}

bool operator<(const TrafficHistory::DayKey& a, const TrafficHistory::DayKey& b) {
  const auto order = [](const TrafficHistory::DayKey& k) {
    return std::make_tuple(k.year.has_value(), k.year.value_or(0), monthNumber(k.month.view()),
                           k.day.view());
  };
  return order(a) < order(b);
}

void TrafficHistory::take(const TrafficLine& line) {
  // Most lines are of the day of the line before, which is found again
  // without a look at the month.
  const std::uint64_t dayAndMonth = dayAndMonthOf(line);
  if (last_.day == nullptr || last_.dayAndMonth != dayAndMonth || last_.year != line.year) {
    if (monthNumber(line.month.view()) == 0) return;
    DayKey key{line.day, line.month, line.year};
    if (!isDayOfMonth(line.day.view())) key.day = FixedText<2>(kOtherDays);
    last_.dayAndMonth = dayAndMonth;
    last_.year = line.year;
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
