#pragma once

#include <memory>
#include <string_view>

#include "formats/log_format.h"
#include "formats/log_formats.h"
#include "formats/log_time_format.h"

namespace torva {

// The log of SBBSecho, Synchronet's tosser: each line its LogTimeFormat
// stamp (strftime, "%Y-%m-%d %H:%M:%S" unless changed), a space and the text.
// What counts, each line as soon as read: "Imported: N msgs <sub> <- T" N
// received for T, "Exported: N msgs <sub> -> T" N sent, "Duplicate: N
// detected in T" N duplicates, "Bad packet detected..." and "Bad bundle (...)
// renamed to: ..." one bad packet, and each netmail line ending "Imported"
// one received for NETMAIL. The bad-echo area's tag "*" counts as BAD.
std::unique_ptr<LogFormatReader> makeSbbsEchoReader(const LogTimeFormat& stamp);

// Whether `line` is wholly a line SBBSecho writes with the default
// LogTimeFormat: the stamp and one of the texts read above, or its sign-off.
bool looksLikeSbbsEchoLine(std::string_view line);
// The same with `stamp` for LogTimeFormat.
bool looksLikeSbbsEchoLine(std::string_view line, const LogTimeFormat& stamp);

// SBBSecho's row in the table of formats: `sbbsecho` or `sbbsecho:FORMAT`
// on line 8, FORMAT its LogTimeFormat.
extern const LogFormatEntry kSbbsEchoFormat;

}  // namespace torva
