#include "formats/enigma_log.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "formats/log_fields.h"

namespace torva {
namespace {

using Json = nlohmann::json;

enum Kind : std::size_t {
  kImport,
  kExport,
  kRejected,
  kExportedAtOnce,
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
    {"message exported line (no area)", true},
    {"other line", false},
    {"damaged JSON", false},
    {"line without a UTC time", false},
    {"other line naming imports, exports or rejects", false},
}};

constexpr std::string_view kAreaSuccess = "areaSuccess";
constexpr std::string_view kAreaDuplicates = "areaDuplicates";
constexpr std::string_view kExportComplete = "Export complete";
constexpr std::string_view kPacketRejected = "Packet rejected";
constexpr std::string_view kMessageExported = "Message exported";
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

// What a line gives the reader, from the last of each key it reads (as the
// JSON tree keeps it): its strings, its counts (unsigned integers only), and
// the members of the area objects, in the order of their tags, as the tree
// holds them.
struct AreaCount {
  std::string_view tag;
  std::optional<std::uint64_t> count;  // none where the value is no count
  friend bool operator<(const AreaCount& a, const AreaCount& b) { return a.tag < b.tag; }
};
struct LineFields {
  std::optional<std::string_view> time, msg, areaTag, name;
  std::optional<std::uint64_t> level, messagesExported;
  bool hasSuccess = false, hasDuplicates = false;  // each an object
  std::vector<AreaCount> success, duplicates;

  void clear() {
    time = msg = areaTag = name = std::nullopt;
    level = messagesExported = std::nullopt;
    hasSuccess = hasDuplicates = false;
    // The room of a few dozen tags is kept for the next line; that of a
    // line of thousands is given back (each part of a log has its reader).
    for (auto* members : {&success, &duplicates}) {
      if (members->capacity() > kKeptTags) {
        std::vector<AreaCount>().swap(*members);
      } else {
        members->clear();
      }
    }
  }

  static constexpr std::size_t kKeptTags = 64;
};

// Reads a line in the plain shape ENiGMA writes into `fields` without a
// JSON tree: an object of members without white space, whose strings hold
// no escape, no control byte and no byte above 127 but a well-formed
// two-byte UTF-8 sequence, whose values are strings, unsigned integers of
// up to 19 digits, true, false, null or objects of such values, and in
// which no key the reader reads comes twice, nor a tag in an area object.
// Says no to anything else, valid JSON or not: the tree then reads the line,
// so that what a line gives is always what the tree gives.
class PlainJson {
 public:
  static bool read(std::string_view line, LineFields& fields) {
    if (!plainBytes(line)) return false;
    PlainJson scan(line);
    return scan.topObject(fields) && scan.at_ == scan.end_;
  }

 private:
  enum class Kind { kString, kCount, kOther };
  struct Value {
    Kind kind = Kind::kOther;
    std::string_view text;
    std::uint64_t count = 0;
  };
  enum Key : unsigned {
    kTime,
    kMsg,
    kAreaTag,
    kLevel,
    kMessagesExported,
    kSuccess,
    kDuplicates,
    kName,
    kOtherKey
  };

  explicit PlainJson(std::string_view line) : at_(line.data()), end_(line.data() + line.size()) {}

  static bool plainBytes(std::string_view line) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Eight bytes at a time where none is below a space, a backslash or
      // above 127 (a byte below n: (w - n) & ~w has its high bit).
      for (std::uint64_t w; line.size() - i >= 8; i += 8) {
        std::memcpy(&w, line.data() + i, sizeof w);
        const std::uint64_t backslashes = w ^ (kOnes * '\\');
        if ((((w - kOnes * 0x20) & ~w) | ((backslashes - kOnes) & ~backslashes) | w) & kHighs) {
          break;
        }
      }
      if (i == line.size()) break;
      const auto c = static_cast<unsigned char>(line[i]);
      if (c < 0x20 || c == '\\') return false;
      if (c < 0x80) continue;
      if (c < 0xC2 || c > 0xDF || i + 1 == line.size()) return false;
      const auto next = static_cast<unsigned char>(line[++i]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    return true;
  }

