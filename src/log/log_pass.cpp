#include "log/log_pass.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "log/log_line.h"
#include "port/cores.h"

namespace torva {
namespace {

// Parts are not made smaller than this, nor more numerous than this. The fuzz
// build makes parts of small logs, so that short inputs reach the cutter.
#ifndef TORVA_SMALLEST_LOG_PART
#define TORVA_SMALLEST_LOG_PART (256 * 1024)
#endif
constexpr std::uint64_t kSmallestPart = TORVA_SMALLEST_LOG_PART;
constexpr unsigned kMostParts = 4;
constexpr std::size_t kPartBufferSize = 32 * 1024;

// How far around a cut the log is searched for a line end.
constexpr std::size_t kLookBehind = 4 * 1024;
constexpr std::size_t kLookAhead = 28 * 1024;

// The offset just after the first CR at or after `target` that ends a line,
// if there is one in reach before `end`. A CR is data when a NUL escapes it,
// that is when the run of NULs just before it is of odd length.
std::optional<std::uint64_t> lineStartAfter(const RecordReader& log, std::uint64_t target,
                                            std::uint64_t end, std::vector<char>& window) {
  const std::uint64_t from = target > kLookBehind ? target - kLookBehind : 0;
  const std::size_t got = log.readAt(from, window.data(), window.size());
  for (std::size_t i = static_cast<std::size_t>(target - from); i < got; ++i) {
    if (window[i] != '\r' || from + i + 1 >= end) continue;
    std::size_t nuls = 0;
    while (nuls < i && window[i - 1 - nuls] == '\0') ++nuls;
    if (nuls == i && from > 0) continue;  // the run may begin before the window
    if (nuls % 2 == 0) return from + i + 1;
  }
  return std::nullopt;
}

// The start of every part after the first, in order.
std::vector<std::uint64_t> partStarts(const RecordReader& log, unsigned threads) {
  const std::uint64_t size = log.regularSize();
  if (threads == 0) threads = usableCores();
  const auto parts =
      static_cast<unsigned>(std::min<std::uint64_t>({threads, kMostParts, size / kSmallestPart}));
  std::vector<std::uint64_t> starts;
  std::vector<char> window(kLookBehind + kLookAhead);
  for (unsigned k = 1; k < parts; ++k) {
    const std::optional<std::uint64_t> start = lineStartAfter(log, size / parts * k, size, window);
    if (start && (starts.empty() || *start > starts.back())) starts.push_back(*start);
  }
  return starts;
}

// One part of the log after the first, read on a thread of its own into a
// tally of its own.
struct LaterPart {
  RecordReader input{kInputRecordLength, nullptr, kPartBufferSize};
  ActivityTally tally;
  std::exception_ptr failure;
};

void readPart(RecordReader& input, const ReportDate& date, const EchoAreaTable& table,
              ActivityTally& tally) {
  input.readEachLine([&](std::string_view line) { analyseLogLine(line, date, table, tally); });
}

// A later part keeps its failure for the moment its turn comes in log order.
void readLaterPart(LaterPart& part, const ReportDate& date, const EchoAreaTable& table) {
  try {
    readPart(part.input, date, table, part.tally);
  } catch (...) {
    part.failure = std::current_exception();
  }
}

}  // namespace

void passLog(RecordReader& log, const ReportDate& date, const EchoAreaTable& table,
             ActivityTally& tally, unsigned threads) {
  const std::vector<std::uint64_t> starts = partStarts(log, threads);
  if (starts.empty()) {
    readPart(log, date, table, tally);
    return;
  }

  // Everything is allocated here, before any thread starts.
  std::vector<std::unique_ptr<LaterPart>> later;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    later.push_back(std::make_unique<LaterPart>());
    const std::optional<std::uint64_t> end =
        k + 1 < starts.size() ? std::optional(starts[k + 1]) : std::nullopt;
    later.back()->input.openPart(log, starts[k], end);
  }
  {
    std::vector<std::jthread> readers;
    try {
      for (auto& part : later) {
        readers.emplace_back([&date, &table, &part = *part] { readLaterPart(part, date, table); });
      }
    } catch (const std::system_error&) {
      // No more threads to be had: the parts left are read here in turn.
    }
    // The first part is read here, on the log itself, which so ends where a
    // read from start to end would have reached the next part.
    log.limitReading(starts.front());
    readPart(log, date, table, tally);
    for (std::size_t k = readers.size(); k < later.size(); ++k) {
      readLaterPart(*later[k], date, table);
    }
  }  // the threads are joined here, also when the first part failed

  // The later parts count only up to the one that ends the data.
  for (std::size_t k = 0; k < later.size() && !(k == 0 ? log : later[k - 1]->input).endedAtCtrlZ();
       ++k) {
    LaterPart& part = *later[k];
    if (part.failure) std::rethrow_exception(part.failure);
    tally.addFollowing(part.tally);
    part.input.close();
  }
}

}  // namespace torva
