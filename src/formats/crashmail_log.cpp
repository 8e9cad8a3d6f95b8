#include "formats/crashmail_log.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/log_fields.h"

namespace torva {
namespace {

enum Kind : std::size_t {
  kRunStart,
  kRunEnd,
  kAreaLine,
  kBadTotalLine,
  kExportLine,
  kRenamedLine,
  kExportTotalLine,
  kDuplicateLine,
  kOldBadFileLine,
  kUnknownAreaLine,
  kErrorLine,
  kOtherLine,
  kForeignLine,
  kKindCount
};
constexpr std::array<LineKind, kKindCount> kKinds = {{
    {"run start", true},
    {"run end", true},
    {"area line", true},
    {"bad messages total", true},
    {"export line", true},
    {"renamed bad packet line", true},
    {"messages exported total", false},
    {"duplicate message line", false},
    {"old bad file line", false},
    {"unknown area line", false},
    {"other error line (!)", false},
    {"other line", false},
    {"line not in CrashMail's layout", false},
}};

constexpr std::string_view kCategories = "-%=!/D+^?";
constexpr std::size_t kTextStart = 21;  // "C DD-Mon-YY HH:MM:SS " before it

// Whether `line` has the layout "C DD-Mon-YY HH:MM:SS text" by its
// separators; its date and time are read only where a line counts.
bool hasLayout(std::string_view line) {
  return line.size() > kTextStart && line[1] == ' ' && line[4] == '-' && line[8] == '-' &&
         line[11] == ' ' && line[14] == ':' && line[17] == ':' && line[20] == ' ';
}

// Whether the stamps "C DD-Mon-YY HH:MM:SS " at `a` and `b` are the same, in
// three words of eight bytes.
bool sameStamp(const char* a, const char* b) {
  const auto word = [](const char* text, std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, text + at, sizeof w);
    return w;
  };
  return ((word(a, 0) ^ word(b, 0)) | (word(a, 8) ^ word(b, 8)) |
          (word(a, kTextStart - 8) ^ word(b, kTextStart - 8))) == 0;
}

// The month and year of the stamp of such a line, as they are written:
// "Dec-" and "25" in one word.
std::uint64_t monthBytes(std::string_view line) {
  std::uint32_t month;
  std::uint16_t year;
  std::memcpy(&month, line.data() + 5, sizeof month);
  std::memcpy(&year, line.data() + 9, sizeof year);
  return std::uint64_t{month} << 16 | year;
}

// The text of such a line, without the indent of nested handling (most
// texts have none): read on every line.
[[gnu::always_inline]] inline std::string_view textOf(std::string_view line) {
  const std::string_view text = line.substr(kTextStart);
  return !text.empty() && text[0] != ' ' ? text : trimmedLeft(text);
}

// The real date and the time of such a line.
struct Stamp {
  LogDate date;
  std::string_view time;
};
std::optional<Stamp> stampOf(std::string_view line) {
  const auto day = digitsValue(line.substr(2, 2));
  const int month = monthOfAbbrev(line.substr(5, 3));
  const auto year = digitsValue(line.substr(9, 2));
  if (!day || month == 0 || !year || !secondsOfDay(line.substr(12, 8), true)) return std::nullopt;
  const LogDate date{2000 + static_cast<int>(*year), month, static_cast<int>(*day)};
  if (!isRealDate(date)) return std::nullopt;
  return Stamp{date, line.substr(12, 8)};
}

bool isBadArea(std::string_view tag) {
  return tag.size() == 3 && (tag[0] | 0x20) == 'b' && (tag[1] | 0x20) == 'a' &&
         (tag[2] | 0x20) == 'd';
}

// The count that `text` starts with; `text` goes on after it.
std::optional<std::uint64_t> leadingCount(std::string_view& text) {
  const std::size_t digits = leadingDigits(text);
  const auto count = countOf(text.substr(0, digits));
  text = text.substr(digits);
  return count;
}

// "Area NET.DEV -- 4 messages (1 dupes)" after "Area ".
struct AreaLine {
  std::string_view tag;
  std::uint64_t messages;
  std::uint64_t dupes;
};
std::optional<AreaLine> areaLine(std::string_view text) {
  // The tag runs to the first space, which starts " -- ".
  std::size_t dashes = 0;
  while (dashes < text.size() && text[dashes] != ' ') ++dashes;
  if (dashes == 0 || !holdsAt(text, dashes, " -- ")) return std::nullopt;
  const std::string_view tag = text.substr(0, dashes);
  text = text.substr(dashes + 4);
  const auto messages = leadingCount(text);
  if (!messages || !startsWith(text, " messages")) return std::nullopt;
  text = text.substr(9);
  if (text.empty()) return AreaLine{tag, *messages, 0};
  if (!startsWith(text, " (")) return std::nullopt;
  text = text.substr(2);
  const auto dupes = leadingCount(text);
  if (!dupes || !isExactly(text, " dupes)")) return std::nullopt;
  return AreaLine{tag, *messages, *dupes};
}

// "Exporting message #12 from "John Doe" to "All" in DOS.PROG": the tag, or
// none for a netmail's "... at 2:201/300".
std::optional<std::string_view> exportedTag(std::string_view text) {
  // The tag runs from the last space, which ends " in ", and holds no quote.
  std::size_t space = text.size();
  while (space > 0 && text[space - 1] != ' ') --space;
  if (space < 4 || space == text.size() || !holdsAt(text, space - 4, " in ")) {
    return std::nullopt;
  }
  const std::string_view tag = text.substr(space);
  if (tag.find('"') != std::string_view::npos) return std::nullopt;
  return tag;
}

// "     Bad ->      Bad messages:   0   Duplicate messages:   1".
std::optional<std::uint64_t> badTotal(std::string_view text) {
  constexpr std::string_view kBadMessages = "Bad ->      Bad messages:";
  if (!startsWith(text, kBadMessages)) return std::nullopt;
  text = trimmedLeft(text.substr(kBadMessages.size()));
  return leadingCount(text);
}

struct Reading {
  Kind kind = kOtherLine;
  AreaLine area{};
  std::uint64_t count = 0;
};

Reading readText(std::string_view text, char category) {
  constexpr std::string_view kArea = "Area ";
  constexpr std::string_view kExporting = "Exporting message ";
  constexpr std::string_view kRenaming = "Renaming ";
  constexpr std::string_view kToBad = " to .bad";
  const Reading other{category == '!' ? kErrorLine : kOtherLine};
  if (text.empty()) return other;
  // Most lines are told apart by their first letter.
  switch (text[0]) {
    case 'A':
      if (startsWith(text, kArea)) {
        if (const auto area = areaLine(text.substr(kArea.size()))) return {kAreaLine, *area};
      }
      break;
    case 'E':
      if (startsWith(text, kExporting)) {
        if (const auto tag = exportedTag(text)) return {kExportLine, {*tag, 0, 0}};
      }
      break;
    case 'R':
      if (startsWith(text, kRenaming) && endsWith(text, kToBad)) return {kRenamedLine};
      break;
    case 'B':
      if (const auto bad = badTotal(text)) return {kBadTotalLine, {}, *bad};
      break;
    case 'C':
      if (startsWith(text, "CrashMail II") && endsWith(text, " started successfully!")) {
        return {kRunStart};
      }
      if (isExactly(text, "CrashMail end")) return {kRunEnd};
      break;
    case 'D':
      if (startsWith(text, "Duplicate message in ")) return {kDuplicateLine};
      break;
    case 'O':
      if (startsWith(text, "Old bad file found in inbound: ")) return {kOldBadFileLine};
      break;
    case 'U':
      if (startsWith(text, "Unknown area ")) return {kUnknownAreaLine};
      break;
    default:
      // scan.c writes "1 message exported" for one, "%u messages exported" for more.
      if (isExactly(text, "1 message exported")) return {kExportTotalLine};
      if (text[0] >= '0' && text[0] <= '9' && endsWith(text, " messages exported")) {
        std::string_view rest = text;
        const auto count = leadingCount(rest);
        // Only an export the log names no area for hides sent mail.
        if (count && isExactly(rest, " messages exported")) {
          return {*count > 0 ? kExportTotalLine : kOtherLine};
        }
      }
      break;
  }
  return other;
}

class CrashMailReader final : public LogFormatReader {
 public:
  // The lines a skim keeps are kept where they lie in the line reader's
  // buffer until it moves them.
  std::uint64_t readLines(TextLineReader& lines, TrafficSink& out) override {
    return readEachLineKeptInPlace(*this, lines, out, kept_, inPlace_,
                                   [&](std::string_view kept) { readWhole(kept, out); });
  }
  CrashMailReader() : counts_(kKinds) {}

