#include "formats/fmail_log.h"

#include <algorithm>
#include <optional>

#include "formats/log_fields.h"

namespace torva {
namespace {

enum Kind : std::size_t {
  kSummaryHeader,
  kAreaRow,
  kBadRow,
  kTotalsRow,
  kOtherLine,
  kDamagedRow,
  kKindCount
};
constexpr std::array<LineKind, kKindCount> kKinds = {{
    {"toss summary header", true},
    {"area row", true},
    {"bad messages row", true},
    {"totals row", false},
    {"other line", false},
    {"damaged area row", false},
}};

constexpr std::string_view kHeaderStart = "----------  ";
constexpr std::string_view kHeaderEnd = " - Toss Summary";
constexpr std::string_view kRowDashes = "-----  ---";
constexpr std::string_view kBadMessages = "Bad messages";
constexpr std::size_t kBoardWidth = 5;
constexpr std::size_t kNameColumn = kBoardWidth + 2;

// The date and the time ("HH:MM:SS", or "HH:MM" in older versions) of a
// block's header.
struct Header {
  LogDate date;
  LogTime time;
};
std::optional<Header> header(std::string_view line) {
  if (!startsWith(line, kHeaderStart) || !endsWith(line, kHeaderEnd)) return std::nullopt;
  std::string_view rest = line.substr(kHeaderStart.size());
  if (rest.size() < 4 || !isDayAbbrev(rest.substr(0, 3)) || rest[3] != ' ') return std::nullopt;
  rest.remove_prefix(4);
  const auto date = isoDate(rest.substr(0, 10));
  if (!date || rest.size() < 11 || rest[10] != ' ') return std::nullopt;
  rest.remove_prefix(11);
  const std::size_t comma = rest.find(", ");
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view time = rest.substr(0, comma);
  if (!secondsOfDay(time, time.size() == 8)) return std::nullopt;
  return Header{*date, LogTime(time)};
}

// The words of `text` split at runs of spaces, up to five.
struct Words {
  std::array<std::string_view, 5> word;
  std::size_t count = 0;
};
Words wordsOf(std::string_view text) {
  Words words;
  while (true) {
    text = trimmedLeft(text);
    if (text.empty()) return words;
    if (words.count == words.word.size()) {
      ++words.count;  // more than this reader ever needs
      return words;
    }
    std::size_t end = 0;
    while (end < text.size() && text[end] != ' ') ++end;
    words.word[words.count++] = text.substr(0, end);
    if (end == text.size()) return words;
    text.remove_prefix(end);
  }
}

bool isBoard(std::string_view field) {
  const std::string_view board = trimmedLeft(field);
  return board == "JAM" || board == "None" || digitsValue(board).has_value();
}

class FmailReader final : public LogFormatReader {
 public:
  std::uint64_t readLines(TextLineReader& lines, TrafficSink& out) override {
    return readEachLine(*this, lines, out);
  }
  void readLine(std::string_view line, TrafficSink& out) override {
    line = withoutCr(line);
    // Most lines are rows, and where the kinds are not wanted, those of a
    // block of another month go unread: here with no call.
    if (part_ == Part::kRows && !kindsWanted() && !line.empty() && line[0] != '-' &&
        !out.mayCount(header_.date.year, header_.date.month)) {
      return;
    }
    if (line.empty() || line[0] != '-') {
      readLineBelow(line, out);
      return;
    }
    if (const auto found = header(line)) {
      header_ = *found;
      part_ = Part::kBeforeRows;
      counts_.count(kSummaryHeader);
      return;
    }
    if (startsWith(line, kRowDashes) && part_ != Part::kNone) {
      part_ = part_ == Part::kBeforeRows ? Part::kRows : Part::kTotals;
      counts_.count(kOtherLine);
      return;
    }
    readLineBelow(line, out);
  }

