#include "log/mystic_log.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "log/log_fields.h"

namespace torva {
namespace {

enum Kind : std::size_t {
  kStartup,
  kAdded,
  kDuplicate,
  kBadPacket,
  kOtherLine,
  kOtherText,
  kKindCount
};
constexpr std::array<LineKind, kKindCount> kKinds = {{
    {"run start", true},
    {"added message line", true},
    {"duplicate line", true},
    {"bad packet line", true},
    {"other line", false},
    {"other mutil line", false},
}};

constexpr std::string_view kStartupText = "=> Startup using ";
constexpr std::string_view kAddedText = "Added Msg #";
constexpr std::string_view kAddedTo = " to ";
constexpr std::string_view kDuplicateText = "Duplicate message found in ";
constexpr std::string_view kNotValidPkt = " is not valid PKT";
constexpr std::string_view kNotAnAka = " does not match an AKA";

// The date and time of "+ Dec 30 2025 20:15 text" (columns 2 to 20, "Dec 30
// 2025 20:15 ", the stamp), the day written with a leading zero or space.
constexpr std::size_t kStampStart = 1;
constexpr std::size_t kStampWidth = 19;
constexpr std::size_t kTextStart = kStampStart + kStampWidth;
std::optional<LogDate> stampDate(std::string_view line) {
  if (line.size() <= kTextStart || line[1] != ' ' || line[5] != ' ' || line[8] != ' ' ||
      line[13] != ' ' || line[19] != ' ') {
    return std::nullopt;
  }
  const int month = monthOfAbbrev(line.substr(2, 3));
  const std::string_view dayText = line.substr(6, 2);
  const auto day = digitsValue(dayText[0] == ' ' ? dayText.substr(1) : dayText);
  const auto year = digitsValue(line.substr(9, 4));
  if (month == 0 || !day || !year || !secondsOfDay(line.substr(14, 5), false)) return std::nullopt;
  const LogDate date{static_cast<int>(*year), month, static_cast<int>(*day)};
  return isRealDate(date) ? std::optional<LogDate>(date) : std::nullopt;
}

// A line's text, without the spaces around it.
std::string_view textOf(std::string_view line) {
  return trimmedRight(trimmedLeft(line.substr(kTextStart)));
}

// The base of "Added Msg #123 to General Chat".
std::optional<std::string_view> addedBase(std::string_view text) {
  if (!startsWith(text, kAddedText)) return std::nullopt;
  text.remove_prefix(kAddedText.size());
  // The number, then " to ".
  const std::size_t to = leadingDigits(text);
  if (to == 0 || !holdsAt(text, to, kAddedTo)) return std::nullopt;
  const std::string_view base = text.substr(to + kAddedTo.size());
  return base.empty() ? std::nullopt : std::optional<std::string_view>(base);
}

bool isBadPacketText(std::string_view text) {
  return (endsWith(text, kNotValidPkt) && text.size() > kNotValidPkt.size()) ||
         (endsWith(text, kNotAnAka) && text.size() > kNotAnAka.size());
}

class MysticReader : public LogFormatReader {
 public:
  void readLine(std::string_view line, TrafficSink& out) override {
    line = withoutCr(line);
    // Lines of one minute share their stamp: it is read once.
    if (!stamped_ || line.size() <= kTextStart ||
        std::memcmp(line.data() + kStampStart, stamp_.data(), kStampWidth) != 0) {
      const auto date = stampDate(line);
      if (!date) {
        counts_.count(kOtherLine);
        return;
      }
      stamp_.assign(line.substr(kStampStart, kStampWidth));
      stampDate_ = *date;
      stamped_ = true;
    }
    const std::string_view text = textOf(line);
    if (text.empty()) {
      counts_.count(kOtherLine);
      return;
    }
    const Stamp found{stampDate_, line.substr(14, 5)};
    if (startsWith(text, kStartupText)) {
      handOverRun(out);
      counts_.count(kStartup);
    } else if (const auto base = addedBase(text)) {
      addMessage(*base, found);
      counts_.count(kAdded);
    } else if (startsWith(text, kDuplicateText) && text.size() > kDuplicateText.size()) {
      counts_.count(kDuplicate);
      // Traffic of another month would not count.
      if (!out.mayCount(found.date.year, found.date.month)) return;
      TrafficLine dupe = trafficAt(found.date, found.time);
      dupe.tag.assign(text.substr(kDuplicateText.size()));
      dupe.dupes = 1;
      out.take(dupe);
    } else if (isBadPacketText(text)) {
      counts_.count(kBadPacket);
      if (!out.mayCount(found.date.year, found.date.month)) return;
      TrafficLine bad = trafficAt(found.date, found.time);
      bad.badPacket = true;
      out.take(bad);
    } else {
      counts_.count(kOtherText);
    }
  }

