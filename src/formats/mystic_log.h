#pragma once

#include <memory>
#include <string_view>

#include "formats/log_format.h"
#include "formats/log_formats.h"

namespace torva {

// The log of Mystic's mutil in the layout of its public source (1.10 alpha):
// lines "C Mon DD YYYY HH:MM text", C "+" or "!", local time without seconds.
// A run starts at "=> Startup using mutil.ini" (or another .ini) and lasts to
// the next start or the log's end. What counts: each "Added Msg #N to <base>"
// is one message received in the base, whose name is the tag; at the run's
// end each base gives one traffic line with its count, dated by its last
// Added line, the bases in the order of their last messages; each "Netmail
// from <from> to <to>" is one message received in the base NETMAIL. Each "Duplicate
// message found in T" is one duplicate of T, each "X is not valid PKT" and "X
// does not match an AKA" one bad packet, as soon as read. Nothing counts as
// sent (mutil writes each export per node, not per area). Times read
// "HH:MM" followed by spaces.
std::unique_ptr<LogFormatReader> makeMysticReader();

// Whether `line` is wholly a line mutil writes: its mark, date and time, and
// a text.
bool looksLikeMysticLine(std::string_view line);

// Mystic mutil's row in the table of formats: `mystic` on line 8.
extern const LogFormatEntry kMysticFormat;

}  // namespace torva
