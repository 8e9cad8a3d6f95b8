#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "formats/log_format.h"
#include "formats/log_formats.h"
#include "port/clock.h"

namespace torva {

// How a moment in UTC (seconds since 1970) becomes local date and time.
using LocalTimeOf = LocalMoment (*)(std::int64_t secondsSinceEpoch);

// The log of ENiGMA½: one JSON object per line (bunyan), its "time" an
// ISO-8601 moment in UTC, read as the local date and time of `localTime`.
// What counts: a line with "areaSuccess" and "areaDuplicates" objects (one
// per imported packet) gives, per local area tag, the messages received and
// the duplicates; "Export complete" with "areaTag" and "messagesExported" the
// messages sent; "Message exported" (a post exported at once, by the
// @immediate schedule) one message sent under no area (a blank tag); a
// warning (level 40 or more) "Packet rejected..." one bad packet. The tags are ENiGMA's local area
// tags, not the FTN tags. Only lines that hold one of these words are parsed; a damaged one counts
// nothing and is counted as such.
std::unique_ptr<LogFormatReader> makeEnigmaReader(LocalTimeOf localTime = localMomentOf);

// Whether `line` is wholly one JSON line of ENiGMA½'s log: an object named
// "ENiGMA½" with a level, a message and a time in UTC.
bool looksLikeEnigmaLine(std::string_view line);

// ENiGMA½'s row in the table of formats: `enigma` on line 8.
extern const LogFormatEntry kEnigmaFormat;

}  // namespace torva
