#include "formats/sbbsecho_log.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "formats/log_fields.h"

namespace torva {
namespace {

enum Kind : std::size_t {
  kImportedLine,
  kExportedLine,
  kDuplicateLine,
  kBadPacketLine,
  kNetmailLine,
  kTotalLine,
  kCircularLine,
  kSignOffLine,
  kOtherLine,
  kUnstampedLine,
  kKindCount
};
constexpr std::array<LineKind, kKindCount> kKinds = {{
    {"imported line", true},
    {"exported line", true},
    {"duplicate line", true},
    {"bad packet line", true},
    {"imported netmail line", true},
    {"total line", false},
    {"circular line", false},
    {"sign-off line", false},
    {"other line", false},
    {"line without the LogTimeFormat stamp", false},
}};

constexpr std::string_view kBadEchoMark = "*";
constexpr std::string_view kBadTag = "BAD";
constexpr std::string_view kNetmailTag = "NETMAIL";

// What the text of one line tells.
struct Reading {
  Kind kind = kOtherLine;
  std::string_view tag = {};
  std::uint64_t count = 0;
};

// The count at the start of `text` after any spaces; `text` goes on after it.
std::optional<std::uint64_t> leadingCount(std::string_view& text) {
  text = trimmedLeft(text);
  const std::size_t digits = leadingDigits(text);
  if (digits == text.size()) return std::nullopt;
  const auto count = countOf(text.substr(0, digits));
  text = text.substr(digits);
  return count;
}

// A tag as the tosser wrote it, the bad-echo area's "*" named BAD.
std::optional<std::string_view> tagOf(std::string_view tag) {
  if (tag.empty() || tag.find(' ') != std::string_view::npos) return std::nullopt;
  return startsWith(tag, kBadEchoMark) ? kBadTag : tag;
}

// "   12 msgs      FIDO_NETDEV <- NET.DEV" after "Imported:", or its twin
// with "->" after "Exported:".
Reading areaTotal(std::string_view text, Kind kind, std::string_view arrow) {
  const auto count = leadingCount(text);
  if (!count || !startsWith(text, " msgs")) return {};
  if (isExactly(text, " msgs total")) return {kTotalLine};
  // The tag, which holds no space, runs from the last space, which ends the
  // arrow.
  std::size_t space = text.size();
  while (space > 0 && text[space - 1] != ' ') --space;
  if (space < arrow.size() || !holdsAt(text, space - arrow.size(), arrow)) return {};
  const auto tag = tagOf(text.substr(space));
  if (!tag) return {};
  return {kind, *tag, *count};
}

// "  3 detected in NET.DEV" after "Duplicate:" or "Circular:".
Reading detected(std::string_view text, Kind kind) {
  constexpr std::string_view kDetectedIn = " detected in ";
  const auto count = leadingCount(text);
  if (!count || !startsWith(text, kDetectedIn)) return {};
  const auto tag = tagOf(text.substr(kDetectedIn.size()));
  if (!tag) return {};
  return {kind, *tag, *count};
}

Reading readText(std::string_view text) {
  constexpr std::string_view kImported = "Imported:";
  constexpr std::string_view kExported = "Exported:";
  constexpr std::string_view kDuplicate = "Duplicate:";
  constexpr std::string_view kCircular = "Circular:";
  constexpr std::string_view kBadPacket = "Bad packet detected";
  constexpr std::string_view kBadBundle = "Bad bundle (";
  constexpr std::string_view kRenamed = ") renamed to: ";
  constexpr std::string_view kNetmailImported = " Imported";
  constexpr std::string_view kNetmailTo = ") To: ";
  constexpr std::string_view kSignOff = "SBBSecho (PID ";
  if (text.empty()) return {};
  // Most lines are told apart by their first letter.
  switch (text[0]) {
    case 'I':
      if (startsWith(text, kImported)) {
        return areaTotal(text.substr(kImported.size()), kImportedLine, " <- ");
      }
      break;
    case 'E':
      if (startsWith(text, kExported)) {
        return areaTotal(text.substr(kExported.size()), kExportedLine, " -> ");
      }
      break;
    case 'D':
      if (startsWith(text, kDuplicate)) {
        return detected(text.substr(kDuplicate.size()), kDuplicateLine);
      }
      break;
    case 'C':
      if (startsWith(text, kCircular))
        return detected(text.substr(kCircular.size()), kCircularLine);
      break;
    case 'B':
      if (startsWith(text, kBadPacket)) return {kBadPacketLine};
      if (startsWith(text, kBadBundle) && text.find(kRenamed) != std::string_view::npos) {
        return {kBadPacketLine};
      }
      break;
    case 'S':
      if (startsWith(text, kSignOff) &&
          text.find(" exiting with error level ") != std::string_view::npos) {
        return {kSignOffLine};
      }
      break;
    default:
      break;
  }
  // "From (1:2/3) To: Sysop (1:2/4) Imported", the path of a *.msg before it.
  if (endsWith(text, kNetmailImported) && text.find(kNetmailTo) != std::string_view::npos) {
    return {kNetmailLine, kNetmailTag, 1};
  }
  return {};
}

class SbbsEchoReader final : public LogFormatReader {
 public:
  std::uint64_t readLines(TextLineReader& lines, TrafficSink& out) override {
    return readEachLine(*this, lines, out);
  }
  explicit SbbsEchoReader(const LogTimeFormat& stamp)
      : stamp_(stamp), fixedLength_(stamp.fixedLength().value_or(0)), counts_(kKinds) {}

