#pragma once

#include <cstdint>
#include <ostream>

namespace torva::bench {

// Writes about `bytes` bytes of a tosser log whose days run up to `year`,
// `month`, `day` over `days` days, with CR LF lines: about 60% traffic lines
// over three dozen areas (a dozen of them not in the echo list), some bad
// packets, the rest the tosser's own chatter. The same arguments give the same
// log.
void writeTosserLog(std::ostream& out, std::uint64_t bytes, int year, int month, int day,
                    int days = 800);

// The echo.lst that goes with it: the first two dozen areas of the log.
void writeEchoList(std::ostream& out);

}  // namespace torva::bench
