#include "log/enigma_log.h"

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "log/log_fields.h"

namespace torva {
namespace {

using Json = nlohmann::json;

enum Kind : std::size_t {
  kImport,
  kExport,
  kRejected,
  kOtherLine,
  kDamaged,
  kNoTime,
  kOtherJson,
  kKindCount
};
constexpr std::array<LineKind, kKindCount> kKinds = {{
    {"packet import line", true},
    {"export line", true},
    {"rejected packet line", true},
    {"other line", false},
    {"damaged JSON", false},
    {"line without a UTC time", false},
    {"other line naming imports, exports or rejects", false},
}};

constexpr std::string_view kAreaSuccess = "areaSuccess";
constexpr std::string_view kAreaDuplicates = "areaDuplicates";
constexpr std::string_view kExportComplete = "Export complete";
constexpr std::string_view kPacketRejected = "Packet rejected";
constexpr std::string_view kEnigmaName = "ENiGMA\xC2\xBD";  // "ENiGMA½" in UTF-8
constexpr int kWarnLevel = 40;

// Seconds since 1970 of "2025-12-30T20:15:33.123Z" (or with an offset
// "+01:00" for Z, or no fraction).
std::optional<std::int64_t> utcSeconds(std::string_view text) {
  if (text.size() < 20 || text[10] != 'T') return std::nullopt;
  const auto date = isoDate(text.substr(0, 10));
  const auto time = secondsOfDay(text.substr(11, 8), true);
  if (!date || !time) return std::nullopt;
  std::string_view zone = text.substr(19);
  if (zone.starts_with('.')) {
    const std::size_t digits = zone.find_first_not_of("0123456789", 1);
    if (digits == 1 || digits == std::string_view::npos) return std::nullopt;
    zone.remove_prefix(digits);
  }
  std::int64_t offset = 0;
  if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-')) {
    const auto shift = secondsOfDay(zone.substr(1), false);
    if (!shift) return std::nullopt;
    offset = zone[0] == '+' ? *shift : -*shift;
  } else if (zone != "Z") {
    return std::nullopt;
  }
  return daysSinceEpoch(*date) * 86'400 + *time - offset;
}

std::optional<std::string_view> stringAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return std::string_view(found->get_ref<const std::string&>());
}

template <typename Key>
std::optional<std::uint64_t> countAt(const Json& object, const Key& key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->template get<std::uint64_t>();
}

// The time of lines as ENiGMA writes their end: `,"time":"` and a moment of
// 24 characters in UTC with milliseconds, then `","v":0}` (bunyan puts the
// time and the version last). The key is then the top-level object's last
// "time" wherever the line is JSON at all: the quote after the comma is
// unescaped, so it opens a string, "time", which the colon makes a key, and
// the brace that ends the line closes the top-level object. The moment is
// read as utcSeconds() reads it, its date, hour and minute kept from the line
// before where they are the same.
class TrailingTime {
 public:
  std::optional<std::int64_t> of(std::string_view line) {
    constexpr std::string_view kKey = ",\"time\":\"";
    constexpr std::string_view kEnd = "\",\"v\":0}";
    if (line.size() < kKey.size() + kStamp + kEnd.size() || !endsWith(line, kEnd)) {
      return std::nullopt;
    }
    const std::size_t at = line.size() - kEnd.size() - kStamp;
    if (!holdsAt(line, at - kKey.size(), kKey)) return std::nullopt;
    const char* stamp = line.data() + at;
    // "2025-12-30T20:15" (the minute, two 8-byte words), then ":33.123Z".
    std::uint64_t minute[2];
    std::memcpy(minute, stamp, sizeof minute);
    if (!known_ || minute[0] != minute_[0] || minute[1] != minute_[1]) {
      known_ = false;
      const auto date = isoDate(std::string_view(stamp, 10));
      const auto time =
          stamp[10] == 'T' ? secondsOfDay(std::string_view(stamp + 11, 5), false) : std::nullopt;
      if (!date || !time) return std::nullopt;
      std::memcpy(minute_, minute, sizeof minute);
      minuteSeconds_ = daysSinceEpoch(*date) * 86'400 + *time;
      known_ = true;
    }
    const auto digit = [&](std::size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(stamp[i])) - unsigned{'0'};
    };
    const unsigned second = digit(17) * 10 + digit(18);
    if (stamp[16] != ':' || digit(17) > 9 || digit(18) > 9 || second > 60 || stamp[19] != '.' ||
        digit(20) > 9 || digit(21) > 9 || digit(22) > 9 || stamp[23] != 'Z') {
      return std::nullopt;
    }
    return minuteSeconds_ + second;
  }

 private:
  static constexpr std::size_t kStamp = 24;  // 2025-12-30T20:15:33.123Z
  bool known_ = false;
  std::uint64_t minute_[2] = {0, 0};
  std::int64_t minuteSeconds_ = 0;
};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return (a >= 0 ? a : a - b + 1) / b; }