  void readLine(std::string_view line, TrafficSink& out) override {
    // Where the kinds are not wanted, a line of a stamp of fixed width whose
    // text starts as none that counts goes before its stamp is read, and a
    // line that may count goes when the stamp (read again only where it
    // differs from the last one read) is of another month or none.
    if (!kindsWanted() && fixedLength_ != 0 && line.size() > fixedLength_ &&
        line[fixedLength_] == ' ') {
      const std::string_view text(line.data() + fixedLength_ + 1, line.size() - fixedLength_ - 1);
      if (!mayCount(text)) return;
      // The month of a stamp whose date is the last one read's is that one's.
      const std::string_view stamp(line.data(), fixedLength_);
      if (!(last_ && sameDate(stamp)) && !sameBytes(stamp, lastText_)) readStampOf(stamp);
      if (!last_ || !out.mayCount(last_->hasYear ? last_->date.year : 0, last_->date.month)) {
        return;
      }
    }
    readWholeLine(line, out);
  }

  void finish(TrafficSink&) override { counts_.handTo(kinds_); }
  bool holdsNothing() const override { return true; }

  std::unique_ptr<LogFormatReader> fresh() const override {
    return std::make_unique<SbbsEchoReader>(stamp_);
  }
  // Each line is read on its own.
  bool startsAfresh(std::string_view) const override { return true; }

 private:
  // Whether `text` starts as one of the texts that count, or ends as the
  // netmail line does: most lines are turned away by their first letter.
  static bool mayCount(std::string_view text) {
    if (text.empty()) return false;
    switch (text[0]) {
      case 'I':  // Imported:
      case 'E':  // Exported:
      case 'D':  // Duplicate:
      case 'B':  // Bad packet detected, Bad bundle (
        return true;
      default:
        return endsWith(withoutCr(text), " Imported");
    }
  }

  // Whether `a` and `b` hold the same bytes, eight at a time.
  static bool sameBytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    std::size_t at = 0;
    for (; a.size() - at >= 8; at += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a.data() + at, sizeof x);
      std::memcpy(&y, b.data() + at, sizeof y);
      if (x != y) return false;
    }
    for (; at < a.size(); ++at) {
      if (a[at] != b[at]) return false;
    }
    return true;
  }

  // Whether `stamp`, of the fixed length, and the last one read hold the
  // same bytes where they write the date (stamp_.dateMask()).
  bool sameDate(std::string_view stamp) const {
    const std::string_view mask = stamp_.dateMask();
    std::size_t at = 0;
    for (; fixedLength_ - at >= 8; at += 8) {
      std::uint64_t x, y, m;
      std::memcpy(&x, stamp.data() + at, sizeof x);
      std::memcpy(&y, lastText_.data() + at, sizeof y);
      std::memcpy(&m, mask.data() + at, sizeof m);
      if (((x ^ y) & m) != 0) return false;
    }
    for (; at < fixedLength_; ++at) {
      if (((stamp[at] ^ lastText_[at]) & mask[at]) != 0) return false;
    }
    return true;
  }

  [[gnu::noinline]] void readStampOf(std::string_view text) {
    last_ = stamp_.match(text);
    lastText_.assign(text);
  }

