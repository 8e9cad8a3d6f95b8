#pragma once

#include <memory>
#include <string_view>

#include "formats/log_format.h"
#include "formats/log_formats.h"

namespace torva {

// The log of CrashMail II: lines "C DD-Mon-YY HH:MM:SS text" (C its category
// character, the year 20YY). A run lasts from "CrashMail II ... started
// successfully!" to "CrashMail end" (or the next start, or the log's end).
// What counts: "Area T -- N messages (D dupes)" is N received for T and D
// duplicates; the BAD area's received is the run's "Bad messages:" total,
// since under DUPEMODE BAD its N holds the run's dupes as well; the "Exporting
// message ... in T" lines of a run, counted per area, are handed over at the
// run's end, one traffic line per area dated by its last such line; each
// "Renaming ... to .bad" is one bad packet. The area lines of a run are handed
// over at its "Bad messages:" line (or its end). Nothing else counts: no error
// line ("!"), no dupe, unknown-area or old-bad-file line.
std::unique_ptr<LogFormatReader> makeCrashMailReader();

// Whether `line` is wholly a line CrashMail writes: a category character, a
// real date and time, and a text.
bool looksLikeCrashMailLine(std::string_view line);

// CrashMail II's row in the table of formats: `crashmail` on line 8.
extern const LogFormatEntry kCrashMailFormat;

}  // namespace torva
