#include "log/enigma_log.h"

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

const Json* objectAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_object() ? &*found : nullptr;
}

class EnigmaReader : public LogFormatReader {
 public:
  explicit EnigmaReader(LocalTimeOf localTime) : localTime_(localTime) {}

  void readLine(std::string_view line, TrafficSink& out) override {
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
  bool ofAnotherMonth(std::string_view line, const TrafficSink& out) const {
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
    const LocalMoment local = localTime_(*seconds);
    return !out.mayCount(local.date.year, local.date.month);
  }

  TrafficLine localTraffic(std::int64_t seconds) const {
    const LocalMoment local = localTime_(seconds);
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