  [[gnu::noinline]] void readWholeLine(std::string_view line, TrafficSink& out) {
    // A stamp of fixed width is read only on the lines that count.
    const auto fixed = stamp_.fixedLength();
    std::optional<LogTimeFormat::Stamp> stamp;
    if (!fixed) stamp = stamp_.match(line);
    const std::size_t length = fixed ? *fixed : stamp ? stamp->length : line.size();
    if (length >= line.size() || line[length] != ' ') {
      counts_.count(kUnstampedLine);
      return;
    }
    // Where the kinds are not wanted, a line of another month (or without a
    // stamp, which counts nothing) goes before its text is read.
    if (!kindsWanted()) {
      if (fixed) stamp = stampOf(line.substr(0, *fixed));
      if (!stamp || !out.mayCount(stamp->hasYear ? stamp->date.year : 0, stamp->date.month)) {
        return;
      }
    }
    const Reading reading = readText(withoutCr(line.substr(length + 1)));
    if (reading.kind < kTotalLine && fixed) stamp = stampOf(line.substr(0, *fixed));
    if (!stamp && (reading.kind < kTotalLine || !fixed)) {
      counts_.count(kUnstampedLine);
      return;
    }
    counts_.count(reading.kind);
    if (reading.kind >= kTotalLine) return;
    // Traffic of another month would not count.
    if (!out.mayCount(stamp->hasYear ? stamp->date.year : 0, stamp->date.month)) return;
    TrafficLine traffic = trafficAt(stamp->date, stamp->time.view());
    if (!stamp->hasYear) traffic.year.reset();
    switch (reading.kind) {
      case kBadPacketLine:
        traffic.badPacket = true;
        break;
      case kExportedLine:
        traffic.sent = reading.count;
        break;
      case kDuplicateLine:
        traffic.dupes = reading.count;
        break;
      default:
        traffic.received = reading.count;
        break;
    }
    if (!traffic.badPacket) {
      traffic.tag.assign(reading.tag);
      noteTag(reading.tag);
    }
    out.take(traffic);
  }

  // The stamp of a fixed width, read again only when it differs from the
  // last one read, as it seldom does from one line to the next.
  std::optional<LogTimeFormat::Stamp> stampOf(std::string_view text) {
    if (!sameBytes(text, lastText_)) readStampOf(text);
    return last_;
  }

  LogTimeFormat stamp_;
  std::size_t fixedLength_;  // of every stamp; 0 where they differ
  KindCounts<kKindCount> counts_;
  std::string lastText_;
  std::optional<LogTimeFormat::Stamp> last_;
};

}  // namespace

std::unique_ptr<LogFormatReader> makeSbbsEchoReader(const LogTimeFormat& stamp) {
  return std::make_unique<SbbsEchoReader>(stamp);
}

bool looksLikeSbbsEchoLine(std::string_view line) {
  static const LogTimeFormat stamp = [] {
    std::string why;
    return *LogTimeFormat::parse(LogTimeFormat::kSbbsEchoDefault, why);
  }();
  return looksLikeSbbsEchoLine(line, stamp);
}

bool looksLikeSbbsEchoLine(std::string_view line, const LogTimeFormat& stamp) {
  const auto found = stamp.match(line);
  if (!found || found->length >= line.size() || line[found->length] != ' ') return false;
  const Kind kind = readText(withoutCr(line.substr(found->length + 1))).kind;
  return kind != kOtherLine && kind != kUnstampedLine;
}

namespace {

const LogTimeFormat& ownStamp() {
  static const LogTimeFormat stamp = [] {
    std::string why;
    return *LogTimeFormat::parse(LogTimeFormat::kSbbsEchoDefault, why);
  }();
  return stamp;
}

constexpr FormatSample kSamples[] = {
    {"2026-01-15 20:15:33 Imported:    12 msgs                      FIDO_NETDEV <- NET.DEV\n"
     "2026-01-15 20:15:33 Duplicate:    1 detected in NET.DEV\n"
     "2026-01-15 20:15:40 Exported:     3 msgs                      FIDO_NETDEV -> NET.DEV\n"
     "2026-01-15 20:15:41 Bad packet detected (reason: pkt-passwd): "
     "/sbbs/fido/inbound/0a1b2c3d.pkt\n",
     12, 3, 1, 1},
};

}  // namespace

constinit const LogFormatEntry kSbbsEchoFormat{
    .name = "sbbsecho",
    .tosser = "SBBSecho",
    .stamp = StampSetting{"LogTimeFormat", LogTimeFormat::Needs::kDateAndTime,
                          LogTimeFormat::kSbbsEchoDefault},
    .makeReader =
        [](const FormatStamp& stamp) { return makeSbbsEchoReader(stamp ? *stamp : ownStamp()); },
    .recognises =
        [](std::string_view line, const FormatStamp& stamp) {
          return stamp ? looksLikeSbbsEchoLine(line, *stamp) : looksLikeSbbsEchoLine(line);
        },
    .cannotGive = "sent netmail",
    .samples = kSamples,
};

}  // namespace torva
