#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/log_format.h"
#include "formats/log_format_detect.h"
#include "record/record_reader.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"

namespace torva {

// What the first lines of a log told of its format.
struct DetectedFormat {
  std::optional<LogFormat> format;  // none when no line of a known tosser was found
  std::uint64_t line = 0;           // the line that decided it
  bool sawText = false;             // a line that holds more than spaces was read
};

// Reads the first lines of the log open in `log` (`subject` and `path` name
// it in errors), up to LogFormatDetector::kBytesLooked, and tells its format.
// The reading position of `log` stays at its start.
DetectedFormat detectLogFormat(const RecordReader& log, std::string_view subject,
                               std::string_view path);

// Offers the first lines of the log open in `log`, up to
// LogFormatDetector::kBytesLooked, to `census`. The reading position of
// `log` stays at its start.
void takeLogFormatCensus(const RecordReader& log, std::string_view subject, std::string_view path,
                         LogFormatCensus& census);

// Hands every whole line of the log open in `log` to `reader` and what it
// gives to countTraffic(), on one thread; returns the count of lines read.
std::uint64_t passWholeLines(const RecordReader& log, std::string_view subject,
                             std::string_view path, LogFormatReader& reader, const ReportDate& date,
                             const EchoAreaTable& table, ActivityTally& tally);

// The kinds of the fixed-column log open in `log`, record by record as its
// reading rules give them, from a second reader of its own: traffic lines
// (":" with a label), bad-packet lines ("!") and the rest.
LineKinds countFixedColumnKinds(const RecordReader& log);

}  // namespace torva
