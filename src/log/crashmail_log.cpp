/*
 * Turns a CrashMail log, line by line, into traffic lines for a TrafficSink. A line is checked for
 * its layout, its text is sorted into a Kind, and the reader then acts on that kind. Renamed
 * packets go out at once, while area lines wait for the bad messages total or a run boundary, and
 * exports are added up per tag until the run ends. A run is closed by its end line, by the next
 * start or by finish(), which must therefore follow the last line.
 */
#include "log/crashmail_log.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "log/log_fields.h"

namespace torva {
namespace {

// The rows of kKinds stand in this same order, so a new kind needs its row at the same place
// there.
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

// Asked for only by looksLikeCrashMailLine; the reader itself takes any character in the first
// column.
constexpr std::string_view kCategories = "-%=!/D+^?";
// One for the mark, one space, nine for the date, one space, eight for the time and one space:
// 1+1+9+1+8+1 = 21.
constexpr std::size_t kTextStart = 21;  // "C DD-Mon-YY HH:MM:SS " before it

// Whether `line` has the layout "C DD-Mon-YY HH:MM:SS text" by its
// separators; its date and time are read only where a line counts.
bool hasLayout(std::string_view line) {
  // The size is tested first, which makes the fixed indexes here and the fixed substr calls
  // elsewhere valid. A line that stops right after its stamp (21 characters) is refused.
  return line.size() > kTextStart && line[1] == ' ' && line[4] == '-' && line[8] == '-' &&
         line[11] == ' ' && line[14] == ':' && line[17] == ':' && line[20] == ' ';
}

// The text of such a line, without the indent of nested handling.
std::string_view textOf(std::string_view line) { return trimmedLeft(line.substr(kTextStart)); }

// The real date and the time of such a line.
struct Stamp {
  LogDate date;
  // A view into the line given to stampOf, so it is good only as long as that line's characters
  // are.
  std::string_view time;
};
// None when a part does not read or the day does not exist, as with 30-Feb. The two-digit year is
// put in the 2000s: "15-Jan-26" gives 2026.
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
  // Setting bit 0x20 turns an ASCII capital into its small letter, so "BAD", "Bad" and "bad" all
  // match.
  return tag.size() == 3 && (tag[0] | 0x20) == 'b' && (tag[1] | 0x20) == 'a' &&
         (tag[2] | 0x20) == 'd';
}

// The count that `text` starts with; `text` goes on after it.
std::optional<std::uint64_t> leadingCount(std::string_view& text) {
  // With nothing but digits the search gives npos, which min brings back to the text's length. The
  // text moves past the digits even when no count comes back.
  const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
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
// "NET.DEV -- 4 messages (1 dupes)" gives tag NET.DEV, 4 and 1; without the bracket the dupes are
// 0. Any other ending gives none, and readText then files the line under its fallback kind.
std::optional<AreaLine> areaLine(std::string_view text) {
  const std::size_t dashes = text.find(" -- ");
  if (dashes == 0 || dashes == std::string_view::npos) return std::nullopt;
  const std::string_view tag = text.substr(0, dashes);
  if (tag.find(' ') != std::string_view::npos) return std::nullopt;
  text = text.substr(dashes + 4);
  const auto messages = leadingCount(text);
  if (!messages || !text.starts_with(" messages")) return std::nullopt;
  text = text.substr(9);
  if (text.empty()) return AreaLine{tag, *messages, 0};
  if (!text.starts_with(" (")) return std::nullopt;
  text = text.substr(2);
  const auto dupes = leadingCount(text);
  if (!dupes || text != " dupes)") return std::nullopt;
  return AreaLine{tag, *messages, *dupes};
}

// "Exporting message #12 from "John Doe" to "All" in DOS.PROG": the tag, or
// none for a netmail's "... at 2:201/300".
std::optional<std::string_view> exportedTag(std::string_view text) {
  // The last " in " is taken, as names before it may hold one too. For a netmail to "Men in Black"
  // at 2:201/300 the rest would be `Black" at 2:201/300`, which its quote and spaces rule out as a
  // tag.
  const std::size_t in = text.rfind(" in ");
  if (in == std::string_view::npos) return std::nullopt;
  const std::string_view tag = text.substr(in + 4);
  if (tag.empty() || tag.find_first_of(" \"") != std::string_view::npos) return std::nullopt;
  return tag;
}

// "     Bad ->      Bad messages:   0   Duplicate messages:   1".
std::optional<std::uint64_t> badTotal(std::string_view text) {
  constexpr std::string_view kBadMessages = "Bad ->      Bad messages:";
  if (!text.starts_with(kBadMessages)) return std::nullopt;
  text = trimmedLeft(text.substr(kBadMessages.size()));
  // Only the first number is read; the duplicates after it are left out.
  return leadingCount(text);
}

struct Reading {
  Kind kind = kOtherLine;
  // Filled for an area line; an export line uses its tag alone.
  AreaLine area{};
  // Set only for the bad messages total.
  std::uint64_t count = 0;
};

Reading readText(std::string_view text, char category) {
  constexpr std::string_view kArea = "Area ";
  constexpr std::string_view kExporting = "Exporting message ";
  constexpr std::string_view kRenaming = "Renaming ";
  constexpr std::string_view kToBad = " to .bad";
  // The category matters only here, for text that no case below recognises.
  const Reading other{category == '!' ? kErrorLine : kOtherLine};
  if (text.empty()) return other;
  // Most lines are told apart by their first letter.
  switch (text[0]) {
    case 'A':
      if (text.starts_with(kArea)) {
        if (const auto area = areaLine(text.substr(kArea.size()))) return {kAreaLine, *area};
      }
      break;
    case 'E':
      if (text.starts_with(kExporting)) {
        if (const auto tag = exportedTag(text)) return {kExportLine, {*tag, 0, 0}};
      }
      break;
    case 'R':
      if (text.starts_with(kRenaming) && text.ends_with(kToBad)) return {kRenamedLine};
      break;
    case 'B':
      if (const auto bad = badTotal(text)) return {kBadTotalLine, {}, *bad};
      break;
    case 'C':
      if (text.starts_with("CrashMail II") && text.ends_with(" started successfully!")) {
        return {kRunStart};
      }
      if (text == "CrashMail end") return {kRunEnd};
      break;
    case 'D':
      if (text.starts_with("Duplicate message in ")) return {kDuplicateLine};
      break;
    case 'O':
      if (text.starts_with("Old bad file found in inbound: ")) return {kOldBadFileLine};
      break;
    case 'U':
      if (text.starts_with("Unknown area ")) return {kUnknownAreaLine};
      break;
    default:
      if (text[0] >= '0' && text[0] <= '9' && text.ends_with(" messages exported")) {
        std::string_view rest = text;
        const auto count = leadingCount(rest);
        // Only an export the log names no area for hides sent mail.
        if (count && rest == " messages exported") {
          return {*count > 0 ? kExportTotalLine : kOtherLine};
        }
      }
      break;
  }
  return other;
}

// Tags looked up by their text as the line holds it, without a copy.
struct TagHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view tag) const { return std::hash<std::string_view>{}(tag); }
};

