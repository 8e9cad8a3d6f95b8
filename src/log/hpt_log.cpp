#include "log/hpt_log.h"

#include <optional>

#include "log/log_fields.h"

namespace torva {
namespace {

enum Kind : std::size_t {
  kRunHeader,
  kTossSummary,
  kScanSummary,
  kBadPacket,
  kOtherLine,
  kOutsideRun,
  kOtherScanSummary,
  kOtherHeader,
  kKindCount
};
constexpr std::array<LineKind, kKindCount> kKinds = {{
    {"run header", true},
    {"toss summary line", true},
    {"scan summary line", true},
    {"bad packet line", true},
    {"other line", false},
    {"line outside a dated run", false},
    {"scan summary line of netmail, bad, dupe or local area", false},
    {"run header of another date format (LogDateFormat)", false},
}};

constexpr std::string_view kHeaderDashes = "----------";
constexpr std::string_view kStartTossing = "Start tossing...";
constexpr std::string_view kStartScanning = "Start scanning...";
constexpr std::string_view kRenaming = "Renaming pkt/arc to .";

// "----------  Tue 30 Dec 2025, hpt/lnx 1.9": the date of the run.
std::optional<LogDate> headerDate(std::string_view line) {
  if (line.size() < 29 || line.substr(0, 12) != "----------  ") return std::nullopt;
  const std::string_view date = line.substr(12, 17);  // "Tue 30 Dec 2025, "
  if (!isDayAbbrev(date.substr(0, 3)) || date[3] != ' ' || date[6] != ' ' || date[10] != ' ' ||
      date.substr(15, 2) != ", ") {
    return std::nullopt;
  }
  const auto day = digitsValue(date.substr(4, 2));
  const int month = monthOfAbbrev(date.substr(7, 3));
  const auto year = digitsValue(date.substr(11, 4));
  if (!day || month == 0 || !year) return std::nullopt;
  const LogDate result{static_cast<int>(*year), month, static_cast<int>(*day)};
  return isRealDate(result) ? std::optional<LogDate>(result) : std::nullopt;
}

// "K HH:MM:SS  text", split.
struct KeyedLine {
  char key;
  std::string_view time;
  int seconds;
  std::string_view text;
};
std::optional<KeyedLine> keyedLine(std::string_view line) {
  if (line.size() < 12 || line[0] == ' ' || line[1] != ' ' || line[10] != ' ' || line[11] != ' ') {
    return std::nullopt;
  }
  const auto seconds = secondsOfDay(line.substr(2, 8), true);
  if (!seconds) return std::nullopt;
  return KeyedLine{line[0], line.substr(2, 8), *seconds, line.substr(12)};
}

enum class AreaKind { kEcho, kNetmail, kBad, kDupe, kLocal };

// "echo area NET.DEV - 12 msgs", split.
struct SummaryLine {
  AreaKind kind;
  std::string_view tag;
  std::uint64_t count;
};
std::optional<SummaryLine> summaryLine(std::string_view text) {
  constexpr std::pair<std::string_view, AreaKind> kPrefixes[] = {
      {"echo area ", AreaKind::kEcho},
      {"netmail area ", AreaKind::kNetmail},
      {"bad area ", AreaKind::kBad},
      {"dupe area ", AreaKind::kDupe},
      {"local area ", AreaKind::kLocal}};
  constexpr std::string_view kMsgs = " msgs";
  for (const auto& [prefix, kind] : kPrefixes) {
    if (!startsWith(text, prefix)) continue;
    std::string_view rest = text.substr(prefix.size());
    if (!endsWith(rest, kMsgs)) return std::nullopt;
    rest.remove_suffix(kMsgs.size());
    const std::size_t dash = rest.rfind(" - ");
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    const auto count = countOf(rest.substr(dash + 3));
    const std::string_view tag = rest.substr(0, dash);
    if (!count || tag.find(' ') != std::string_view::npos) return std::nullopt;
    return SummaryLine{kind, tag, *count};
  }
  return std::nullopt;
}

// Whether `text` begins as one of the texts that count or start a phase: most
// lines do not, and are turned away by their first letter.
bool mayCount(std::string_view text) {
  if (text.empty()) return false;
  switch (text[0]) {
    case 'S':  // Start tossing..., Start scanning...
    case 'R':  // Renaming pkt/arc
    case 'e':  // echo area
    case 'n':  // netmail area
    case 'b':  // bad area
    case 'd':  // dupe area
    case 'l':  // local area
      return true;
    default:
      return false;
  }
}

bool isBadPacketText(std::string_view text) {
  return startsWith(text, kRenaming) && text.size() > kRenaming.size() &&
         text.substr(kRenaming.size()).find(' ') == std::string_view::npos;
}

class HptReader : public LogFormatReader {
 public:
  void readLine(std::string_view line, TrafficSink& out) override {
    line = withoutCr(line);
    if (line.empty()) {
      closeRun();
      counts_.count(kOtherLine);
      return;
    }
    if (startsWith(line, kHeaderDashes)) {
      readHeader(line);
      return;
    }
    const auto keyed = keyedLine(line);
    if (!keyed) {
      counts_.count(kOtherLine);
      return;
    }
    if (!date_) {
      counts_.count(kOutsideRun);
      return;
    }
    if (keyed->seconds < lastSeconds_) date_ = nextDay(*date_);
    lastSeconds_ = keyed->seconds;
    readText(*keyed, out);
  }

