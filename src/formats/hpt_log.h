#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "formats/log_format.h"
#include "formats/log_formats.h"
#include "formats/log_time_format.h"

namespace torva {

// The log of hpt, the Husky tosser: a run header that dates the run, then
// keyed lines "K <stamp> text", an empty line at the run's end. In the
// default layout the header is "----------  Tue 30 Dec 2025, hpt/lnx 1.9" and
// each line "K HH:MM:SS  text"; with LogDateFormat set the header's dashes
// are two more than the characters of the formatted date, which is the stamp
// of each line, one space before the text, and the time is the first
// "HH:MM:SS" (else "HH:MM") in it. `stamp`, where given, reads each line's
// stamp instead. A time earlier than the line's before it in the run is of
// the next day. What counts: the toss summary (key 4, or 1 after "Start
// tossing..."), whose "echo area T - N msgs", "netmail area T", "bad area T"
// and "local area T" lines are N received for T and whose "dupe area T" line
// is N duplicates; the scan summary (key E, or after "Start scanning..."),
// whose "echo area T - N msgs" and "netmail area T - N msgs" lines are N
// sent; each "Renaming pkt/arc to .ext" is one bad packet. Each summary line
// is one traffic line.
std::unique_ptr<LogFormatReader> makeHptReader(
    const std::optional<LogTimeFormat>& stamp = std::nullopt);

// Whether `line` is wholly a line hpt writes: a run header with its date, or
// a keyed line with one of the texts read above after a stamp of either
// layout (or of `stamp`, where given).
bool looksLikeHptLine(std::string_view line);
bool looksLikeHptLine(std::string_view line, const std::optional<LogTimeFormat>& stamp);

// hpt's row in the table of formats: `hpt` or `hpt:FORMAT` on line 8,
// FORMAT its LogDateFormat.
extern const LogFormatEntry kHptFormat;

}  // namespace torva