class CrashMailReader : public LogFormatReader {
 public:
  CrashMailReader() : counts_(kKinds) {}

  void readLine(std::string_view line, TrafficSink& out) override {
    line = withoutCr(line);
    if (!hasLayout(line)) {
      counts_.count(kForeignLine);
      return;
    }
    // The reading's tag is a view into `line`, so whatever outlives this call must copy it.
    const Reading reading = readText(textOf(line), line[0]);
    std::optional<Stamp> found;
    // Only these kinds need a date. Other kinds are counted even if their date is impossible.
    if (reading.kind == kAreaLine || reading.kind == kExportLine || reading.kind == kRenamedLine) {
      // The stamp is read again only when it differs from the last line's.
      if (line.substr(0, kTextStart) != lastText_) {
        // A stamp that fails is remembered as well, so its repeats are turned away without another
        // parse.
        last_ = stampOf(line);
        lastText_.assign(line.substr(0, kTextStart));
      }
      found = last_;
      // The remembered time may point into an earlier line that is gone, so the copy is aimed at
      // the same eight characters in lastText_.
      if (found) found->time = std::string_view(lastText_).substr(12, 8);
      if (!found) {
        counts_.count(kForeignLine);
        return;
      }
    }
    counts_.count(reading.kind);
    switch (reading.kind) {
      case kRunStart:
        // Closes a run that has no end line; after a proper end nothing is held and this does
        // nothing.
        endRun(out);
        break;
      case kRunEnd:
        endRun(out);
        break;
      case kAreaLine: {
        TrafficLine traffic = trafficAt(found->date, found->time);
        traffic.tag.assign(reading.area.tag);
        traffic.received = reading.area.messages;
        traffic.dupes = reading.area.dupes;
        noteTag(reading.area.tag);
        // An index, since push_back may move the elements of held_. Of several such lines the last
        // one is kept.
        if (isBadArea(reading.area.tag)) badArea_ = held_.size();
        held_.push_back(traffic);
        break;
      }
      case kBadTotalLine:
        // The total replaces the area line's own figure: 4 messages there and "Bad messages: 3"
        // here give 3 received. It must be set before the areas are handed over, and without a bad
        // area it is dropped.
        if (badArea_) held_[*badArea_].received = reading.count;
        handOverAreas(out);
        break;
      case kExportLine:
        countExport(reading.area.tag, trafficAt(found->date, found->time));
        break;
      case kRenamedLine: {
        TrafficLine traffic = trafficAt(found->date, found->time);
        traffic.badPacket = true;
        out.take(traffic);
        break;
      }
      default:
        break;
    }
  }