  static Key keyOf(std::string_view key) {
    constexpr std::array<std::string_view, kOtherKey> kKeys = {
        "time",       "msg",           "areaTag", "level", "messagesExported",
        kAreaSuccess, kAreaDuplicates, "name"};
    for (unsigned k = 0; k < kOtherKey; ++k) {
      if (key == kKeys[k]) return static_cast<Key>(k);
    }
    return kOtherKey;
  }

  bool takes(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  bool string(std::string_view& text) {
    if (!takes('"')) return false;
    const auto* close =
        static_cast<const char*>(std::memchr(at_, '"', static_cast<std::size_t>(end_ - at_)));
    if (close == nullptr) return false;
    text = std::string_view(at_, static_cast<std::size_t>(close - at_));
    at_ = close + 1;
    return true;
  }

  bool word(std::string_view literal) {
    if (static_cast<std::size_t>(end_ - at_) < literal.size() ||
        std::memcmp(at_, literal.data(), literal.size()) != 0) {
      return false;
    }
    at_ += literal.size();
    return true;
  }

  // A value other than an object.
  bool simpleValue(Value& value) {
    if (at_ == end_) return false;
    if (*at_ == '"') {
      value.kind = Kind::kString;
      return string(value.text);
    }
    const std::size_t digits =
        leadingDigits(std::string_view(at_, static_cast<std::size_t>(end_ - at_)));
    if (digits > 0) {
      // No leading zero; a fraction or an exponent is left to the tree by
      // what follows the digits.
      if (digits > 19 || (*at_ == '0' && digits > 1)) return false;
      value.kind = Kind::kCount;
      value.count = *digitsValue(std::string_view(at_, digits));
      at_ += digits;
      return true;
    }
    value.kind = Kind::kOther;
    return word("true") || word("false") || word("null");
  }

  // An object within the line's object, its members kept in `members`
  // where given.
  bool innerObject(std::vector<AreaCount>* members) {
    if (!takes('{')) return false;
    if (takes('}')) return true;
    do {
      std::string_view key;
      Value value;
      if (!string(key) || !takes(':') || !simpleValue(value)) return false;
      if (members != nullptr) {
        members->push_back(
            {key, value.kind == Kind::kCount ? std::optional(value.count) : std::nullopt});
      }
    } while (takes(','));
    return takes('}');
  }

  static bool sortedOnce(std::vector<AreaCount>& members) {
    std::sort(members.begin(), members.end());
    return std::adjacent_find(members.begin(), members.end(),
                              [](const AreaCount& a, const AreaCount& b) {
                                return a.tag == b.tag;
                              }) == members.end();
  }

  bool topObject(LineFields& fields) {
    if (!takes('{')) return false;
    if (takes('}')) return true;
    unsigned seen = 0;
    do {
      std::string_view name;
      if (!string(name) || !takes(':')) return false;
      const Key key = keyOf(name);
      if (key != kOtherKey) {
        if ((seen & (1u << key)) != 0) return false;
        seen |= 1u << key;
      }
      if (at_ != end_ && *at_ == '{') {
        std::vector<AreaCount>* members = key == kSuccess      ? &fields.success
                                          : key == kDuplicates ? &fields.duplicates
                                                               : nullptr;
        if (!innerObject(members)) return false;
        if (key == kSuccess) fields.hasSuccess = true;
        if (key == kDuplicates) fields.hasDuplicates = true;
        if (members != nullptr && !sortedOnce(*members)) return false;
        continue;
      }
      Value value;
      if (!simpleValue(value)) return false;
      const auto text = value.kind == Kind::kString ? std::optional(value.text) : std::nullopt;
      const auto count = value.kind == Kind::kCount ? std::optional(value.count) : std::nullopt;
      switch (key) {
        case kTime:
          fields.time = text;
          break;
        case kMsg:
          fields.msg = text;
          break;
        case kAreaTag:
          fields.areaTag = text;
          break;
        case kLevel:
          fields.level = count;
          break;
        case kMessagesExported:
          fields.messagesExported = count;
          break;
        case kName:
          fields.name = text;
          break;
        default:
          break;
      }
    } while (takes(','));
    return takes('}');
  }

  const char* at_;
  const char* end_;
};

const Json* objectAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_object() ? &*found : nullptr;
}

class EnigmaReader final : public LogFormatReader {
 public:
  std::uint64_t readLines(TextLineReader& lines, TrafficSink& out) override {
    return readEachLine(*this, lines, out);
  }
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
    if (!import && !holdsWord(line, kExportComplete, 1) && !holdsWord(line, kPacketRejected, 9) &&
        !holdsWord(line, kMessageExported, 9)) {
      counts_.count(kOtherLine);
      return;
    }
    if (!kindsWanted() && ofAnotherMonth(line, out)) return;
    // The plain lines ENiGMA writes are read as they stand, any other by
    // the JSON tree, whose strings the fields then point into; the fields
    // are left empty after each line.
    if (PlainJson::read(line, fields_)) {
      countFields(out);
      fields_.clear();
      return;
    }
    fields_.clear();
    const Json object = Json::parse(line.begin(), line.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
      counts_.count(kDamaged);
      return;
    }
    fieldsOfTree(object, fields_);
    countFields(out);
    fields_.clear();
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

