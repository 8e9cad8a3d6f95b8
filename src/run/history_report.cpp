/*
 * Formats what a history pass found as a section of the --check report. It works out nothing
 * itself, so the pass must have loaded and read first; a switch puts the log's state into words,
 * and one lambda quotes and ends each line.
 */
#include "run/history_report.h"

#include <string>

#include "base/quoted_text.h"

namespace torva {
namespace {

std::string_view logText(HistoryFindings::Log log) {
  using Log = HistoryFindings::Log;
  switch (log) {
    case Log::kNew:
      return "none yet: the whole log is read";
    case Log::kGrown:
      return "the same file, grown";
    case Log::kUnchanged:
      return "the same file, nothing new";
    case Log::kRotated:
      return "rotated: the rest of the old log is read beside it, then the new log";
    case Log::kReplaced:
      return "replaced, the old log not found beside it: the new log is read from the start";
    case Log::kCutBack:
      return "cut back to an older copy of itself: nothing of it is read again";
  }
  // Reached only by a value outside the enumerators; with no default, compilers can warn of a
  // state without text.
  return "";
}

}  // namespace

void writeHistoryReport(std::ostream& out, std::string_view lineEnd, TextEncoding encoding,
                        const HistoryPass& history, const std::optional<RunError>& unwritable) {
  // Paths are the files' bytes, quoted as in the rest of the report.
  const auto line = [&](std::string_view text) { out << quoted(text, encoding) << lineEnd; };
  const HistoryFindings& found = history.findings();
  line("");
  line("History (torva.cfg line 9)");
  line("  file              " + history.path());
  // A saved history built from another log or format also shows as nothing yet, since load() then
  // leaves existed false.
  line("  read up to        " +
       (found.existed ? "byte " + std::to_string(found.savedOffset) : std::string("nothing yet")));
  line("  the log now       " + std::string(logText(found.log)) + ", " +
       std::to_string(found.logSize) + " bytes");
  line("  rotated logs      " + found.rotatedNames);
  for (const std::string& rotated : found.rotated) line("    " + rotated);
  if (found.rotated.empty()) line("    none found beside the log");
  for (const std::string& read : found.reads) line("  a run reads       " + read);
  if (found.reads.empty()) line("  a run reads       nothing");
  // Whole lines ending at byte 900 of a 1000-byte log leave 100 bytes waiting.
  if (found.waiting > 0) {
    line("  left for later    " + std::to_string(found.waiting) +
         " bytes of a last line without its line end");
  }
  // Can lie before the end of the last read: lines after the last place where the reader held
  // nothing are read again.
  line("  then up to        byte " + std::to_string(found.offset));
  line("  holds             " + std::to_string(found.days) + " days, " +
       std::to_string(found.areas) + " day and area entries");
  if (unwritable) line("  the new history   cannot be written: " + unwritable->explanation());
}

}  // namespace torva