// The local moments of UTC moments by `localTime`, which is asked twice for
// each quarter of an hour that lines fall in, at its first and its last
// second: where both are the same distance from UTC and the quarter holds no
// leap second, every moment between is that distance from UTC too (no zone
// changes its offset twice within a quarter of an hour), and the moment is
// worked out from the distance; elsewhere `localTime` is asked for each
// moment. The system's conversion takes a lock each time it runs, which
// holds up the threads that read a log in parts.
class LocalClock {
 public:
  explicit LocalClock(LocalTimeOf localTime) : localTime_(localTime) {}

  LocalMoment at(std::int64_t seconds) {
    if (static_cast<std::uint64_t>(seconds - quarter_) >= kQuarter) learnQuarter(seconds);
    return steady_ ? fromCivil(seconds + offset_) : localTime_(seconds);
  }
  // The date alone, which tells a line of another month.
  LogDate dateAt(std::int64_t seconds) {
    if (static_cast<std::uint64_t>(seconds - quarter_) >= kQuarter) learnQuarter(seconds);
    if (!steady_) {
      const CalendarDate date = localTime_(seconds).date;
      return {date.year, date.month, date.day};
    }
    learnDay(seconds + offset_);
    return date_;
  }

 private:
  static constexpr std::int64_t kQuarter = 900;

  static std::int64_t civilSeconds(const LocalMoment& local) {
    const LogDate date{local.date.year, local.date.month, local.date.day};
    return daysSinceEpoch(date) * 86'400 + local.hour * 3600 + local.minute * 60 + local.second;
  }
  static bool same(const LocalMoment& a, const LocalMoment& b) {
    return a.date.year == b.date.year && a.date.month == b.date.month && a.date.day == b.date.day &&
           a.hour == b.hour && a.minute == b.minute && a.second == b.second;
  }

  void learnQuarter(std::int64_t seconds) {
    const std::int64_t quarter = floorDiv(seconds, kQuarter) * kQuarter;
    quarter_ = quarter;
    const std::int64_t last = quarter + kQuarter - 1;
    const LocalMoment atFirst = localTime_(quarter);
    const LocalMoment atLast = localTime_(last);
    offset_ = civilSeconds(atFirst) - quarter;
    // A leap second (23:59:60) reads back as another moment, and so does
    // whatever the system could not convert.
    steady_ = civilSeconds(atLast) - last == offset_ &&
              same(fromCivil(quarter + offset_), atFirst) &&
              same(fromCivil(last + offset_), atLast);
  }

  // The moment of `civil` seconds counted from 1970-01-01 00:00 local time.
  void learnDay(std::int64_t civil) {
    if (static_cast<std::uint64_t>(civil - dayStart_) < 86'400) return;
    const std::int64_t days = floorDiv(civil, 86'400);
    dayStart_ = days * 86'400;
    date_ = dateOfDays(days);
  }

  LocalMoment fromCivil(std::int64_t civil) {
    learnDay(civil);
    const auto ofDay = static_cast<int>(civil - dayStart_);
    return {{date_.year, date_.month, date_.day}, ofDay / 3600, ofDay / 60 % 60, ofDay % 60};
  }

  LocalTimeOf localTime_;
  // Far from any moment a line can carry (years 1 to 9999), and no overflow
  // from one.
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min() / 2;
  std::int64_t quarter_ = kNever;
  bool steady_ = false;
  std::int64_t offset_ = 0;
  std::int64_t dayStart_ = kNever;
  LogDate date_;
};

const Json* objectAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_object() ? &*found : nullptr;
}

class EnigmaReader : public LogFormatReader {
 public:
  explicit EnigmaReader(LocalTimeOf localTime) : localTime_(localTime), clock_(localTime) {}

  void readLine(std::string_view line, TrafficSink& out) override {
    // Where the kinds of line are not wanted, a line that ends as ENiGMA
    // ends its lines and whose time is of another month is done with at
    // once: most lines of a log are.
    if (!kindsWanted()) {
      if (const auto seconds = trailingTime_.of(line)) {
        const LogDate date = clock_.dateAt(*seconds);
        if (!out.mayCount(date.year, date.month)) return;
      }
    }
    // Most lines say nothing of the traffic, and a word looked for costs far
    // less than the JSON of the line: each word by a letter that is rare in
    // what ENiGMA writes (the capitals of the area objects, the x of Export,
    // the j of rejected).
    const bool import = holdsWord(line, kAreaSuccess, 4) || holdsWord(line, kAreaDuplicates, 4);
    if (!import && !holdsWord(line, kExportComplete, 1) && !holdsWord(line, kPacketRejected, 9)) {
      counts_.count(kOtherLine);
      return;
    }
    if (!kindsWanted() && ofAnotherMonth(line, out)) return;
    const Json object = Json::parse(line.begin(), line.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
      counts_.count(kDamaged);
      return;
    }
    const auto time = stringAt(object, "time");
    const auto seconds = time ? utcSeconds(*time) : std::nullopt;
    if (!seconds) {
      counts_.count(kNoTime);
      return;
    }
    const TrafficLine at = localTraffic(*seconds);
    const std::string_view msg = stringAt(object, "msg").value_or("");
    if (readImport(object, at, out)) {
      counts_.count(kImport);
    } else if (msg == kExportComplete && readExport(object, at, out)) {
      counts_.count(kExport);
    } else if (msg.starts_with(kPacketRejected) &&
               countAt(object, "level").value_or(0) >= kWarnLevel) {
      TrafficLine bad = at;
      bad.badPacket = true;
      out.take(bad);
      counts_.count(kRejected);
    } else {
      counts_.count(kOtherJson);
    }
  }