  void finish(TrafficSink&) override { counts_.handTo(kinds_); }
  // Outside a run, lines count for nothing until the next header.
  bool holdsNothing() const override { return !date_; }

  std::unique_ptr<LogFormatReader> fresh() const override { return std::make_unique<HptReader>(); }
  // An empty line closes a run and a header opens one: what was read before
  // either no longer matters (the time of the last line is set again by the
  // next header before it is looked at).
  bool startsAfresh(std::string_view line) const override {
    line = withoutCr(line);
    return line.empty() || startsWith(line, kHeaderDashes);
  }

 private:
  enum class Phase { kNone, kTossing, kScanning };

  void closeRun() {
    date_.reset();
    phase_ = Phase::kNone;
  }

  void readHeader(std::string_view line) {
    closeRun();
    date_ = headerDate(line);
    lastSeconds_ = 0;
    counts_.count(date_ ? kRunHeader : kOtherHeader);
  }

  void readText(const KeyedLine& line, TrafficSink& out) {
    if (!mayCount(line.text)) {
      counts_.count(kOtherLine);
    } else if (isExactly(line.text, kStartTossing) || isExactly(line.text, kStartScanning)) {
      phase_ = isExactly(line.text, kStartTossing) ? Phase::kTossing : Phase::kScanning;
      counts_.count(kOtherLine);
    } else if (!kindsWanted() && figuresShown() && !out.mayCount(date_->year, date_->month)) {
      // A line of another month that could count goes unread once the
      // kinds that tell whether hpt writes its figures have been seen.
      return;
    } else if (isBadPacketText(line.text)) {
      counts_.count(kBadPacket);
      // Traffic of another month would not count.
      if (!out.mayCount(date_->year, date_->month)) return;
      TrafficLine bad = trafficAt(*date_, line.time);
      bad.badPacket = true;
      out.take(bad);
    } else if (const auto summary = summaryLine(line.text)) {
      readSummary(line, *summary, out);
    } else {
      counts_.count(kOtherLine);
    }
  }

  // The scan summary has key E; older versions wrote it with the toss
  // summary's key, after the run's "Start scanning...".
  void readSummary(const KeyedLine& line, const SummaryLine& summary, TrafficSink& out) {
    const bool scan = line.key == 'E' || phase_ == Phase::kScanning;
    if (scan && summary.kind != AreaKind::kEcho) {
      counts_.count(kOtherScanSummary);
      return;
    }
    counts_.count(scan ? kScanSummary : kTossSummary);
    if (!out.mayCount(date_->year, date_->month)) return;
    TrafficLine traffic = trafficAt(*date_, line.time);
    traffic.tag.assign(summary.tag);
    if (scan) {
      traffic.sent = summary.count;
    } else {
      (summary.kind == AreaKind::kDupe ? traffic.dupes : traffic.received) = summary.count;
    }
    out.take(traffic);
  }

  // Whether this reader has met both a run and its figures, so that no
  // more lines are needed to tell that the figures are not hidden.
  bool figuresShown() const {
    return counts_.of(kRunHeader) > 0 &&
           (counts_.of(kTossSummary) > 0 || counts_.of(kScanSummary) > 0);
  }

  std::optional<LogDate> date_;
  int lastSeconds_ = 0;
  Phase phase_ = Phase::kNone;
  KindCounts<kKindCount> counts_{kKinds};
};

}  // namespace

std::unique_ptr<LogFormatReader> makeHptReader() { return std::make_unique<HptReader>(); }

bool looksLikeHptLine(std::string_view line) {
  line = withoutCr(line);
  if (headerDate(line)) return true;
  const auto keyed = keyedLine(line);
  if (!keyed) return false;
  return keyed->text == kStartTossing || keyed->text == kStartScanning ||
         isBadPacketText(keyed->text) || keyed->text == "Areas summary:" ||
         summaryLine(keyed->text).has_value();
}

}  // namespace torva
