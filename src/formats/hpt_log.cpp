#include "formats/hpt_log.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "formats/log_fields.h"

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
  kUnreadStamp,
  kKindCount
};
constexpr std::array<LineKind, kKindCount> kKinds = {{
    {"run header", true},
    {"toss summary line", true},
    {"scan summary line", true},
    {"bad packet line", true},
    {"other line", false},
    {"line outside a dated run", false},
    {"scan summary line of a bad, dupe or local area", false},
    {"line of dashes without a run's date", false},
    {"line whose stamp holds no time TORVA finds", false},
}};

constexpr std::string_view kStartTossing = "Start tossing...";
constexpr std::string_view kStartScanning = "Start scanning...";
constexpr std::string_view kRenaming = "Renaming pkt/arc to .";

// The stamp of the default layout, "%H:%M:%S " (with its space, the line
// then has two after the time).
constexpr std::size_t kDefaultStamp = 9;

// What a run header tells: the run's date, and how many characters the
// stamp of each of its lines takes.
struct RunHeader {
  LogDate date;
  std::size_t stampLength;
};

// "----------  Tue 30 Dec 2025, hpt/lnx 1.9" in the default layout; with
// LogDateFormat set, "--", a dash for each character of the formatted date,
// one space, then the same date.
std::optional<RunHeader> runHeader(std::string_view line) {
  std::size_t dashes = 0;
  while (dashes < line.size() && line[dashes] == '-') ++dashes;
  if (dashes < 3 || !holdsAt(line, dashes, " ")) return std::nullopt;
  std::size_t stamp = dashes - 2;
  std::size_t at = dashes + 1;
  if (dashes == 10 && holdsAt(line, dashes, "  ")) {
    stamp = kDefaultStamp;
    at = dashes + 2;
  }
  if (line.size() < at + 17) return std::nullopt;
  const std::string_view date = line.substr(at, 17);  // "Tue 30 Dec 2025, "
  if (!isDayAbbrev(date.substr(0, 3)) || date[3] != ' ' || date[6] != ' ' || date[10] != ' ' ||
      date.substr(15, 2) != ", ") {
    return std::nullopt;
  }
  const auto day = digitsValue(date.substr(4, 2));
  const int month = monthOfAbbrev(date.substr(7, 3));
  const auto year = digitsValue(date.substr(11, 4));
  if (!day || month == 0 || !year) return std::nullopt;
  const LogDate result{static_cast<int>(*year), month, static_cast<int>(*day)};
  if (!isRealDate(result)) return std::nullopt;
  return RunHeader{result, stamp};
}

// Whether `line` may be a run header: dashes, at least three, then a space.
bool looksLikeHeader(std::string_view line) {
  return line.size() > 3 && line[0] == '-' && line[1] == '-' && line[2] == '-';
}

// The time strftime wrote somewhere in `stamp`: the first "HH:MM:SS", else
// the first "HH:MM", not run into other digits; its text and its seconds
// since midnight.
struct StampTime {
  std::string_view text;
  int seconds;
};
std::optional<StampTime> timeIn(std::string_view stamp) {
  const auto isDigit = [&](std::size_t at) {
    return at < stamp.size() && static_cast<unsigned char>(stamp[at]) - unsigned{'0'} <= 9;
  };
  for (const bool withSeconds : {true, false}) {
    const std::size_t width = withSeconds ? 8 : 5;
    for (std::size_t at = 0; at + width <= stamp.size(); ++at) {
      if ((at > 0 && isDigit(at - 1)) || isDigit(at + width)) continue;
      if (const auto seconds = secondsOfDay(stamp.substr(at, width), withSeconds)) {
        return StampTime{stamp.substr(at, width), *seconds};
      }
    }
  }
  return std::nullopt;
}

