#include "formats/mystic_log.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "formats/log_fields.h"

namespace torva {
namespace {

enum Kind : std::size_t {
  kStartup,
  kAdded,
  kDuplicate,
  kNetmail,
  kBadPacket,
  kOtherLine,
  kOtherText,
  kKindCount
};
constexpr std::array<LineKind, kKindCount> kKinds = {{
    {"run start", true},
    {"added message line", true},
    {"duplicate line", true},
    {"netmail line", true},
    {"bad packet line", true},
    {"other line", false},
    {"other mutil line", false},
}};

constexpr std::string_view kStartupText = "=> Startup using ";
constexpr std::string_view kAddedText = "Added Msg #";
constexpr std::string_view kAddedTo = " to ";
constexpr std::string_view kDuplicateText = "Duplicate message found in ";
constexpr std::string_view kNetmailFrom = "Netmail from ";
constexpr std::string_view kNetmailTag = "NETMAIL";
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
  // Read on every line: the spaces, a few at either end, are passed over
  // byte by byte.
  const std::string_view text = line.substr(kTextStart);
  std::size_t start = 0, end = text.size();
  while (start < end && text[start] == ' ') ++start;
  while (end > start && text[end - 1] == ' ') --end;
  return text.substr(start, end - start);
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

// "Netmail from John Doe to Sysop": one netmail received.
bool isNetmailText(std::string_view text) {
  return startsWith(text, kNetmailFrom) &&
         text.find(" to ", kNetmailFrom.size()) != std::string_view::npos;
}

bool isBadPacketText(std::string_view text) {
  return (endsWith(text, kNotValidPkt) && text.size() > kNotValidPkt.size()) ||
         (endsWith(text, kNotAnAka) && text.size() > kNotAnAka.size());
}

// The month and year of the stamp of a line of more than kTextStart
// characters, as they are written: "Dec " and "2025" in one word.
std::uint64_t monthBytes(std::string_view line) {
  std::uint32_t month, year;
  std::memcpy(&month, line.data() + 2, sizeof month);
  std::memcpy(&year, line.data() + 9, sizeof year);
  return std::uint64_t{month} << 32 | year;
}

// The first character of a line's text (after the spaces that indent it), or
// 0 for none; most texts are indented by none or four.
char firstOfText(std::string_view line) {
  if (line[kTextStart] != ' ') return line[kTextStart];
  if (line.size() > kTextStart + 4 && std::memcmp(line.data() + kTextStart, "    ", 4) == 0 &&
      line[kTextStart + 4] != ' ') {
    return line[kTextStart + 4];
  }
  const std::string_view text = trimmedLeft(line.substr(kTextStart));
  return text.empty() ? '\0' : text[0];
}

class MysticReader final : public LogFormatReader {
 public:
  // The lines a skim keeps are kept where they lie in the line reader's
  // buffer until it moves them.
  std::uint64_t readLines(TextLineReader& lines, TrafficSink& out) override {
    return readEachLineKeptInPlace(*this, lines, out, kept_, inPlace_,
                                   [&](std::string_view kept) { readWhole(kept, out); });
  }
  void readLine(std::string_view line, TrafficSink& out) override {
    line = withoutCr(line);
    if (skimming_) {
      skim(line, out);
    } else {
      readWhole(line, out);
    }
  }

  void finish(TrafficSink& out) override {
    if (skimming_) endSkim();
    handOverRun(out);
    counts_.handTo(kinds_);
    kept_.release();
  }

  bool holdsNothing() const override { return bases_.empty() && kept_.empty(); }
  std::unique_ptr<LogFormatReader> fresh() const override {
    return std::make_unique<MysticReader>();
  }
  // A run's start hands over the run before it.
  bool startsAfresh(std::string_view line) const override { return isRunStart(withoutCr(line)); }

 private:
  static bool isRunStart(std::string_view line) {
    return stampDate(line).has_value() && textOf(line).starts_with(kStartupText);
  }

  // Whether `line` has a real stamp, whose date is then stampDate_.
  bool readStamp(std::string_view line) {
    // Lines of one minute share their stamp: it is read once.
    if (stamped_ && line.size() > kTextStart &&
        std::memcmp(line.data() + kStampStart, stamp_.data(), kStampWidth) == 0) {
      return true;
    }
    const auto date = stampDate(line);
    if (!date) return false;
    stamp_.assign(line.substr(kStampStart, kStampWidth));
    stampDate_ = *date;
    stamped_ = true;
    return true;
  }

