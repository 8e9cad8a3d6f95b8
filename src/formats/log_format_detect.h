#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/log_format.h"
#include "formats/log_formats.h"
#include "record/record_reader.h"

namespace torva {

// Tells a log's format from its first lines, offered one at a time: the
// first line that is wholly a line of one format decides. The fixed-column
// format is decided by a ":" line with one of its labels (Toss=, Sent=,
// Dupe=) in its columns, by a line of Squish's own layout ("+ 04 Jan
// 20:15:33 SQSH ..."), and by a "!" line that no other format claims.
class LogFormatDetector {
 public:
  // Looks at the next line; true once the format is decided (and the line
  // that decided it is known).
  bool offer(std::string_view line);

  // The format decided on; none before.
  LogFormat decided() const { return decided_; }
  // The number of the deciding line, counted from 1.
  std::uint64_t decidingLine() const { return decidingLine_; }
  // Whether any line offered held more than spaces.
  bool sawText() const { return sawText_; }

  // How far into a log detection looks.
  static constexpr std::uint64_t kBytesLooked = 1024 * 1024;

 private:
  LogFormat decided_ = nullptr;
  std::uint64_t lines_ = 0;
  std::uint64_t decidingLine_ = 0;
  bool sawText_ = false;
};

// How many of the lines offered look like each format's, for telling whether
// the format line 8 names fits the log: a line counts for every format whose
// recogniser claims it, the named format's own recogniser being `named` (the
// one of its settings); a "!" line no foreign format claims counts for the
// fixed-column format, as in detection.
class LogFormatCensus {
 public:
  LogFormatCensus(LogFormat named, std::function<bool(std::string_view)> recognisesNamed);

  void offer(std::string_view line);

  LogFormat named() const { return named_; }
  std::uint64_t linesOf(LogFormat format) const { return lines_.at(formatIndex(format)); }
  bool sawText() const { return sawText_; }

 private:
  LogFormat named_;
  std::function<bool(std::string_view)> recognisesNamed_;
  std::vector<std::uint64_t> lines_;  // by the formats' places in logFormats()
  bool sawText_ = false;
};

// The warning for a format named on line 8 that the first lines of the log
// do not fit: none of them is a line of it, or more are lines of another
// format; none where the lines fit it or hold only spaces.
std::optional<std::string> namedFormatMisfit(const LogFormatCensus& census);

// What the first lines of a log told of its format.
struct DetectedFormat {
  LogFormat format = nullptr;  // none when no line of a known tosser was found
  std::uint64_t line = 0;      // the line that decided it
  bool sawText = false;        // a line that holds more than spaces was read
};

// Reads the first lines of the log open in `log`, up to
// LogFormatDetector::kBytesLooked, and tells its format. The reading position
// of `log` stays at its start.
DetectedFormat detectLogFormat(const RecordReader& log);

// Offers the first lines of the log open in `log`, up to
// LogFormatDetector::kBytesLooked, to `census`. The reading position of
// `log` stays at its start.
void takeLogFormatCensus(const RecordReader& log, LogFormatCensus& census);

}  // namespace torva
