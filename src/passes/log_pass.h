#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/warning.h"
#include "record/record_reader.h"
#include "traffic/activity_tally.h"
#include "traffic/echo_area_table.h"
#include "traffic/report_date.h"

namespace torva {

// What the pass saw of the log besides its figures.
struct LogPassNotes {
  std::uint64_t lines = 0;  // as an editor numbers them: a long line is one
  // Traffic lines holding a count that is not four digits under its label,
  // the number of the first of them and its columns from the first label on.
  std::uint64_t oddCountLines = 0;
  std::uint64_t firstOddCountLine = 0;
  std::string firstOddCounts;
};

// Hands every line of the log, open for input in `log` and not yet read, to
// analyseLogLine, up to the read that reports the end; `log` is left there.
//
// A long log in a regular file is read in parts on up to four threads side by
// side, each thread taking the next part as it finishes one. The record
// reader cuts the log where reading starts afresh, so the parts give exactly
// the lines of one read from start to end; their tallies are added in log
// order, and a Ctrl-Z ends the data for the parts after it as well. The
// threads share the one table, which nothing changes meanwhile. `threads`
// bounds the threads; 0 takes as many as the process has cores, and 1 reads
// the log in one. A thread is started for each `bytesPerThread` of the log
// (0: the build's own, 2 MiB), so that a short log is read on one thread.
LogPassNotes passLog(RecordReader& log, const ReportDate& date, const EchoAreaTable& table,
                     ActivityTally& tally, unsigned threads = 0, std::uint64_t bytesPerThread = 0);

// Where the pass cuts a log of `size` bytes that it reads on `threads`
// threads: each part after the first begins at the first line start after
// one of these offsets, in increasing order. The parts grow towards the end of
// the log, where the threads start, so that the last parts they take are
// small and the threads finish close together.
std::vector<std::uint64_t> logCutTargets(std::uint64_t size, unsigned threads);

// The warning for the lines with counts that are not four digits, if there
// were any, about the log named `logName`; `lines` says which lines were
// looked at.
std::optional<Warning> oddCountWarning(const LogPassNotes& notes, std::string_view logName,
                                       std::string_view lines = "traffic lines of this month");

}  // namespace torva