  void readWhole(std::string_view line, TrafficSink& out) {
    if (!readStamp(line)) {
      counts_.count(kOtherLine);
      return;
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
      // A run that starts in a month that does not count is skimmed.
      if (!kindsWanted() && figuresShown() && !out.mayCount(found.date.year, found.date.month)) {
        skimming_ = true;
        skimMonth_ = monthBytes(line);
      }
    } else if (const auto base = addedBase(text)) {
      addMessage(*base, found);
      counts_.count(kAdded);
    } else if (isNetmailText(text)) {
      // Netmail goes to the netmail base with no Added line of its own.
      addMessage(kNetmailTag, found);
      counts_.count(kNetmail);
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

  // Skimming a run of a month that does not count (its start's), only a run's
  // start and the Added and Netmail lines are looked at, by a few bytes, and the month
  // and year of each line's stamp: a line of such a month counts nothing
  // itself, and an Added line counts only should a later line of its base in
  // the same run fall in the month that counts. The Added lines are kept, as
  // they stand, until the run ends, when they are dropped (no base of the run
  // can count), or until a line of the month that counts comes, when they are read
  // as they would have been and the run is read whole from there on; where
  // they fill their buffer, they are read and the skim goes on. What the
  // reader then holds is what it would hold had it read every line whole.
  [[gnu::noinline]] void skim(std::string_view line, TrafficSink& out) {
    if (line.size() <= kTextStart) return;  // no stamp: counts nothing
    if (monthBytes(line) != skimMonth_ && readOfAnotherMonth(line, out)) return;
    switch (firstOfText(line)) {
      case '=':
        readEqualsLine(line, out);
        break;
      case 'A':
      case 'N':
        if (inPlace_) {
          kept_.keepInPlace(line, [&](std::string_view kept) { readWhole(kept, out); });
        } else {
          kept_.keep(line, [&](std::string_view kept) { readWhole(kept, out); });
        }
        break;
      default:
        break;
    }
  }

  // The lines a skim reads but seldom, out of its way: a line whose month
  // and year are not those of the month skimmed, read where it counts
  // (true where it is done with)...
  [[gnu::noinline]] bool readOfAnotherMonth(std::string_view line, TrafficSink& out) {
    if (!readStamp(line)) return true;
    if (out.mayCount(stampDate_.year, stampDate_.month)) {
      readKept(out);
      skimming_ = false;
      readWhole(line, out);
      return true;
    }
    skimMonth_ = monthBytes(line);
    return false;
  }

  // ... and a line that may start the next run.
  [[gnu::noinline]] void readEqualsLine(std::string_view line, TrafficSink& out) {
    if (!startsWith(textOf(line), kStartupText) || !readStamp(line)) return;
    // Most runs skimmed added to no base read, and the next one starts in
    // the same month: the run's lines kept are dropped and the skim goes
    // on, as reading the line whole would leave it.
    if (bases_.empty() && monthBytes(line) == skimMonth_) {
      kept_.clear();
      counts_.count(kStartup);
      last_ = 0;
      addedLines_ = 0;
      return;
    }
    endSkim();
    readWhole(line, out);
  }

  // Reads the lines kept, in their order.
  void readKept(TrafficSink& out) {
    kept_.readAll([&](std::string_view line) { readWhole(line, out); });
  }

  // At a run's end the lines kept are dropped: every line the run has read
  // since its start is of a month that does not count, and so is every base.
  void endSkim() {
    kept_.clear();
    skimming_ = false;
  }

  // Whether the lines read show that mutil writes its figures, so that the
  // kinds of the lines skimmed no longer change the warning of hidden ones.
  bool figuresShown() const {
    return counts_.of(kStartup) > 0 &&
           (counts_.of(kAdded) > 0 || counts_.of(kDuplicate) > 0 || counts_.of(kNetmail) > 0);
  }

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
  bool skimming_ = false;
  std::uint64_t skimMonth_ = 0;  // monthBytes() of a month that does not count, while skimming
  bool inPlace_ = false;         // whether lines are kept in place, in readLines()
  KeptLines kept_;               // the Added lines passed over while skimming
};

}  // namespace

std::unique_ptr<LogFormatReader> makeMysticReader() { return std::make_unique<MysticReader>(); }

bool looksLikeMysticLine(std::string_view line) {
  line = withoutCr(line);
  return !line.empty() && (line[0] == '+' || line[0] == '!') && stampDate(line) &&
         !textOf(line).empty();
}

namespace {

constexpr FormatSample kSamples[] = {
    {"+ Dec 30 2025 20:15 => Startup using mutil.ini\n"
     "+ Dec 30 2025 20:15       Added Msg #101 to General Chat\n"
     "+ Dec 30 2025 20:15       Netmail from John Doe to Sysop\n"
     "! Dec 30 2025 20:16       Duplicate message found in NET.DEV\n"
     "! Dec 30 2025 20:16 0A1B2C3D.PKT is not valid PKT\n",
     2, 0, 1, 1},
};

}  // namespace

constinit const LogFormatEntry kMysticFormat{
    .name = "mystic",
    .tosser = "Mystic mutil",
    .makeReader = [](const FormatStamp&) { return makeMysticReader(); },
    .recognises = [](std::string_view line,
                     const FormatStamp&) { return looksLikeMysticLine(line); },
    .cannotGive = "messages sent (mutil writes its exports per node, not per area)",
    .runKind = "run start",
    .figureKinds = {"added message line", "duplicate line", "netmail line"},
    .figureSetting = "a log level of 2 or more in mutil.ini",
    .tagsHoldSpaces = true,
    .samples = kSamples,
};

}  // namespace torva
