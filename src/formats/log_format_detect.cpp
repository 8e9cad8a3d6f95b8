#include "formats/log_format_detect.h"

#include <utility>

#include "formats/log_fields.h"
#include "formats/log_formats.h"
#include "formats/log_line.h"

namespace torva {

bool looksLikeSquishLine(std::string_view line) {
  line = withoutCr(line);
  if (line.empty()) return false;
  if (line[0] == kTrafficMark) {
    const auto labelAt = [&](LogColumns columns, std::string_view label) {
      return columns.offset() < line.size() &&
             line.substr(columns.offset(), columns.width) == label;
    };
    if (labelAt(LogLine::kTossLabel, "Toss=") || labelAt(LogLine::kSentLabel, "Sent=") ||
        labelAt(LogLine::kDupeLabel, "Dupe=")) {
      return true;
    }
  }
  // "+ 04 Jan 20:15:33 SQSH ...", its mark one of Squish's priorities.
  constexpr std::string_view kMarks = "!@+*-#: ";
  return line.size() >= 22 && kMarks.find(line[0]) != std::string_view::npos && line[1] == ' ' &&
         digitsValue(line.substr(2, 2)) && line[4] == ' ' && monthOfAbbrev(line.substr(5, 3)) > 0 &&
         line[8] == ' ' && secondsOfDay(line.substr(9, 8), true) && line.substr(17, 5) == " SQSH";
}

bool LogFormatDetector::offer(std::string_view line) {
  if (decided_) return true;
  ++lines_;
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return false;
  sawText_ = true;
  const auto decide = [&](LogFormat format) {
    decided_ = format;
    decidingLine_ = lines_;
    return true;
  };
  if (looksLikeSquishLine(line)) return decide(LogFormat::kSquish);
  for (const LogFormatEntry& entry : logFormats()) {
    if (entry.recognises != nullptr && entry.recognises(line)) return decide(entry.format);
  }
  if (line.front() == kBadPacketMark) return decide(LogFormat::kSquish);
  return false;
}

LogFormatCensus::LogFormatCensus(LogFormat named,
                                 std::function<bool(std::string_view)> recognisesNamed)
    : named_(named), recognisesNamed_(std::move(recognisesNamed)) {}

void LogFormatCensus::offer(std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  sawText_ = true;
  bool foreign = false;
  for (const LogFormatEntry& entry : logFormats()) {
    if (entry.recognises == nullptr) continue;
    const bool claimed = entry.format == named_ ? recognisesNamed_(line) : entry.recognises(line);
    if (!claimed) continue;
    ++lines_[static_cast<std::size_t>(entry.format)];
    foreign = true;
  }
  if (looksLikeSquishLine(line) || (!foreign && line.front() == kBadPacketMark)) {
    ++lines_[static_cast<std::size_t>(LogFormat::kSquish)];
  }
}

std::optional<std::string> namedFormatMisfit(const LogFormatCensus& census) {
  if (!census.sawText()) return std::nullopt;
  const LogFormat named = census.named();
  const std::uint64_t own = census.linesOf(named);
  const LogFormatEntry* most = nullptr;
  for (const LogFormatEntry& entry : logFormats()) {
    if (entry.format == named) continue;
    if (most == nullptr || census.linesOf(entry.format) > census.linesOf(most->format)) {
      most = &entry;
    }
  }
  const std::uint64_t other = most != nullptr ? census.linesOf(most->format) : 0;
  if (own > 0 && other <= own) return std::nullopt;
  const LogFormatEntry& entry = logFormatEntry(named);
  const auto lines = [](std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " line" : " lines");
  };
  const std::string tosser = tosserInAscii(entry);
  std::string text =
      "line 8 of torva.cfg names the format " + std::string(entry.name) + " (" + tosser + "), but ";
  text += own == 0 ? "no line of its first MiB is one of " + tosser + "'s"
                   : "its first MiB holds " + lines(own) + " of " + tosser + "'s";
  if (other > 0) {
    text += (own == 0 ? "; " : " and ") + lines(other) + " of " + tosserInAscii(*most) + "'s (" +
            std::string(most->name) + ")";
  }
  text +=
      ", so its figures are likely wrong or zero; name the log's own format on line 8, or "
      "leave line 8 blank to tell it from the log (torva --check shows what was read, and "
      "the README's sections on each tosser its lines)";
  return text;
}

}  // namespace torva
