/*
 * Settles a log's format at the first line that one of its tests accepts. offer() tries the
 * fixed-column layout first, then each recogniser in the table behind logFormats(), and the bare
 * "!" mark last. Once made, the decision stays, and later lines are neither tested nor counted.
 */
#include "log/log_format_detect.h"

#include "log/log_fields.h"
#include "log/log_formats.h"
#include "log/log_line.h"

namespace torva {

bool looksLikeSquishLine(std::string_view line) {
  line = withoutCr(line);
  if (line.empty()) return false;
  if (line[0] == kTrafficMark) {
    const auto labelAt = [&](LogColumns columns, std::string_view label) {
      // Without this test substr() would throw on a line that ends before the label's offset.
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
  // The length is tested first, as the last field ends at 17 + 5 = 22. Midnight passes, since the
  // optional is tested for a value and not for being non-zero.
  return line.size() >= 22 && kMarks.find(line[0]) != std::string_view::npos && line[1] == ' ' &&
         digitsValue(line.substr(2, 2)) && line[4] == ' ' && monthOfAbbrev(line.substr(5, 3)) > 0 &&
         line[8] == ' ' && secondsOfDay(line.substr(9, 8), true) && line.substr(17, 5) == " SQSH";
}

bool LogFormatDetector::offer(std::string_view line) {
  if (decided_) return true;
  // Blank lines are counted too, so that decidingLine() is a position among all lines offered.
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

}  // namespace torva