  void readLine(std::string_view line, TrafficSink& out) override {
    line = withoutCr(line);
    if (skimming_) {
      skim(line, out);
    } else {
      readWhole(line, out);
    }
  }

  void finish(TrafficSink& out) override {
    if (skimming_) endSkim(out);
    endRun(out);
    counts_.handTo(kinds_);
    kept_.release();
  }

  bool holdsNothing() const override { return held_.empty() && exports_.empty() && kept_.empty(); }
  std::unique_ptr<LogFormatReader> fresh() const override {
    return std::make_unique<CrashMailReader>();
  }
  // A run's start or end hands over the run before it and keeps nothing.
  bool startsAfresh(std::string_view line) const override {
    line = withoutCr(line);
    if (!hasLayout(line)) return false;
    const Kind kind = readText(textOf(line), line[0]).kind;
    return kind == kRunStart || kind == kRunEnd;
  }

 private:
  void readWhole(std::string_view line, TrafficSink& out) {
    if (!hasLayout(line)) {
      counts_.count(kForeignLine);
      return;
    }
    const Reading reading = readText(textOf(line), line[0]);
    if (reading.kind == kAreaLine || reading.kind == kExportLine || reading.kind == kRenamedLine) {
      // The stamp is read again only when it differs from the last line's.
      if (!sameStamp(line.data(), lastText_.data())) {
        last_ = stampOf(line);
        lastText_.assign(line.substr(0, kTextStart));
        mayCount_ = last_ && out.mayCount(last_->date.year, last_->date.month);
      }
      if (!last_) {
        counts_.count(kForeignLine);
        return;
      }
    }
    counts_.count(reading.kind);
    switch (reading.kind) {
      case kRunStart:
      case kRunEnd: {
        endRun(out);
        // What follows a run's start or end in a month that does not count
        // is skimmed.
        skimming_ = !kindsWanted() && figuresShown() && ofSkimmedMonth(line, out);
        break;
      }
      case kAreaLine: {
        noteTag(reading.area.tag);
        // An area of another month is not held: nothing of it would count.
        if (!mayCount_) {
          if (isBadArea(reading.area.tag)) badArea_.reset();
          break;
        }
        TrafficLine traffic = trafficAt(last_->date, time());
        traffic.tag.assign(reading.area.tag);
        traffic.received = reading.area.messages;
        traffic.dupes = reading.area.dupes;
        if (isBadArea(reading.area.tag)) badArea_ = held_.size();
        held_.push_back(traffic);
        break;
      }
      case kBadTotalLine:
        if (badArea_) held_[*badArea_].received = reading.count;
        handOverAreas(out);
        break;
      case kExportLine:
        countExport(reading.area.tag);
        break;
      case kRenamedLine: {
        if (!mayCount_) break;
        TrafficLine traffic = trafficAt(last_->date, time());
        traffic.badPacket = true;
        out.take(traffic);
        break;
      }
      default:
        break;
    }
  }

