#pragma once

#include <cstdint>
#include <ostream>

namespace torva::example {

// Writes the tosser log of the bundled example to `out`, with CR LF lines:
// fourteen months of a board's tosses up to and including `year`, `month`,
// `day` (the tosser's start and end lines, traffic lines for the areas of the
// example's echo.lst and for two it does not list, duplicates, now and then a
// bad packet). The same date always gives the same bytes, on every machine:
// the log draws from a random engine of its own.
void writeExampleLog(std::ostream& out, int year, int month, int day);

// Writes about `bytes` bytes of a tosser log whose days run up to `year`,
// `month`, `day` over `days` days, with CR LF lines: about 60% traffic lines
// over three dozen areas (a dozen of them not in the echo list), some bad
// packets, the rest the tosser's own chatter. The same arguments give the same
// log. For measuring.
void writeLargeLog(std::ostream& out, std::uint64_t bytes, int year, int month, int day,
                   int days = 800);

// The echo.lst that goes with the large log: the first two dozen of its areas.
void writeLargeEchoList(std::ostream& out);

}  // namespace torva::example
