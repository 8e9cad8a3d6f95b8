/*
 * Reads a log line by line for three separate purposes: telling its format, counting its traffic,
 * and sorting fixed-column records by kind. For counting, each line goes to the format's reader,
 * which hands finished traffic lines to a sink that adds them to the caller's tally at once. The
 * sink holds only references, so the date, table and tally must outlive the pass.
 */
#include "log/whole_line_pass.h"

#include "log/log_fields.h"
#include "log/log_format_detect.h"
#include "log/log_line.h"
#include "record/read_each_line.h"
#include "record/text_line_reader.h"

namespace torva {
namespace {

// Counts what a reader completes into the tally, as it completes it.
class TallySink : public TrafficSink {
 public:
  TallySink(const ReportDate& date, const EchoAreaTable& table, ActivityTally& tally)
      : date_(date), table_(table), tally_(tally) {
    // Only this month's traffic counts: the readers may leave out the rest.
    const int month = monthOfAbbrev(date.monthAbbrev.view());
    // An abbreviation that gives month 0 sets no limit here; the month is then left to
    // countTraffic() to check.
    if (month != 0) countOnly(static_cast<int>(date.year4.value()), month);
  }
  void take(const TrafficLine& line) override { countTraffic(line, date_, table_, tally_); }

 private:
  const ReportDate& date_;
  const EchoAreaTable& table_;
  ActivityTally& tally_;
};

}  // namespace

DetectedFormat detectLogFormat(const RecordReader& log, std::string_view subject,
                               std::string_view path) {
  TextLineReader lines(log, subject, path, LogFormatDetector::kBytesLooked);
  LogFormatDetector detector;
  while (const auto line = lines.next()) {
    // Stops at the first line that settles the format; otherwise the answer is what the detector
    // holds after the last line offered.
    if (detector.offer(*line)) break;
  }
  return {detector.decided(), detector.decidingLine(), detector.sawText()};
}

std::uint64_t passWholeLines(const RecordReader& log, std::string_view subject,
                             std::string_view path, LogFormatReader& reader, const ReportDate& date,
                             const EchoAreaTable& table, ActivityTally& tally) {
  TextLineReader lines(log, subject, path);
  TallySink sink(date, table, tally);
  std::uint64_t count = 0;
  while (const auto line = lines.next()) {
    reader.readLine(*line, sink);
    ++count;
  }
  // Must follow the last line: a reader may still hold traffic that no further line will complete.
  reader.finish(sink);
  return count;
}

LineKinds countFixedColumnKinds(const RecordReader& log) {
  RecordReader part(kInputRecordLength);
  part.openPart(log, FilePart{});
  std::uint64_t traffic = 0, bad = 0, other = 0;
  part.readEachLine([&](std::string_view record) {
    char padded[LogLine::kLength];
    // LogLine gets only a pointer, no length, so a short record must first be filled out to the
    // full width.
    if (record.size() < LogLine::kLength) record = padLogLine(record, padded);
    const LogLine line(record.data());
    if (line.mark() == kBadPacketMark) {
      // One label in its place is enough; a ":" record with none of the three counts as another
      // line.
      ++bad;
    } else if (line.mark() == kTrafficMark &&
               (line.tossLabel() == "Toss=" || line.sentLabel() == "Sent=" ||
                line.dupeLabel() == "Dupe=")) {
      ++traffic;
    } else {
      ++other;
    }
  });
  part.close();
  LineKinds kinds;
  if (traffic > 0) kinds.used["traffic line (:)"] = traffic;
  if (bad > 0) kinds.used["bad-packet line (!)"] = bad;
  if (other > 0) kinds.ignored["other line"] = other;
  return kinds;
}

}  // namespace torva
