#pragma once

#include "log/activity_tally.h"
#include "log/echo_area_table.h"
#include "log/report_date.h"
#include "record/record_reader.h"

namespace torva {

// Hands every line of the log, open for input in `log` and not yet read, to
// analyseLogLine, up to the read that reports the end; `log` is left there.
//
// A long log in a regular file is read in pieces on up to four threads side
// by side, each thread taking the next piece as it finishes one. Every piece
// but the first begins right after a CR that ends a line (one not made data
// by a NUL), where reading starts afresh, so the pieces give exactly the lines
// of one read from start to end; their tallies are added in log order, and a
// Ctrl-Z ends the data for the pieces after it as well. The threads share the
// one table, which nothing changes meanwhile. `threads` bounds the threads; 0
// takes as many as the process has cores, and 1 reads the log in one.
void passLog(RecordReader& log, const ReportDate& date, const EchoAreaTable& table,
             ActivityTally& tally, unsigned threads = 0);

}  // namespace torva