  // Skimming, after a run's start or end of a month that does not count, a
  // line is looked at by the first letter of its text and, where it could
  // count, the month and year of its stamp: a line of such a month counts
  // nothing itself and the run holds no area yet. An area or renamed line of
  // the month that counts ends the skim, its run read whole from there on.
  // Its exports are kept as they stand (a run's count of an area is dated by
  // its last export) until the run ends, when they are dropped where no area
  // of the run can count, or until a line of the month that counts comes,
  // when they are read as they would have been (an export of that month is
  // then read whole and the skim goes on); where they fill their buffer,
  // they are read and the skim goes on. The lines that make or end a run are read
  // whole as ever, and so is every export and exported total while no export
  // line has been met, which tells of hidden figures; no other line counts
  // or changes what the reader holds (a bad messages total hands over the
  // areas held, and none is).
  [[gnu::noinline]] void skim(std::string_view line, TrafficSink& out) {
    if (!hasLayout(line)) return;
    const std::string_view text = textOf(line);
    if (text.empty()) return;
    switch (text[0]) {
      case 'A':
      case 'R':
        if (!ofSkimmedMonth(line, out)) readOfThisMonth(line, out);
        return;
      case 'E':
        if (counts_.of(kExportLine) == 0) {
          readWhole(line, out);
        } else if (!ofSkimmedMonth(line, out)) {
          readKept(out);
          readWhole(line, out);
        } else {
          if (inPlace_) {
            kept_.keepInPlace(line, [&](std::string_view kept) { readWhole(kept, out); });
          } else {
            kept_.keep(line, [&](std::string_view kept) { readWhole(kept, out); });
          }
        }
        return;
      case 'C':
        readCLine(line, out);
        return;
      default:
        if (text[0] >= '0' && text[0] <= '9' && counts_.of(kExportLine) == 0) {
          readWhole(line, out);
        }
        return;
    }
  }

