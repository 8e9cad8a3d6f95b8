#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace torva::example {

// The logs the benchmark reads besides the project's own (examples/
// log_generator.h): other mixes of the fixed-column format and a log of each
// foreign tosser, each of about `bytes` bytes, its days running over `days`
// days up to `year`, `month`, `day`. The same arguments give the same bytes.
//
//   "months"    fixed-column, many months, about 60% traffic lines over 72
//               tags, 12 of them not in the echo list
//   "tabbed"    fixed-column, long chatter lines (60 to 200 bytes, many past
//               80 columns, three in four with a tab), 8% traffic lines
//   "chatter"   fixed-column, long chatter lines (60 to 240 bytes), half of
//               them with tabs before network addresses (2:5020/123), colons
//               in the free text, a NUL in one line in a hundred, 8% traffic
//               lines and 1% bad packets
//   "crashmail", "sbbsecho", "hpt", "fmail", "enigma", "mystic"
//               the tosser's own lines as it writes them at a log level that
//               keeps every figure, with its chatter around them
//
// Returns false for a kind it does not know.
bool writeBenchLog(std::ostream& out, std::string_view kind, std::uint64_t bytes, int year,
                   int month, int day, int days = 800);

// The echo.lst of 60 lines for these logs: the first 60 of their 72 tags.
void writeBenchEchoList(std::ostream& out);

}  // namespace torva::example