  void finish(TrafficSink& out) override {
    endRun(out);
    counts_.handTo(kinds_);
  }

  // The remembered stamp does not count as held, since it only saves parsing.
  bool holdsNothing() const override { return held_.empty() && exports_.empty(); }

 private:
  // The sent of one area in the run: its count, dated by its last line.
  struct Export {
    TrafficLine last;
    std::uint64_t order = 0;
  };

  void countExport(std::string_view tag, TrafficLine at) {
    auto found = exportIndex_.find(tag);
    if (found == exportIndex_.end()) {
      noteTag(tag);
      at.tag.assign(tag);
      // The size before push_back is the index the new entry is about to get.
      found = exportIndex_.emplace(std::string(tag), exports_.size()).first;
      exports_.push_back({at, 0});
    }
    Export& area = exports_[found->second];
    // Count and tag are saved before the newer line overwrites the entry. Exports to one area at
    // 10:00, 10:01 and 10:05 end as 3 sent, dated 10:05.
    const std::uint64_t sent = area.last.sent + 1;
    at.tag = area.last.tag;
    area.last = at;
    area.last.sent = sent;
    area.order = ++exportLines_;
  }

  void handOverAreas(TrafficSink& out) {
    for (const TrafficLine& area : held_) out.take(area);
    held_.clear();
    // The index would otherwise point into the emptied list when the next total arrives.
    badArea_.reset();
  }

  void endRun(TrafficSink& out) {
    handOverAreas(out);
    // In the order of their last exports, so that the last sent time is the
    // run's last export.
    std::sort(exports_.begin(), exports_.end(),
              [](const Export& a, const Export& b) { return a.order < b.order; });
    for (const Export& area : exports_) out.take(area.last);
    exports_.clear();
    // Sorting has moved the entries, so the stored positions are stale and must go together with
    // exports_.
    exportIndex_.clear();
  }

  KindCounts<kKindCount> counts_;
  std::string lastText_;
  // Its time must not be read directly; readLine replaces it in its copy.
  std::optional<Stamp> last_;
  std::vector<TrafficLine> held_;
  std::optional<std::size_t> badArea_;
  std::vector<Export> exports_;
  // Tag to position in exports_, valid until endRun sorts them.
  std::unordered_map<std::string, std::size_t, TagHash, std::equal_to<>> exportIndex_;
  // Not reset between runs, as only the order within a run is compared.
  std::uint64_t exportLines_ = 0;
};

}  // namespace

std::unique_ptr<LogFormatReader> makeCrashMailReader() {
  return std::make_unique<CrashMailReader>();
}

bool looksLikeCrashMailLine(std::string_view line) {
  line = withoutCr(line);
  // Stricter than the reader: the mark must be a known one, the date real on whatever kind of
  // line, and the text more than spaces.
  return hasLayout(line) && kCategories.find(line[0]) != std::string_view::npos &&
         stampOf(line).has_value() && !textOf(line).empty();
}

}  // namespace torva