  static void fieldsOfTree(const Json& object, LineFields& fields) {
    fields.time = stringAt(object, "time");
    fields.msg = stringAt(object, "msg");
    fields.areaTag = stringAt(object, "areaTag");
    fields.level = countAt(object, "level");
    fields.messagesExported = countAt(object, "messagesExported");
    const auto members = [](const Json* area, std::vector<AreaCount>& into) {
      if (area == nullptr) return false;
      for (const auto& [tag, count] : area->items()) {
        into.push_back({tag, count.is_number_unsigned() ? std::optional(count.get<std::uint64_t>())
                                                        : std::nullopt});
      }
      return true;
    };
    fields.hasSuccess = members(objectAt(object, "areaSuccess"), fields.success);
    fields.hasDuplicates = members(objectAt(object, "areaDuplicates"), fields.duplicates);
  }

  void countFields(TrafficSink& out) {
    const auto seconds = fields_.time ? utcSeconds(*fields_.time) : std::nullopt;
    if (!seconds) {
      counts_.count(kNoTime);
      return;
    }
    const TrafficLine at = localTraffic(*seconds);
    const std::string_view msg = fields_.msg.value_or("");
    if (fields_.hasSuccess || fields_.hasDuplicates) {
      readImport(at, out);
      counts_.count(kImport);
    } else if (msg == kExportComplete && fields_.areaTag && fields_.messagesExported) {
      if (*fields_.messagesExported > 0) {
        TrafficLine traffic = at;
        traffic.tag.assign(*fields_.areaTag);
        traffic.sent = *fields_.messagesExported;
        out.take(traffic);
      }
      counts_.count(kExport);
    } else if (msg == kMessageExported && fields_.level.value_or(0) < kWarnLevel) {
      // A post exported at once (the @immediate schedule): one message sent,
      // logged with its uuid and subject but no area. A blank tag counts it
      // under no area of echo.lst.
      TrafficLine traffic = at;
      traffic.sent = 1;
      out.take(traffic);
      counts_.count(kExportedAtOnce);
    } else if (msg.starts_with(kPacketRejected) && fields_.level.value_or(0) >= kWarnLevel) {
      TrafficLine bad = at;
      bad.badPacket = true;
      out.take(bad);
      counts_.count(kRejected);
    } else {
      counts_.count(kOtherJson);
    }
  }

