#include "log/log_pass.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "log/log_line.h"
#include "port/cores.h"
#include "record/read_each_line.h"

namespace torva {
namespace {

// The log is read on at most kMostThreads threads, in pieces that the
// threads take in turn as they finish one, kPiecesPerThread for each thread,
// so that a piece that costs more (this month's lines are looked up in the
// table) holds up no other. Pieces are not made smaller than kSmallestPart;
// the fuzz build makes pieces of small logs, so that short inputs reach the
// cutter.
#ifndef TORVA_SMALLEST_LOG_PART
#define TORVA_SMALLEST_LOG_PART (256 * 1024)
#endif
constexpr std::uint64_t kSmallestPart = TORVA_SMALLEST_LOG_PART;
constexpr unsigned kMostThreads = 4;
constexpr unsigned kPiecesPerThread = 16;
constexpr std::size_t kPieceBufferSize = 128 * 1024;

// How far around a cut the log is searched for a line end.
constexpr std::size_t kLookBehind = 4 * 1024;
constexpr std::size_t kLookAhead = 28 * 1024;

// The offset just after the first CR at or after `target` that ends a line,
// if there is one in reach before `end`. A CR is data when a NUL escapes it,
// that is when the run of NULs just before it is of odd length.
std::optional<std::uint64_t> lineStartAfter(const RecordReader& log, std::uint64_t target,
                                            std::uint64_t end, std::vector<char>& window) {
  const std::uint64_t from = target > kLookBehind ? target - kLookBehind : 0;
  const std::size_t got = log.readAt(from, window);
  for (std::size_t i = static_cast<std::size_t>(target - from); i < got; ++i) {
    if (window[i] != '\r' || from + i + 1 >= end) continue;
    std::size_t nuls = 0;
    while (nuls < i && window[i - 1 - nuls] == '\0') ++nuls;
    if (nuls == i && from > 0) continue;  // the run may begin before the window
    if (nuls % 2 == 0) return from + i + 1;
  }
  return std::nullopt;
}

// The start of every piece after the first, in order: as many pieces as
// `pieces`, none smaller than kSmallestPart.
std::vector<std::uint64_t> pieceStarts(const RecordReader& log, std::uint64_t pieces) {
  const std::uint64_t size = log.regularSize();
  pieces = std::min(pieces, size / kSmallestPart);
  std::vector<std::uint64_t> starts;
  std::vector<char> window(kLookBehind + kLookAhead);
  for (std::uint64_t k = 1; k < pieces; ++k) {
    const std::optional<std::uint64_t> start = lineStartAfter(log, size / pieces * k, size, window);
    if (start && (starts.empty() || *start > starts.back())) starts.push_back(*start);
  }
  return starts;
}

// A piece of the log after the first, with what reading it gave.
struct Piece {
  std::uint64_t begin = 0;
  std::optional<std::uint64_t> end;
  ActivityTally tally;
  bool endedAtCtrlZ = false;
  std::exception_ptr failure;
};

void readPart(RecordReader& input, const ReportDate& date, const EchoAreaTable& table,
              ActivityTally& tally) {
  input.readEachLine([&](std::string_view line) { analyseLogLine(line, date, table, tally); });
}

// Takes the pieces not yet taken, one at a time, and reads each through
// `reader`; a piece keeps its failure for the moment its turn comes in log
// order.
void readPieces(const RecordReader& log, std::vector<Piece>& pieces, std::atomic<std::size_t>& next,
                RecordReader& reader, const ReportDate& date, const EchoAreaTable& table) {
  for (std::size_t taken; (taken = next.fetch_add(1)) < pieces.size();) {
    // From the last piece back: a log grows at its end, and this month's
    // lines, which cost the most, are there; started first, they finish in
    // time with the rest.
    Piece& piece = pieces[pieces.size() - 1 - taken];
    try {
      reader.openPart(log, piece.begin, piece.end);
      readPart(reader, date, table, piece.tally);
      piece.endedAtCtrlZ = reader.endedAtCtrlZ();
      reader.close();
    } catch (...) {
      piece.failure = std::current_exception();
      try {
        if (reader.isOpen()) reader.close();
      } catch (...) {
      }
    }
  }
}

}  // namespace

void passLog(RecordReader& log, const ReportDate& date, const EchoAreaTable& table,
             ActivityTally& tally, unsigned threads) {
  if (threads == 0) threads = usableCores();
  threads = std::min(threads, kMostThreads);
  const std::vector<std::uint64_t> starts =
      threads > 1 ? pieceStarts(log, std::uint64_t{threads} * kPiecesPerThread)
                  : std::vector<std::uint64_t>();
  if (starts.empty()) {
    readPart(log, date, table, tally);
    return;
  }

  // Everything is allocated here, before any thread starts: the pieces and a
  // reader for each thread.
  std::vector<Piece> pieces(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    pieces[k].begin = starts[k];
    if (k + 1 < starts.size()) pieces[k].end = starts[k + 1];
  }
  std::vector<std::unique_ptr<RecordReader>> readers;
  for (unsigned t = 0; t < threads; ++t) {
    readers.push_back(
        std::make_unique<RecordReader>(kInputRecordLength, nullptr, kPieceBufferSize));
  }
  std::atomic<std::size_t> next{0};
  {
    std::vector<std::jthread> helpers;
    try {
      for (unsigned t = 1; t < threads; ++t) {
        helpers.emplace_back([&, reader = readers[t].get()] {
          readPieces(log, pieces, next, *reader, date, table);
        });
      }
    } catch (const std::system_error&) {
      // No more threads to be had: the pieces left are read by the others.
    }
    // The first piece is read here, on the log itself, which so ends where a
    // read from start to end would have reached the next piece; then this
    // thread takes its share of the others.
    log.limitReading(starts.front());
    readPart(log, date, table, tally);
    readPieces(log, pieces, next, *readers[0], date, table);
  }  // the threads are joined here, also when the first piece failed

  // The later pieces count only up to the one that ends the data.
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k == 0 ? log.endedAtCtrlZ() : pieces[k - 1].endedAtCtrlZ) break;
    if (pieces[k].failure) std::rethrow_exception(pieces[k].failure);
    tally.addFollowing(pieces[k].tally);
  }
}

}  // namespace torva