  // Whether `line`, of CrashMail's layout, is of a month that does not count
  // or has no real stamp, so that it counts nothing. The month last found
  // not to count is kept (a line of the layout never gives 0).
  bool ofSkimmedMonth(std::string_view line, const TrafficSink& out) {
    return monthBytes(line) == skimMonth_ || ofAnotherSkimmedMonth(line, out);
  }
  [[gnu::noinline]] bool ofAnotherSkimmedMonth(std::string_view line, const TrafficSink& out) {
    const auto stamp = stampOf(line);
    if (!stamp) return true;
    if (out.mayCount(stamp->date.year, stamp->date.month)) return false;
    skimMonth_ = monthBytes(line);
    return true;
  }

  // The lines a skim reads but seldom, out of its way: an area or renamed
  // line of the month that counts, which ends the skim...
  [[gnu::noinline]] void readOfThisMonth(std::string_view line, TrafficSink& out) {
    readKept(out);
    skimming_ = false;
    readWhole(line, out);
  }

  // ... and a line that may start or end a run.
  [[gnu::noinline]] void readCLine(std::string_view line, TrafficSink& out) {
    const Kind kind = readText(textOf(line), line[0]).kind;
    if (kind != kRunStart && kind != kRunEnd) return;
    // Most runs skimmed hold nothing at their end, and the next one is of
    // the same month: the run's lines kept are dropped and the skim goes on,
    // as reading the line whole would leave it.
    if (held_.empty() && exports_.empty() && monthBytes(line) == skimMonth_) {
      kept_.clear();
      counts_.count(kind);
      lastExport_ = 0;
      return;
    }
    endSkim(out);
    readWhole(line, out);
  }

  // Reads the lines kept, in their order.
  void readKept(TrafficSink& out) {
    kept_.readAll([&](std::string_view line) { readWhole(line, out); });
  }

  // At a run's end: the exports kept need reading only where an area read
  // before them could count (they would only date it in another month).
  void endSkim(TrafficSink& out) {
    const bool anyCounts = std::any_of(exports_.begin(), exports_.end(), [&](const Export& area) {
      return out.mayCount(area.date.year, area.date.month);
    });
    if (anyCounts) {
      readKept(out);
    } else {
      kept_.clear();
    }
    skimming_ = false;
  }

  // Whether the lines read show that CrashMail writes its figures, so that
  // the kinds of the lines skimmed no longer change the warning of hidden
  // ones.
  bool figuresShown() const {
    return counts_.of(kRunStart) > 0 && (counts_.of(kAreaLine) > 0 || counts_.of(kExportLine) > 0);
  }

  // The sent of one area in the run: its count, dated by its last line.
  struct Export {
    std::uint64_t sent = 0;
    LogDate date;
    LogTime time;
    std::uint64_t order = 0;
  };

  // The time of the line being read, as its stamp holds it.
  std::string_view time() const { return lastText_.view().substr(12, 8); }

  void countExport(std::string_view tag) {
    // A run exports area by area: most lines name the area of the line before.
    if (lastExport_ >= exports_.size() || !isExactly(exportIndex_.tag(lastExport_), tag)) {
      const auto [n, added] = exportIndex_.find(tag);
      if (added) {
        noteTag(tag);
        exports_.emplace_back();
      }
      lastExport_ = n;
    }
    Export& area = exports_[lastExport_];
    ++area.sent;
    area.date = last_->date;
    area.time.assign(time());
    area.order = ++exportLines_;
  }