  void finish(TrafficSink& out) override {
    handOverRun(out);
    counts_.handTo(kinds_);
  }

  bool holdsNothing() const override { return bases_.empty(); }
  std::unique_ptr<LogFormatReader> fresh() const override {
    return std::make_unique<MysticReader>();
  }
  // A run's start hands over the run before it.
  bool startsAfresh(std::string_view line) const override {
    line = withoutCr(line);
    return stampDate(line).has_value() && textOf(line).starts_with(kStartupText);
  }

 private:
  // The messages a run added to one base so far, and when the last came.
  struct BaseCount {
    AreaTag tag;
    std::uint64_t messages = 0;
    LogDate date;
    std::array<char, 5> time{};  // "HH:MM"
    std::uint64_t lastLine = 0;  // the number of the base's last Added line in the run
  };

  // The date and time of the line being read.
  struct Stamp {
    LogDate date;
    std::string_view time;
  };

  // Bases are told apart by their first 15 characters, as the bulletins
  // hold them: their key is those without the spaces at their end.
  void addMessage(std::string_view name, const Stamp& line) {
    const std::string_view key = trimmedRight(name.substr(0, kTagWidth));
    if (last_ >= bases_.size() || !isExactly(baseIndex_.tag(last_), key)) {
      const auto [n, added] = baseIndex_.find(key);
      if (added) bases_.emplace_back().tag = AreaTag(key);
      last_ = n;
    }
    BaseCount& base = bases_[last_];
    ++base.messages;
    base.date = line.date;
    std::memcpy(base.time.data(), line.time.data(), base.time.size());
    base.lastLine = ++addedLines_;
  }

  void handOverRun(TrafficSink& out) {
    order_.clear();
    for (std::size_t n = 0; n < bases_.size(); ++n) {
      if (out.mayCount(bases_[n].date.year, bases_[n].date.month)) order_.push_back(n);
    }
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return bases_[a].lastLine < bases_[b].lastLine;
    });
    for (const std::size_t n : order_) {
      const BaseCount& base = bases_[n];
      TrafficLine traffic =
          trafficAt(base.date, std::string_view(base.time.data(), base.time.size()));
      traffic.tag = base.tag;
      traffic.received = base.messages;
      out.take(traffic);
    }
    bases_.clear();
    baseIndex_.clear();
    last_ = 0;
    addedLines_ = 0;
  }

  FixedText<kStampWidth> stamp_;  // of the last line with a date, once `stamped_`
  LogDate stampDate_;
  bool stamped_ = false;
  std::vector<BaseCount> bases_;  // by the number of their tag in baseIndex_
  TagIndex baseIndex_;
  std::vector<std::size_t> order_;
  std::size_t last_ = 0;
  std::uint64_t addedLines_ = 0;
  KindCounts<kKindCount> counts_{kKinds};
};

}  // namespace

std::unique_ptr<LogFormatReader> makeMysticReader() { return std::make_unique<MysticReader>(); }

bool looksLikeMysticLine(std::string_view line) {
  line = withoutCr(line);
  return !line.empty() && (line[0] == '+' || line[0] == '!') && stampDate(line) &&
         !textOf(line).empty();
}

}  // namespace torva