  void finish(TrafficSink&) override { counts_.handTo(kinds_); }
  // Between blocks a row counts for nothing until the next header.
  bool holdsNothing() const override { return part_ == Part::kNone; }

  std::unique_ptr<LogFormatReader> fresh() const override {
    return std::make_unique<FmailReader>();
  }
  // A block's header sets all there is to know.
  bool startsAfresh(std::string_view line) const override {
    return header(withoutCr(line)).has_value();
  }

 private:
  enum class Part { kNone, kBeforeRows, kRows, kTotals };

  // A line that is neither a header nor a line of dashes before or after
  // the rows (any line that does not start with a dash is neither).
  [[gnu::noinline]] void readLineBelow(std::string_view line, TrafficSink& out) {
    if (part_ == Part::kRows) {
      readRow(line, out);
    } else if (part_ == Part::kTotals) {
      part_ = Part::kNone;
      counts_.count(kTotalsRow);
    } else {
      counts_.count(kOtherLine);
    }
  }

  void readRow(std::string_view line, TrafficSink& out) {
    // Where the kinds are not wanted, the rows of a block of another month
    // go unread.
    if (!kindsWanted() && !out.mayCount(header_.date.year, header_.date.month)) return;
    const Words words = line.size() > kNameColumn && line[kNameColumn] != ' ' &&
                                isBoard(line.substr(0, kBoardWidth))
                            ? wordsOf(line.substr(kNameColumn))
                            : Words{};
    const std::string_view name = line.substr(std::min(kNameColumn, line.size()));
    const Words bad =
        startsWith(name, kBadMessages) ? wordsOf(name.substr(kBadMessages.size())) : Words{};
    const bool badRow = words.count == 3 && bad.count == 1 && countOf(bad.word[0]);
    if (!badRow && !(words.count == 3 && countOf(words.word[1]) && countOf(words.word[2]))) {
      counts_.count(kDamagedRow);
      return;
    }
    counts_.count(badRow ? kBadRow : kAreaRow);
    // Traffic of another month would not count.
    if (!out.mayCount(header_.date.year, header_.date.month)) return;
    TrafficLine traffic = trafficAt(header_.date, header_.time.view());
    if (badRow) {
      traffic.tag.assign("BAD");
      traffic.received = *countOf(bad.word[0]);
    } else {
      traffic.tag.assign(words.word[0]);
      traffic.received = *countOf(words.word[1]);
      traffic.dupes = *countOf(words.word[2]);
    }
    out.take(traffic);
  }

  Header header_;
  Part part_ = Part::kNone;
  KindCounts<kKindCount> counts_{kKinds};
};

}  // namespace

std::unique_ptr<LogFormatReader> makeFmailReader() { return std::make_unique<FmailReader>(); }

bool looksLikeFmailLine(std::string_view line) { return header(withoutCr(line)).has_value(); }

namespace {

constexpr FormatSample kSamples[] = {
    {"----------  Tue 2025-12-30 20:15:33, FMail-lnx64-2.3.2.0 - Toss Summary\n"
     "\n"
     "Board  Area name                                           #Msgs  Dupes\n"
     "-----  --------------------------------------------------  -----  -----\n"
     "    1  NET.DEV                                                12      1\n"
     "  JAM  LOCAL.CHAT                                              5      0\n"
     "    7  Bad messages                                            2\n"
     "-----  --------------------------------------------------  -----  -----\n"
     "    3                                                         19      1\n",
     19, 0, 1, 0},
};

}  // namespace

constinit const LogFormatEntry kFmailFormat{
    .name = "fmail",
    .tosser = "FMail (Toss Summary)",
    .makeReader = [](const FormatStamp&) { return makeFmailReader(); },
    .recognises = [](std::string_view line,
                     const FormatStamp&) { return looksLikeFmailLine(line); },
    .cannotGive = "messages sent, netmail received and bad packets (the Toss Summary has none)",
    .samples = kSamples,
};

}  // namespace torva