// "K <stamp> text", split: the stamp of `stampLength` characters, or the one
// `given` reads, and the time in it.
struct KeyedLine {
  char key;
  LogTime time;
  int seconds;
  std::string_view text;
};
std::optional<KeyedLine> keyedLine(std::string_view line, std::size_t stampLength,
                                   const LogTimeFormat* given) {
  if (line.size() < 3 || line[0] == ' ' || line[1] != ' ') return std::nullopt;
  if (given != nullptr) {
    const auto stamp = given->match(line.substr(2));
    if (!stamp || !holdsAt(line, 2 + stamp->length, " ")) return std::nullopt;
    const std::string_view time = stamp->time.view();
    const bool withSeconds = time[5] == ':';
    const auto seconds = secondsOfDay(time.substr(0, withSeconds ? 8 : 5), withSeconds);
    if (!seconds) return std::nullopt;
    return KeyedLine{line[0], stamp->time, *seconds, line.substr(3 + stamp->length)};
  }
  if (line.size() < 3 + stampLength || line[2 + stampLength] != ' ') return std::nullopt;
  // The default layout, most logs' own, is read by its columns.
  if (stampLength == kDefaultStamp && line[10] == ' ') {
    const auto seconds = secondsOfDay(line.substr(2, 8), true);
    if (!seconds) return std::nullopt;
    return KeyedLine{line[0], LogTime(line.substr(2, 8)), *seconds, line.substr(12)};
  }
  const auto time = timeIn(line.substr(2, stampLength));
  if (!time) return std::nullopt;
  return KeyedLine{line[0], LogTime(time->text), time->seconds, line.substr(3 + stampLength)};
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

// Whether `text` is one of the texts hpt writes that this reader reads.
bool isOwnText(std::string_view text) {
  return text == kStartTossing || text == kStartScanning || isBadPacketText(text) ||
         text == "Areas summary:" || summaryLine(text).has_value();
}

class HptReader final : public LogFormatReader {
 public:
  std::uint64_t readLines(TextLineReader& lines, TrafficSink& out) override {
    return readEachLine(*this, lines, out);
  }
  explicit HptReader(std::optional<LogTimeFormat> stamp) : stamp_(std::move(stamp)) {}

  void readLine(std::string_view line, TrafficSink& out) override {
    line = withoutCr(line);
    // Most lines, here with no call: a keyed line of a run in the default
    // layout, with a time, whose text counts nothing, or could count but
    // falls in a month that does not, once the kinds that tell whether hpt
    // writes its figures have been seen. Every line's time is read, since
    // it may change the day of the lines that follow.
    if (date_ && stampLength_ == kDefaultStamp && !stamp_ && line.size() >= 3 + kDefaultStamp &&
        line[0] != ' ' && line[1] == ' ' && line[10] == ' ' && line[11] == ' ') {
      // Most lines are stamped as the line before them.
      std::uint64_t time;
      std::memcpy(&time, line.data() + 2, sizeof time);
      const int seconds =
          lastTimeKnown_ && time == lastTime_ ? lastSeconds_ : clockSeconds(line.data() + 2);
      if (seconds >= 0) {
        if (seconds < lastSeconds_) [[unlikely]]
          nextDate();
        lastSeconds_ = seconds;
        lastTime_ = time;
        lastTimeKnown_ = true;
        const std::string_view text(line.data() + 12, line.size() - 12);
        if (!mayCount(text)) {
          counts_.count(kOtherLine);
          return;
        }
        if (!isExactly(text, kStartTossing) && !isExactly(text, kStartScanning) && !kindsWanted() &&
            figuresShown() && !out.mayCount(date_->year, date_->month)) {
          return;
        }
        readDefaultText(line, seconds, out);
        return;
      }
    }
    readWholeLine(line, out);
  }

  void finish(TrafficSink&) override { counts_.handTo(kinds_); }
  // Outside a run, lines count for nothing until the next header.
  bool holdsNothing() const override { return !date_; }

  std::unique_ptr<LogFormatReader> fresh() const override {
    return std::make_unique<HptReader>(stamp_);
  }
  // An empty line closes a run and a header opens one: what was read before
  // either no longer matters (the time of the last line is set again by the
  // next header before it is looked at).
  bool startsAfresh(std::string_view line) const override {
    line = withoutCr(line);
    return line.empty() || looksLikeHeader(line);
  }

 private:
  enum class Phase { kNone, kTossing, kScanning };

  // Every other line, read as keyedLine() splits it.
  [[gnu::noinline]] void readWholeLine(std::string_view line, TrafficSink& out) {
    if (line.empty()) {
      closeRun();
      counts_.count(kOtherLine);
      return;
    }
    if (looksLikeHeader(line)) {
      readHeader(line);
      return;
    }
    if (!date_) {
      counts_.count(kOutsideRun);
      return;
    }
    const auto keyed = keyedLine(line, stampLength_, stamp_ ? &*stamp_ : nullptr);
    if (!keyed) {
      // A key and a space, then no stamp of the run's: a LogDateFormat whose
      // stamps change their length, or one whose time is not HH:MM.
      counts_.count(line[0] != ' ' && line.size() > 2 && line[1] == ' ' ? kUnreadStamp
                                                                        : kOtherLine);
      return;
    }
    if (keyed->seconds < lastSeconds_) date_ = nextDay(*date_);
    lastSeconds_ = keyed->seconds;
    lastTimeKnown_ = false;
    readText(*keyed, out);
  }

  [[gnu::noinline]] void nextDate() { date_ = nextDay(*date_); }

  void closeRun() {
    date_.reset();
    phase_ = Phase::kNone;
  }

  void readHeader(std::string_view line) {
    closeRun();
    // A day's runs share their header: it is read once.
    if (!isExactly(line, lastHeaderLine_)) {
      lastHeader_ = runHeader(line);
      lastHeaderLine_.assign(line);
    }
    const std::optional<RunHeader>& header = lastHeader_;
    if (header) {
      date_ = header->date;
      stampLength_ = header->stampLength;
    }
    lastSeconds_ = 0;
    lastTimeKnown_ = false;
    counts_.count(header ? kRunHeader : kOtherHeader);
  }

  [[gnu::noinline]] void readDefaultText(std::string_view line, int seconds, TrafficSink& out) {
    readText(KeyedLine{line[0], LogTime(line.substr(2, 8)), seconds, line.substr(12)}, out);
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
      TrafficLine bad = trafficAt(*date_, line.time.view());
      bad.badPacket = true;
      out.take(bad);
    } else if (const auto summary = summaryLine(line.text)) {
      readSummary(line, *summary, out);
    } else {
      counts_.count(kOtherLine);
    }
  }

  // The scan summary has key E; older versions wrote it with the toss
  // summary's key, after the run's "Start scanning...". It names the echo
  // areas and the netmail areas that mail was packed from for sending.
  void readSummary(const KeyedLine& line, const SummaryLine& summary, TrafficSink& out) {
    const bool scan = line.key == 'E' || phase_ == Phase::kScanning;
    if (scan && summary.kind != AreaKind::kEcho && summary.kind != AreaKind::kNetmail) {
      counts_.count(kOtherScanSummary);
      return;
    }
    counts_.count(scan ? kScanSummary : kTossSummary);
    if (!out.mayCount(date_->year, date_->month)) return;
    TrafficLine traffic = trafficAt(*date_, line.time.view());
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

  std::optional<LogTimeFormat> stamp_;  // LogDateFormat as line 8 gives it, if it does
  std::string lastHeaderLine_;          // the last line read as a header, and what it gave
  std::optional<RunHeader> lastHeader_;
  std::optional<LogDate> date_;
  std::size_t stampLength_ = kDefaultStamp;
  int lastSeconds_ = 0;
  // The bytes "HH:MM:SS" of the last line read in the default layout, where
  // lastSeconds_ is their time.
  std::uint64_t lastTime_ = 0;
  bool lastTimeKnown_ = false;
  Phase phase_ = Phase::kNone;
  KindCounts<kKindCount> counts_{kKinds};
};

// Whether `line` is a keyed line of one of hpt's own texts, its stamp of any
// length: the text is looked for after each space that ends a stamp with a
// time in it.
bool isOwnLineOfAnyStamp(std::string_view line) {
  if (line.size() < 3 || line[0] == ' ' || line[1] != ' ') return false;
  constexpr std::size_t kLongestStamp = 64;
  for (std::size_t end = 3; end < line.size() && end < 2 + kLongestStamp; ++end) {
    // Each of the texts starts with one of these letters.
    if (line[end] == ' ' && end + 1 < line.size() &&
        std::string_view("SRAenbdl").find(line[end + 1]) != std::string_view::npos &&
        isOwnText(line.substr(end + 1)) && timeIn(line.substr(2, end - 2))) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<LogFormatReader> makeHptReader(const std::optional<LogTimeFormat>& stamp) {
  return std::make_unique<HptReader>(stamp);
}

bool looksLikeHptLine(std::string_view line) { return looksLikeHptLine(line, std::nullopt); }

bool looksLikeHptLine(std::string_view line, const std::optional<LogTimeFormat>& stamp) {
  line = withoutCr(line);
  if (runHeader(line)) return true;
  if (stamp) {
    const auto keyed = keyedLine(line, 0, &*stamp);
    return keyed && isOwnText(keyed->text);
  }
  const auto keyed = keyedLine(line, kDefaultStamp, nullptr);
  if (keyed && isOwnText(keyed->text)) return true;
  return isOwnLineOfAnyStamp(line);
}

namespace {

// Lines whose stamp LogDateFormat made unlike the run header's count
// nothing, whatever they say.
std::optional<std::string> unreadStamps(const LineKinds& kinds) {
  const std::uint64_t unread = kinds.count("line whose stamp holds no time TORVA finds");
  if (unread == 0) return std::nullopt;
  return std::to_string(unread) +
         (unread == 1 ? " line of hpt's log carries" : " lines of hpt's log carry") +
         " a stamp that TORVA cannot read as one as long as its run "
         "header's, with HH:MM in it, so they count nothing; give hpt's LogDateFormat on "
         "line 8 as hpt:FORMAT (for example hpt:%d %B %H:%M)";
}

constexpr FormatSample kSamples[] = {
    {"----------  Tue 30 Dec 2025, hpt/lnx 1.9.0-cur 2024-03-02\n"
     "4 00:00:03  echo area NET.DEV - 12 msgs\n"
     "4 00:00:03  dupe area DUPES - 2 msgs\n"
     "A 00:00:04  Renaming pkt/arc to .bad\n"
     "E 00:00:05  netmail area NETMAIL - 2 msgs\n"
     "\n",
     12, 2, 2, 1},
    {"--------------------- Fri 16 Jan 2026, hpt/lnx 1.9.0-cur 2024-03-02\n"
     "4 2026-01-16 00:00:03 echo area NET.DEV - 12 msgs\n"
     "\n",
     12, 0, 0, 0},
};

}  // namespace

constinit const LogFormatEntry kHptFormat{
    .name = "hpt",
    .tosser = "hpt",
    .stamp = StampSetting{"LogDateFormat", LogTimeFormat::Needs::kTime, ""},
    .makeReader = [](const FormatStamp& stamp) { return makeHptReader(stamp); },
    .recognises = [](std::string_view line,
                     const FormatStamp& stamp) { return looksLikeHptLine(line, stamp); },
    .runKind = "run header",
    .figureKinds = {"toss summary line", "scan summary line"},
    .figureSetting = "LogLevels with key 4",
    .hiddenFigures = unreadStamps,
    .samples = kSamples,
};

}  // namespace torva
