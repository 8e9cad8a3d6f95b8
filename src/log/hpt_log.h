#pragma once

#include <memory>
#include <string_view>

#include "log/log_format.h"

namespace torva {

// The log of hpt, the Husky tosser, in its default layout: a run header
// "----------  Tue 30 Dec 2025, hpt/lnx 1.9 2024-03-02" that dates the run,
// then lines "K HH:MM:SS  text" (K the log-level key), an empty line at the
// run's end. A time earlier than the line's before it in the run is of the
// next day. What counts: the toss summary (key 4, or 1 after "Start
// tossing..."), whose "echo area T - N msgs", "netmail area T", "bad area T"
// and "local area T" lines are N received for T and whose "dupe area T" line
// is N duplicates; the scan summary (key E, or after "Start scanning..."),
// whose "echo area T - N msgs" lines are N sent; each "Renaming pkt/arc to
// .ext" is one bad packet. Each summary line is one traffic line.
std::unique_ptr<LogFormatReader> makeHptReader();

// Whether `line` is wholly a line hpt writes: the run header with its date,
// or a keyed, timed line with one of the texts read above.
bool looksLikeHptLine(std::string_view line);

}  // namespace torva
