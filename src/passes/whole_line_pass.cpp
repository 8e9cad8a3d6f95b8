#include "passes/whole_line_pass.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "formats/log_fields.h"
#include "formats/log_format_detect.h"
#include "formats/log_line.h"
#include "record/part_plan.h"
#include "record/read_each_line.h"
#include "record/side_by_side.h"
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
    if (month != 0) countOnly(static_cast<int>(date.year4.value()), month);
  }
  void take(const TrafficLine& line) override { countTraffic(line, date_, table_, tally_); }

 private:
  const ReportDate& date_;
  const EchoAreaTable& table_;
  ActivityTally& tally_;
};

}  // namespace

namespace {

// A log of kSmallestLog bytes or more in a regular file is read on up to
// PartPlan::kMostThreads threads, in parts of kSmallestPart bytes or more,
// kPartsPerThread for each thread, which the threads take in turn, the last
// first (this month's lines, which cost the most, are at the end). Each part
// starts at a line its reader allows a part to start with, looked for up to
// kLongestSearch bytes after the even cut; where none is, the part goes on.
constexpr unsigned kPartsPerThread = 8;
constexpr std::uint64_t kSmallestLog = 1 << 20;
constexpr std::uint64_t kSmallestPart = 256 << 10;
constexpr std::uint64_t kLongestSearch = 1 << 20;
// Each thread's buffer: a line of the longest kept and a quarter more, so
// that four threads keep the peak memory of a run below 4 MiB.
constexpr std::size_t kPartBufferSize = TextLineReader::kMaxLineLength / 4 * 5;

// Where each part starts: 0, then the start of a line after each even cut
// that `reader` allows a part to start with.
std::vector<std::uint64_t> partStarts(const RecordReader& log, const LogFormatReader& reader,
                                      std::uint64_t size, std::uint64_t parts) {
  std::vector<std::uint64_t> starts{0};
  TextLineReader lines(log, size, kPartBufferSize);
  for (std::uint64_t k = 1; k < parts; ++k) {
    const std::uint64_t cut = size / parts * k;
    if (cut < starts.back() + kSmallestPart) continue;
    // The line the cut falls in is passed over: a line starts after its end.
    lines.restart(cut, std::min(size, cut + kLongestSearch));
    if (!lines.next()) break;
    for (std::uint64_t at = lines.consumed(); const auto line = lines.next();
         at = lines.consumed()) {
      if (reader.startsAfresh(*line)) {
        starts.push_back(at);
        break;
      }
    }
  }
  return starts;
}

// One part of the log and what reading it gave.
struct WholeLinePart {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  LogFormatReader* reader = nullptr;
  std::unique_ptr<LogFormatReader> own;
  ActivityTally tally;
  std::uint64_t lines = 0;
  std::exception_ptr failure;
};

std::uint64_t readLines(TextLineReader& lines, LogFormatReader& reader, TrafficSink& sink) {
  const std::uint64_t count = reader.readLines(lines, sink);
  reader.finish(sink);
  return count;
}

}  // namespace

std::uint64_t passWholeLines(const RecordReader& log, LogFormatReader& reader,
                             const ReportDate& date, const EchoAreaTable& table,
                             ActivityTally& tally) {
  const std::uint64_t size = log.kind() == FileKind::kRegular ? log.regularSize() : 0;
  const PartPlan plan = size >= kSmallestLog && reader.fresh()
                            ? planParts(size, kSmallestPart, kPartsPerThread, kSmallestPart)
                            : PartPlan{};
  const unsigned threads = plan.threads;
  std::vector<std::uint64_t> starts{0};
  if (plan.parts > 1) starts = partStarts(log, reader, size, plan.parts);
  if (starts.size() < 2) {
    TextLineReader lines(log);
    TallySink sink(date, table, tally);
    return readLines(lines, reader, sink);
  }

  // Everything is allocated here, before any thread starts: the parts, a
  // reader of the format for each part after the first, and a line reader
  // for each thread. The last part reads on to wherever the log ends by then.
  std::vector<WholeLinePart> parts(starts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    parts[k].begin = starts[k];
    parts[k].end =
        k + 1 < starts.size() ? starts[k + 1] : std::numeric_limits<std::uint64_t>::max();
    if (k == 0) {
      parts[k].reader = &reader;
    } else {
      parts[k].own = reader.fresh();
      parts[k].own->wantKinds(reader.kindsWanted());
      parts[k].reader = parts[k].own.get();
    }
  }
  std::vector<std::unique_ptr<TextLineReader>> lineReaders;
  for (unsigned t = 0; t < threads; ++t) {
    lineReaders.push_back(std::make_unique<TextLineReader>(log, 0, kPartBufferSize));
  }
  readSideBySide(
      std::span(parts), threads, [] {},
      [&](WholeLinePart& part, unsigned worker) {
        TextLineReader& lines = *lineReaders[worker];
        lines.restart(part.begin, part.end);
        TallySink sink(date, table, part.tally);
        part.lines = readLines(lines, *part.reader, sink);
      });

  // In log order, as one read from start to end would have counted them.
  std::uint64_t count = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (parts[k].failure) std::rethrow_exception(parts[k].failure);
    tally.addFollowing(parts[k].tally);
    if (k > 0) reader.takeOver(*parts[k].reader);
    count += parts[k].lines;
  }
  return count;
}

LineKinds countFixedColumnKinds(const RecordReader& log) {
  RecordReader part(log.files(), kInputRecordLength);
  part.openPart(log, FilePart{});
  std::uint64_t traffic = 0, bad = 0, other = 0;
  part.readEachLine([&](std::string_view record) {
    char padded[LogLine::kLength];
    if (record.size() < LogLine::kLength) record = padLogLine(record, padded);
    const LogLine line(record.data());
    if (line.mark() == kBadPacketMark) {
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