  // Received and duplicates per local tag: the tags of areaSuccess in turn,
  // then those with duplicates only.
  void readImport(const TrafficLine& at, TrafficSink& out) const {
    const auto take = [&](std::string_view tag, std::uint64_t received, std::uint64_t dupes) {
      if (received == 0 && dupes == 0) return;
      TrafficLine traffic = at;
      traffic.tag.assign(tag);
      traffic.received = received;
      traffic.dupes = dupes;
      out.take(traffic);
    };
    const auto find = [](const std::vector<AreaCount>& members, std::string_view tag) {
      const auto found = std::lower_bound(members.begin(), members.end(), AreaCount{tag, {}});
      return found != members.end() && found->tag == tag ? &*found : nullptr;
    };
    for (const AreaCount& success : fields_.success) {
      const AreaCount* dupes = find(fields_.duplicates, success.tag);
      take(success.tag, success.count.value_or(0), dupes != nullptr ? dupes->count.value_or(0) : 0);
    }
    for (const AreaCount& dupes : fields_.duplicates) {
      if (find(fields_.success, dupes.tag) != nullptr || !dupes.count) continue;
      take(dupes.tag, 0, *dupes.count);
    }
  }

  LocalTimeOf localTime_;
  LocalClock clock_;
  TrailingTime trailingTime_;
  LineFields fields_;
  KindCounts<kKindCount> counts_{kKinds};
};

}  // namespace

std::unique_ptr<LogFormatReader> makeEnigmaReader(LocalTimeOf localTime) {
  return std::make_unique<EnigmaReader>(localTime);
}

bool looksLikeEnigmaLine(std::string_view line) {
  line = withoutCr(line);
  if (!line.starts_with('{') || line.find(kEnigmaName) == std::string_view::npos) return false;
  // A line in the plain shape is read without a tree, as the reader reads it.
  LineFields fields;
  if (PlainJson::read(line, fields)) {
    return fields.name == kEnigmaName && fields.level && fields.msg && fields.time &&
           utcSeconds(*fields.time);
  }
  const Json object = Json::parse(line.begin(), line.end(), nullptr, false);
  if (object.is_discarded() || !object.is_object()) return false;
  const auto time = stringAt(object, "time");
  return stringAt(object, "name") == kEnigmaName && countAt(object, "level") &&
         stringAt(object, "msg") && time && utcSeconds(*time);
}

namespace {

constexpr FormatSample kSamples[] = {
    {"{\"name\":\"ENiGMA\xC2\xBD\",\"level\":30,\"areaSuccess\":{\"fsx_gen\":12},"
     "\"areaDuplicates\":{\"fsx_gen\":1},\"msg\":\"Packet 5386f301.pkt imported with 12 new "
     "message(s), 1 duplicate(s) skipped\",\"time\":\"2025-12-30T20:15:33.120Z\",\"v\":0}\n"
     "{\"name\":\"ENiGMA\xC2\xBD\",\"level\":30,\"areaTag\":\"fsx_gen\",\"messagesExported\":3,"
     "\"msg\":\"Export complete\",\"time\":\"2025-12-30T20:20:00.000Z\",\"v\":0}\n"
     "{\"name\":\"ENiGMA\xC2\xBD\",\"level\":30,\"uuid\":\"0f8e2d1c-4b3a-4c5d-9e8f-7a6b5c4d3e2f\","
     "\"subject\":\"Re: hello\",\"type\":\"EchoMail\",\"msg\":\"Message exported\","
     "\"time\":\"2025-12-30T20:21:07.000Z\",\"v\":0}\n"
     "{\"name\":\"ENiGMA\xC2\xBD\",\"level\":40,\"msg\":\"Packet rejected: password mismatch\","
     "\"time\":\"2025-12-30T20:25:00.000Z\",\"v\":0}\n",
     12, 4, 1, 1},
};

}  // namespace

constinit const LogFormatEntry kEnigmaFormat{
    .name = "enigma",
    .tosser = "ENiGMA\xC2\xBD",
    .makeReader = [](const FormatStamp&) { return makeEnigmaReader(); },
    .recognises = [](std::string_view line,
                     const FormatStamp&) { return looksLikeEnigmaLine(line); },
    .cannotGive = "bad packets other than password mismatches (logged only at debug level)",
    .samples = kSamples,
};

}  // namespace torva