  void finish(TrafficSink&) override { counts_.handTo(kinds_); }
  bool holdsNothing() const override { return true; }

  std::unique_ptr<LogFormatReader> fresh() const override {
    return std::make_unique<EnigmaReader>(localTime_);
  }
  // Each line is read on its own.
  bool startsAfresh(std::string_view) const override { return true; }

 private:
  // Whether the line's time is plainly of a month that cannot count, read
  // without its JSON: only where the line holds no escape, so that the one
  // "time": it holds is the line's time if it has one at all (a key of an
  // inner object or a line that is not JSON counts nothing either way).
  bool ofAnotherMonth(std::string_view line, const TrafficSink& out) {
    constexpr std::string_view kTimeName = "\"time\"";
    if (line.find('\\') != std::string_view::npos) return false;
    const std::size_t key = line.find(kTimeName);
    if (key == std::string_view::npos || !holdsAt(line, key + kTimeName.size(), ":\"") ||
        line.find(kTimeName, key + 1) != std::string_view::npos) {
      return false;
    }
    const std::size_t start = key + kTimeName.size() + 2;
    const std::size_t end = line.find('"', start);
    if (end == std::string_view::npos) return false;
    const auto seconds = utcSeconds(line.substr(start, end - start));
    if (!seconds) return false;
    const LocalMoment local = clock_.at(*seconds);
    return !out.mayCount(local.date.year, local.date.month);
  }

  TrafficLine localTraffic(std::int64_t seconds) {
    const LocalMoment local = clock_.at(seconds);
    const char time[8] = {
        static_cast<char>('0' + local.hour / 10),   static_cast<char>('0' + local.hour % 10),   ':',
        static_cast<char>('0' + local.minute / 10), static_cast<char>('0' + local.minute % 10), ':',
        static_cast<char>('0' + local.second / 10), static_cast<char>('0' + local.second % 10)};
    return trafficAt({local.date.year, local.date.month, local.date.day},
                     std::string_view(time, sizeof time));
  }

  // Received and duplicates per local tag: the tags of areaSuccess in turn,
  // then those with duplicates only.
  static bool readImport(const Json& object, const TrafficLine& at, TrafficSink& out) {
    const Json* success = objectAt(object, "areaSuccess");
    const Json* duplicates = objectAt(object, "areaDuplicates");
    if (!success && !duplicates) return false;
    const Json none = Json::object();
    if (!success) success = &none;
    if (!duplicates) duplicates = &none;
    const auto take = [&](const std::string& tag, std::uint64_t received, std::uint64_t dupes) {
      if (received == 0 && dupes == 0) return;
      TrafficLine traffic = at;
      traffic.tag.assign(tag);
      traffic.received = received;
      traffic.dupes = dupes;
      out.take(traffic);
    };
    for (const auto& [tag, count] : success->items()) {
      const std::uint64_t received = count.is_number_unsigned() ? count.get<std::uint64_t>() : 0;
      take(tag, received, countAt(*duplicates, tag).value_or(0));
    }
    for (const auto& [tag, count] : duplicates->items()) {
      if (success->contains(tag) || !count.is_number_unsigned()) continue;
      take(tag, 0, count.get<std::uint64_t>());
    }
    return true;
  }

  static bool readExport(const Json& object, const TrafficLine& at, TrafficSink& out) {
    const auto tag = stringAt(object, "areaTag");
    const auto sent = countAt(object, "messagesExported");
    if (!tag || !sent) return false;
    if (*sent > 0) {
      TrafficLine traffic = at;
      traffic.tag.assign(*tag);
      traffic.sent = *sent;
      out.take(traffic);
    }
    return true;
  }

  LocalTimeOf localTime_;
  LocalClock clock_;
  TrailingTime trailingTime_;
  KindCounts<kKindCount> counts_{kKinds};
};

}  // namespace

std::unique_ptr<LogFormatReader> makeEnigmaReader(LocalTimeOf localTime) {
  return std::make_unique<EnigmaReader>(localTime);
}

bool looksLikeEnigmaLine(std::string_view line) {
  line = withoutCr(line);
  if (!line.starts_with('{') || line.find(kEnigmaName) == std::string_view::npos) return false;
  const Json object = Json::parse(line.begin(), line.end(), nullptr, false);
  if (object.is_discarded() || !object.is_object()) return false;
  const auto time = stringAt(object, "time");
  return stringAt(object, "name") == kEnigmaName && countAt(object, "level") &&
         stringAt(object, "msg") && time && utcSeconds(*time);
}

}  // namespace torva