  void handOverAreas(TrafficSink& out) {
    for (const TrafficLine& area : held_) out.take(area);
    held_.clear();
    badArea_.reset();
  }

  void endRun(TrafficSink& out) {
    handOverAreas(out);
    // In the order of their last exports, so that the last sent time is the
    // run's last export.
    order_.clear();
    for (std::size_t n = 0; n < exports_.size(); ++n) {
      if (out.mayCount(exports_[n].date.year, exports_[n].date.month)) order_.push_back(n);
    }
    std::sort(order_.begin(), order_.end(),
              [&](std::size_t a, std::size_t b) { return exports_[a].order < exports_[b].order; });
    for (const std::size_t n : order_) {
      const Export& area = exports_[n];
      TrafficLine traffic = trafficAt(area.date, area.time.view());
      traffic.tag.assign(exportIndex_.tag(n));
      traffic.sent = area.sent;
      out.take(traffic);
    }
    exports_.clear();
    exportIndex_.clear();
    lastExport_ = 0;
  }

  KindCounts<kKindCount> counts_;
  FixedText<kTextStart> lastText_;  // the stamp of the last line that needed one
  std::optional<Stamp> last_;       // its date, if it is real
  bool mayCount_ = false;           // whether traffic of that date can count
  std::vector<TrafficLine> held_;
  std::optional<std::size_t> badArea_;
  std::vector<Export> exports_;  // by the number of their tag in exportIndex_
  TagIndex exportIndex_;
  std::size_t lastExport_ = 0;  // the area of the last export line, if any
  std::vector<std::size_t> order_;
  std::uint64_t exportLines_ = 0;
  bool skimming_ = false;
  std::uint64_t skimMonth_ = 0;  // monthBytes() of a month that does not count, if any
  bool inPlace_ = false;         // whether lines are kept in place, in readLines()
  KeptLines kept_;               // the exports passed over while skimming
};

}  // namespace

std::unique_ptr<LogFormatReader> makeCrashMailReader() {
  return std::make_unique<CrashMailReader>();
}

bool looksLikeCrashMailLine(std::string_view line) {
  line = withoutCr(line);
  return hasLayout(line) && kCategories.find(line[0]) != std::string_view::npos &&
         stampOf(line).has_value() && !textOf(line).empty();
}

namespace {

// CrashMail writes a run's exports one by one only at LOGLEVEL 4; below it,
// the run's total alone says mail went out.
std::optional<std::string> exportsWithoutAreas(const LineKinds& kinds) {
  if (kinds.count("area line") == 0 || kinds.count("messages exported total") == 0 ||
      kinds.count("export line") > 0) {
    return std::nullopt;
  }
  return "the log shows CrashMail II exported mail but names no area for it, so no message "
         "counts as sent; CrashMail II writes each export with LOGLEVEL 4";
}

constexpr FormatSample kSamples[] = {
    {"- 30-Dec-25 20:15:30 CrashMail II 1.7 started successfully!\n"
     "= 30-Dec-25 20:15:33 Area NET.DEV -- 4 messages (1 dupes)\n"
     "= 30-Dec-25 20:15:34 Bad messages: 0\n"
     "= 30-Dec-25 20:16:02 Exporting message #12 from \"John Doe\" to \"All\" in DOS.PROG\n"
     "! 30-Dec-25 20:16:05 Renaming /var/spool/ftn/inb/bb000020.pkt to .bad\n"
     "- 30-Dec-25 20:16:06 CrashMail end\n",
     4, 1, 1, 1},
};

}  // namespace

constinit const LogFormatEntry kCrashMailFormat{
    .name = "crashmail",
    .tosser = "CrashMail II",
    .makeReader = [](const FormatStamp&) { return makeCrashMailReader(); },
    .recognises = [](std::string_view line,
                     const FormatStamp&) { return looksLikeCrashMailLine(line); },
    .cannotGive =
        "sent netmail (its export lines name no area) and echomail forwarded to other nodes "
        "while tossing (CrashMail logs the packets it sends, not their messages)",
    .runKind = "run start",
    .figureKinds = {"area line", "export line"},
    .figureSetting = "LOGLEVEL 3",
    .hiddenFigures = exportsWithoutAreas,
    .samples = kSamples,
};

}  // namespace torva
