#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/decimal_field.h"
#include "formats/log_formats.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"
#include "traffic/traffic_line.h"

namespace torva {

// Where a field of a fixed-column line stands: its first column (1 for the
// line's first character) and its width.
struct LogColumns {
  std::size_t first;
  std::size_t width;
  constexpr std::size_t offset() const { return first - 1; }
  constexpr std::size_t end() const { return offset() + width; }
};

// The fixed columns of one tosser-log record, read in place. Columns past 73
// are never looked at.
class LogLine {
 public:
  static constexpr LogColumns kMark{1, 1};
  static constexpr LogColumns kDay{3, 2};
  static constexpr LogColumns kMonth{6, 3};
  static constexpr LogColumns kTime{10, 8};
  static constexpr LogColumns kAreaTag{27, kTagWidth};
  static constexpr LogColumns kTossLabel{43, 5};
  static constexpr LogColumns kTossCount{48, 4};
  static constexpr LogColumns kSentLabel{54, 5};
  static constexpr LogColumns kSentCount{59, 4};
  static constexpr LogColumns kDupeLabel{65, 5};
  static constexpr LogColumns kDupeCount{70, 4};
  static constexpr std::size_t kLength = kDupeCount.end();
  static_assert(kLength == 73 && kLength <= kInputRecordLength);

  // `record` holds at least kLength bytes.
  explicit LogLine(const char* record) : record_(record) {}

  char mark() const { return record_[kMark.offset()]; }
  std::string_view day() const { return at(kDay); }
  std::string_view month() const { return at(kMonth); }
  std::string_view time() const { return at(kTime); }
  const char* areaTag() const { return record_ + kAreaTag.offset(); }
  std::string_view tossLabel() const { return at(kTossLabel); }
  std::string_view tossCount() const { return at(kTossCount); }
  std::string_view sentLabel() const { return at(kSentLabel); }
  std::string_view sentCount() const { return at(kSentCount); }
  std::string_view dupeLabel() const { return at(kDupeLabel); }
  std::string_view dupeCount() const { return at(kDupeCount); }

 private:
  std::string_view at(LogColumns columns) const {
    return {record_ + columns.offset(), columns.width};
  }

  const char* record_;
};

// Whether a four-character log count is one to add: textually after "0000"
// (so blanks and leading spaces never count) and below 10000 when each
// character gives its low four bits as a digit.
bool countQualifies(std::string_view count);

// The value of a four-character log count, each character's low four bits a digit.
inline std::uint64_t countValue(std::string_view count) { return DecimalField<4>(count).value(); }

inline constexpr char kTrafficMark = ':';
inline constexpr char kBadPacketMark = '!';

// A record shorter than a log line, followed by spaces in `padded`.
std::string_view padLogLine(std::string_view record, char (&padded)[LogLine::kLength]);

// What a line marked ":" or "!" tells, in the terms every format is read
// into: a count that does not qualify, or whose label is not in its columns,
// is zero; the year is never known.
TrafficLine fixedColumnTraffic(const LogLine& line);

// The analysis of a line marked ":" or "!" whose month is this month; see
// analyseLogLine().
bool analyseLineOfThisMonth(const LogLine& line, const ReportDate& date, const EchoAreaTable& table,
                            ActivityTally& tally);

// Whether a traffic line holds a count that is not four digits under a label
// that stands in its columns.
bool holdsOddCount(const LogLine& line);

// A record's columns from its first label on, as a warning quotes them.
inline std::string countColumnsOf(std::string_view record) {
  return std::string(trimmedRight(
      record.substr(std::min(record.size(), LogLine::kTossLabel.offset()), LogLine::kLength)));
}

// Adds what one log record contributes to `tally` (a record shorter than 73
// characters reads as if spaces followed it): traffic lines (":") of this
// month and today by their Toss=, Sent= and Dupe= counts, bad-packet lines
// ("!") by one each; a traffic line of this month adds to the counters of its
// area's slot in `table` as well. The year is never compared.
//
// Returns whether the record is a traffic line of this month that holds a
// count of other characters than four digits under a label in its columns
// ("Toss=12  ", "  12"): the count is read all the same, but it is not what
// the tosser meant. Lines of other months count nothing, and an old line
// that no one can mend would be told of month after month.
//
// Most lines of a long log add nothing, being of another kind or another
// month; they are turned away here, before any call.
inline bool analyseLogLine(std::string_view record, const ReportDate& date,
                           const EchoAreaTable& table, ActivityTally& tally) {
  // The mark and the month are tested together, with no branch on either:
  // the kinds of a log's lines follow no pattern a processor could guess,
  // and most lines are of other months. A record too short to hold the
  // month is of no month.
  static constexpr char kNoMonth[LogLine::kMonth.end()] = {};
  const char* head = record.size() >= LogLine::kMonth.end() ? record.data() : kNoMonth;
  const std::string_view month = date.monthAbbrev.view();
  const char* monthAt = head + LogLine::kMonth.offset();
  const auto differs = [](char a, char b) { return static_cast<unsigned>(a != b); };
  const unsigned unmarked = differs(head[0], kTrafficMark) & differs(head[0], kBadPacketMark);
  const unsigned otherMonth =
      differs(monthAt[0], month[0]) | differs(monthAt[1], month[1]) | differs(monthAt[2], month[2]);
  if ((unmarked | otherMonth) != 0) return false;
  char padded[LogLine::kLength];
  if (record.size() < LogLine::kLength) record = padLogLine(record, padded);
  return analyseLineOfThisMonth(LogLine(record.data()), date, table, tally);
}

// Hands what a fixed-column log record tells to `out`, if it is a line marked
// ":" or "!" of one of the twelve months; any other record counts for nothing.
void takeFixedColumnRecord(std::string_view record, TrafficSink& out);

// Whether `line` is one of the fixed-column format's own: a ":" line with a
// label in its columns, or a line of Squish's layout.
bool looksLikeSquishLine(std::string_view line);

// The fixed-column format's row in the table of formats: `squish` on line 8,
// and the format of a log in which no known tosser's line is found.
extern const LogFormatEntry kSquishFormat;

}  // namespace torva
