/*
 * Tells a log's format from its opening lines, and words a warning where the format named in the
 * settings does not fit them. Detection stops at the first line a recogniser claims; the census
 * reads the whole opening stretch and counts lines per format. namedFormatMisfit() only compares
 * those counts, so the census has to be filled first.
 */
#include "formats/log_format_detect.h"

#include <utility>

#include "formats/log_fields.h"
#include "formats/log_formats.h"
#include "formats/log_line.h"
#include "record/text_line_reader.h"

namespace torva {

bool LogFormatDetector::offer(std::string_view line) {
  if (decided_) return true;
  // Counted before the blank test, so that decidingLine_ is the line's place in the log: two blank
  // lines and then a recognised one give 3.
  ++lines_;
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return false;
  sawText_ = true;
  const auto decide = [&](LogFormat format) {
    decided_ = format;
    decidingLine_ = lines_;
    return true;
  };
  // The fixed-column format's lines first: they are its own whatever else
  // they look like.
  for (const LogFormat format : logFormats()) {
    if (format->recognises(line, std::nullopt)) return decide(format);
  }
  // front() needs a line that is not empty, which the blank test above ensures.
  if (line.front() == kBadPacketMark) return decide(fixedColumnFormat());
  return false;
}

LogFormatCensus::LogFormatCensus(LogFormat named,
                                 std::function<bool(std::string_view)> recognisesNamed)
    : named_(named), recognisesNamed_(std::move(recognisesNamed)), lines_(logFormats().size(), 0) {}

void LogFormatCensus::offer(std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  sawText_ = true;
  bool foreign = false;
  for (const LogFormat format : logFormats()) {
    if (format->fixedColumn()) continue;
    // The named format is asked through the recogniser given for it, since a stamp may change what
    // it claims; the others are asked without one.
    const bool claimed =
        format == named_ ? recognisesNamed_(line) : format->recognises(line, std::nullopt);
    if (!claimed) continue;
    ++lines_[formatIndex(format)];
    foreign = true;
  }
  const LogFormat fixed = fixedColumnFormat();
  // The two tests differ: a line the fixed-column recogniser claims counts even if a foreign
  // format claimed it too, a bad-packet mark only if none did.
  if (fixed->recognises(line, std::nullopt) || (!foreign && line.front() == kBadPacketMark)) {
    ++lines_[formatIndex(fixed)];
  }
}

std::optional<std::string> namedFormatMisfit(const LogFormatCensus& census) {
  if (!census.sawText()) return std::nullopt;
  const LogFormat named = census.named();
  const std::uint64_t own = census.linesOf(named);
  LogFormat most = nullptr;
  for (const LogFormat format : logFormats()) {
    if (format == named) continue;
    // A tie keeps the format earlier in the table. `most` is set even when every count is zero, so
    // `other` may be 0.
    if (most == nullptr || census.linesOf(format) > census.linesOf(most)) most = format;
  }
  const std::uint64_t other = most != nullptr ? census.linesOf(most) : 0;
  // With 5 lines of its own, the named format stands against 5 of another but not against 6; with
  // none it is warned of, whatever the others have.
  if (own > 0 && other <= own) return std::nullopt;
  const LogFormatEntry& entry = *named;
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

DetectedFormat detectLogFormat(const RecordReader& log) {
  TextLineReader lines(log, LogFormatDetector::kBytesLooked);
  LogFormatDetector detector;
  while (const auto line = lines.next()) {
    if (detector.offer(*line)) break;
  }
  return {detector.decided(), detector.decidingLine(), detector.sawText()};
}

void takeLogFormatCensus(const RecordReader& log, LogFormatCensus& census) {
  TextLineReader lines(log, LogFormatDetector::kBytesLooked);
  while (const auto line = lines.next()) census.offer(*line);
}

}  // namespace torva
