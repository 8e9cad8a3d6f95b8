#include "passes/log_pass.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "base/fixed_text.h"
#include "formats/log_line.h"
#include "port/cores.h"
#include "record/part_plan.h"
#include "record/read_each_line.h"
#include "record/side_by_side.h"

namespace torva {
namespace {

// The log is read on at most PartPlan::kMostThreads threads, in parts that
// the threads take in turn as they finish one, so that a part that costs more
// (this month's lines are looked up in the table) holds up no other.
// A thread for each so many of the smallest parts in the log (2 MiB): below
// that, starting a thread and cutting the log cost more than they save.
constexpr std::uint64_t kSmallestPartsPerThread = 8;
// The parts shrink from the log's end towards its start, each an eighth of
// what is left on four threads (a quarter on two), down to a share of the log
// of 64 parts for each thread: about 34 parts of a long log on four threads.
constexpr std::uint64_t kSmallestShare = 64;
// Each thread reads through a buffer of its own, as large as the log's: the
// parts are read from the page cache, where each read costs a call into the
// system, and on four threads 64 KiB took about 6% less processor time than
// 32, and 128 another 3% less. The first thread reads through the log's own
// buffer, which keeps the peak memory of a run below 4 MiB.
constexpr std::size_t kPartBufferSize = RecordReader::kDefaultBufferSize;
// What the threads write as they read (a reader's position, a part's tally)
// lies this far apart: two cache lines, as some processors fetch them in
// pairs.
constexpr std::size_t kApart = 128;

// A thread's own reader of the parts it takes. The first thread's borrows
// the log's buffer once the log has read the first part.
struct alignas(kApart) PartReader {
  PartReader(FileSystem& files, std::size_t bufferSize)
      : reader(files, kInputRecordLength, nullptr, bufferSize) {}
  RecordReader reader;
};

// Reads one part through `input`, its lines numbered from 1 in `notes`.
void readPart(RecordReader& input, const ReportDate& date, const EchoAreaTable& table,
              ActivityTally& tally, LogPassNotes& notes) {
  std::uint64_t lines = 0;  // those ended before the record in hand
  bool goesOn = false;
  // Only traffic and bad-packet lines count: the others with tabs need not
  // be built, and whole lines of them are only counted.
  input.readEachLine<kTrafficMark, kBadPacketMark>(
      [&](std::string_view line) {
        const std::uint64_t number = lines + 1;
        goesOn = input.lineGoesOn();
        lines += goesOn ? 0 : 1;
        if (analyseLogLine(line, date, table, tally) && notes.oddCountLines++ == 0) {
          notes.firstOddCountLine = number;
          notes.firstOddCounts = countColumnsOf(line);
        }
      },
      [&](std::size_t passed) {
        lines += passed;
        goesOn = false;
      });
  notes.lines = lines + (goesOn ? 1 : 0);
}

// A part of the log after the first, with what reading it gave.
struct alignas(kApart) PartRead {
  FilePart part;
  ActivityTally tally;
  LogPassNotes notes;
  bool endedAtCtrlZ = false;
  std::exception_ptr failure;
};

// Adds the notes of the part that follows those in `notes`.
void addFollowing(LogPassNotes& notes, const LogPassNotes& next) {
  if (notes.oddCountLines == 0 && next.oddCountLines > 0) {
    notes.firstOddCountLine = notes.lines + next.firstOddCountLine;
    notes.firstOddCounts = next.firstOddCounts;
  }
  notes.oddCountLines += next.oddCountLines;
  notes.lines += next.lines;
}

}  // namespace

std::vector<std::uint64_t> logCutTargets(std::uint64_t size, unsigned threads) {
  std::vector<std::uint64_t> targets;
  if (threads < 2) return targets;
  const std::uint64_t smallest =
      std::max(RecordReader::smallestPart(), size / (kSmallestShare * threads));
  for (std::uint64_t rest = size; rest > smallest;) {
    rest -= std::max(rest / (2 * std::uint64_t{threads}), smallest);
    if (rest > 0) targets.push_back(rest);
  }
  std::reverse(targets.begin(), targets.end());
  return targets;
}

LogPassNotes passLog(RecordReader& log, const ReportDate& date, const EchoAreaTable& table,
                     ActivityTally& tally, unsigned threads, std::uint64_t bytesPerThread) {
  LogPassNotes notes;
  if (threads == 0) threads = usableCores();
  if (bytesPerThread == 0) bytesPerThread = kSmallestPartsPerThread * RecordReader::smallestPart();
  const std::uint64_t size = log.regularSize();
  threads = static_cast<unsigned>(std::clamp<std::uint64_t>(
      size / bytesPerThread, 1, std::min(threads, PartPlan::kMostThreads)));
  const std::vector<std::uint64_t> targets = logCutTargets(size, threads);
  const std::vector<FilePart> cut =
      targets.empty() ? std::vector<FilePart>(1) : log.partsAfter(targets);
  if (cut.size() < 2) {
    readPart(log, date, table, tally, notes);
    return notes;
  }

  // Everything is allocated here, before any thread starts: the parts and a
  // reader for each thread.
  std::vector<PartRead> parts(cut.size() - 1);
  for (std::size_t k = 0; k < parts.size(); ++k) parts[k].part = cut[k + 1];
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, parts.size()));
  std::vector<std::unique_ptr<PartReader>> readers;
  for (unsigned t = 0; t < threads; ++t) {
    readers.push_back(std::make_unique<PartReader>(
        log.files(), t == 0 ? RecordReader::kMinBufferSize : kPartBufferSize));
  }
  // The first part is read here, on the log itself, which so ends where a
  // read from start to end would have reached the next part; then the first
  // thread reads its share of the others through the log's buffer.
  readSideBySide(
      std::span(parts), threads,
      [&] {
        log.limitReading(*cut.front().end);
        readPart(log, date, table, tally, notes);
        readers[0]->reader.exchangeBuffers(log);
      },
      [&](PartRead& read, unsigned worker) {
        RecordReader& reader = readers[worker]->reader;
        try {
          reader.openPart(log, read.part);
          readPart(reader, date, table, read.tally, read.notes);
          read.endedAtCtrlZ = reader.endedAtCtrlZ();
          reader.close();
        } catch (...) {
          try {
            if (reader.isOpen()) reader.close();
          } catch (...) {
          }
          throw;
        }
      });
  readers[0]->reader.exchangeBuffers(log);

  // The later parts count only up to the one that ends the data.
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k == 0 ? log.endedAtCtrlZ() : parts[k - 1].endedAtCtrlZ) break;
    if (parts[k].failure) std::rethrow_exception(parts[k].failure);
    tally.addFollowing(parts[k].tally);
    addFollowing(notes, parts[k].notes);
  }
  return notes;
}

std::optional<Warning> oddCountWarning(const LogPassNotes& notes, std::string_view logName,
                                       std::string_view lines) {
  if (notes.oddCountLines == 0) return std::nullopt;
  std::string text = "a count is not four digits (\"" + notes.firstOddCounts +
                     "\"): each column is read as a digit, so \"12  \" counts 1200 and \"  12\" "
                     "counts nothing";
  if (notes.oddCountLines > 1) {
    text += "; " + std::to_string(notes.oddCountLines) + " " + std::string(lines) + " are like it";
  }
  return Warning{std::string(logName), static_cast<int>(notes.firstOddCountLine), text};
}

}  // namespace torva
