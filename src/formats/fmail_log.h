#pragma once

#include <memory>
#include <string_view>

#include "formats/log_format.h"
#include "formats/log_formats.h"

namespace torva {

// FMail's Toss Summary file (its main log has no figures per area). Each toss
// appends a block: a header "----------  Www YYYY-MM-DD HH:MM:SS, <version> -
// Toss Summary" that dates it, a column header, a row of dashes, one row
// "%5u  %-50s  %5u  %5u" per area (board number, or JAM or None; the area;
// messages, dupes excluded; dupes), a "Bad messages" row with one count, a
// second row of dashes and a totals row, then the figures per node. Each area
// row is one traffic line dated by its header; the Bad messages row is that
// many received for the tag BAD; the totals row and the node figures count
// nothing. FMail writes no sent figures and no bad packets here.
std::unique_ptr<LogFormatReader> makeFmailReader();

// Whether `line` is wholly the header of a Toss Summary block.
bool looksLikeFmailLine(std::string_view line);

// FMail's row in the table of formats: `fmail` on line 8, for its Toss
// Summary.
extern const LogFormatEntry kFmailFormat;

}  // namespace torva
