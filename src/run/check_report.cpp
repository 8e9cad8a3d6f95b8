/*
 * Lays out what a check run found as a text report, section by section, from the settings down to
 * the warnings. The small helpers turn single findings into words or columns; writeCheckReport()
 * puts them in order and sends each finished line through one of two writers, one that quotes and
 * one for the program's own text. Two reasons steer the layout: an empty `settingsUnread` means
 * the settings were read, an empty `logUnread` that the log was counted. Where one is not empty,
 * it is printed in place of the values that depend on it.
 */
#include "run/check_report.h"

#include <charconv>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/decimal_field.h"
#include "bulletin/monthly_bulletin.h"
#include "formats/log_formats.h"

namespace torva {
namespace {

// Pads by bytes and never cuts: a text longer than `width` comes back whole and pushes the columns
// after it to the right. Bytes match columns only while the text is not yet quoted.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A count right-aligned in `width` columns.
std::string number(std::uint64_t value, std::size_t width) { return decimalText(value, width); }

std::string pathLine(const FilePath& path) {
  if (path.text.empty()) return "(none given)";
  return path.cut ? path.text + "... (runs past column " + std::to_string(kNameWidth) + ")"
                  : path.text;
}

std::string viewerCodesText(char viewerSwitch) {
  switch (viewerCodesOf(viewerSwitch)) {
    case ViewerCodes::kCodesAndPageBreaks:
      return "Y: on, with the page breaks in the monthly listing";
    case ViewerCodes::kCodes:
      return "y: on, without page breaks in the monthly listing";
    case ViewerCodes::kOff:
      break;
  }
  // A switch that counts as off is shown by its own character; a blank would leave nothing to see
  // before the colon, so it becomes "-".
  return std::string(1, viewerSwitch == ' ' ? '-' : viewerSwitch) + ": off";
}

// Whether a bulletin could be written, and where its bytes would go when
// not into a file of its own.
std::string bulletinText(const CheckedBulletin& bulletin) {
  // The order of the tests matters: a failure outranks everything, and a device name is reported
  // before the file kind is looked at, so that the user learns that the name is the cause.
  if (bulletin.failure) return "cannot be written: " + bulletin.failure->explanation();
  // NUL alone is the usual way to switch a bulletin off; any other name of a
  // device is likely meant as a file.
  const bool nulAlone = bulletin.deviceName == "NUL" && bulletin.path.text.size() == 3;
  // Only a path of exactly three characters passes as the plain NUL. With the device name "NUL", a
  // path "NUL.TXT" has seven characters and gets the device message, while "NUL" goes on to the
  // file kinds below.
  if (!bulletin.deviceName.empty() && !nulAlone) {
    return "can be written, but not into a file: the name stands for the device " +
           bulletin.deviceName + ", whatever its directory or extension";
  }
  switch (bulletin.kind) {
    case FileKind::kNullDevice:
      return "switched off: the null device takes the bulletin and keeps nothing";
    case FileKind::kFifo:
      return "can be written: it is a FIFO, for a program that reads it; the run waits "
             "while the FIFO is full";
    case FileKind::kDevice:
      return "can be written: it is a device, which gets the bulletin's bytes";
    default:
      return "can be written";
  }
}

std::string timeText(const LogTime& time, bool set) {
  return set ? std::string(time.view()) : std::string("none today");
}

// "14", "14 and 34", "14, 34 and 44".
std::string listed(const std::vector<std::size_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The word "and" goes before the last number only: for 14, 34, 44 the second gets ", " and the
    // third " and ". A single number gets neither.
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

// Where the monthly listing breaks for the viewer here, by the lines of
// echo.lst whose rows the "@9" comes before.
std::string pageBreaksHere(const EchoAreaTable& table, ViewerCodes codes) {
  if (codes != ViewerCodes::kCodesAndPageBreaks) return "none, as the viewer codes are not Y";
  std::vector<std::size_t> lines;
  // Slot 2 is the first line of echo.lst, and the last slot, for areas not listed, is left out as
  // it has no line.
  for (std::size_t slot = 2; slot < kSlotCount; ++slot) {
    if (pageBreakBefore(slot, codes) && !table.slot(slot).tag.isBlank()) lines.push_back(slot - 1);
  }
  if (lines.empty()) return "none";
  return std::string(lines.size() == 1 ? "before line " : "before lines ") + listed(lines);
}

// The log's format, how it was chosen, its lines by kind and what it cannot
// give. The format's line is the program's own text alone (`ownLine`).
void writeLogFormatSection(const std::function<void(std::string_view)>& line,
                           const std::function<void(std::string_view)>& ownLine,
                           const LogFormatFindings& found) {
  // The format must be set here; the caller writes this section only when the log was read.
  const LogFormatEntry& entry = *found.format;
  std::string how;
  // Line numbers above 0 mean that the line exists. A format set in torva.cfg is named as the
  // reason even if a log line was found too.
  if (found.configLine > 0) {
    how = "set on line " + std::to_string(found.configLine) + " of torva.cfg";
  } else if (found.logLine > 0) {
    how = "detected from line " + std::to_string(found.logLine) + " of the log";
  } else {
    how = "no line of a known tosser found: read as the fixed-column format";
  }
  line("Log format");
  ownLine("  format            " + std::string(entry.name) + " (" + std::string(entry.tosser) +
          "), " + how);
  const auto kinds = [&](std::string_view title,
                         const std::map<std::string, std::uint64_t, std::less<>>& counted) {
    // With nothing counted, "none" stands on the title's own line, in the column where the other
    // values of the section begin. Otherwise the title stands alone and the kinds follow below it,
    // in the order of the map's keys.
    line("  " + (counted.empty() ? padded(std::string(title), 18) + "none" : std::string(title)));
    for (const auto& [kind, count] : counted) line("    " + padded(kind, 44) + number(count, 12));
  };
  kinds("lines used", found.kinds.used);
  kinds("lines ignored", found.kinds.ignored);
  line("  cannot give       " + cannotGiveText(entry));
  line("");
}

}  // namespace

void writeCheckReport(std::ostream& out, std::string_view lineEnd, TextEncoding encoding,
                      const CheckFindings& found) {
  // Tags, descriptions, paths and lines of torva.cfg are the files' bytes:
  // every line is quoted, after it is laid out, so that a CP437 character
  // keeps its one column.
  const auto line = [&](std::string_view text) { out << quoted(text, encoding) << lineEnd; };
  // The program's own text holds no file's bytes and is never quoted: its
  // UTF-8 as it stands, or only its ASCII where the terminal is not UTF-8.
  const auto ownLine = [&](std::string_view text) {
    if (encoding == TextEncoding::kUtf8) {
      out << text << lineEnd;
      return;
    }
    std::string ascii;
    for (const char c : text) {
      // Every byte of a multi-byte UTF-8 character is 0x80 or above, so such a character vanishes
      // whole: "Zoë" comes out as "Zo". The cast is needed where char is signed, as those bytes
      // would be negative and pass the test.
      if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    }
    out << ascii << lineEnd;
  };
  const RunConfig& config = found.config;

  line("TORVA check: nothing was written.");
  line("");
  line("Settings (torva.cfg)");
  if (!found.settingsUnread.empty()) {
    line("  " + found.settingsUnread);
  } else {
    line("  viewer codes      " + viewerCodesText(config.viewerSwitch));
    line("  tosser log        " + pathLine(config.logPath));
    line("  daily bulletin    " + pathLine(config.dailyPath));
    line("  monthly bulletin  " + pathLine(config.monthlyPath));
    // The text shown is the panel's; the configured line only decides whether "(built in)"
    // follows.
    line("  board line        " + found.panel.board +
         (config.boardLine.empty() ? " (built in)" : ""));
    line("  network line      " + std::string(trimmedRight(found.panel.network)) +
         (config.networkLine.empty() ? " (built in)" : ""));
    if (!config.twins.empty()) {
      std::string words;
      for (const TwinKind kind : config.twins) {
        // Each word brings its own space in front, which is why the title below is one column
        // shorter than the others: the first word still lines up with the values above.
        words += ' ';
        words += twinEntry(kind).word;
      }
      line("  twins            " + words);
    }
  }
  line("");

  // Decides the shape of the report from here on: without a counted log there is no format
  // section, the area table shrinks to slot and tag, and the totals give way to the reason.
  const bool counted = found.logUnread.empty();
  if (counted) writeLogFormatSection(line, ownLine, found.logFormat);

  line("Echo areas (echo.lst), today and this month");
  line("  (a slot is an area's place in the tally: line n of echo.lst is slot n+1, and slot 50");
  line("  counts the areas that echo.lst does not list)");
  if (!found.echoListUnread.empty()) line("  " + found.echoListUnread);
  line(counted ? "  slot  tag              rcvd today  rcvd month  sent today  sent month"
               : "  slot  tag");
  // The widths here must match the heading above: 4 for the slot, 15 for the tag and 10 for each
  // count, with two spaces between.
  const auto row = [&](std::size_t slot, std::string tag) {
    if (!counted) {
      line("  " + number(slot, 4) + "  " + tag);
      return;
    }
    const AreaCounts& counts = found.tally.area(slot);
    line("  " + number(slot, 4) + "  " + padded(std::move(tag), 15) + "  " +
         number(counts.receivedToday, 10) + "  " + number(counts.receivedMonth, 10) + "  " +
         number(counts.sentToday, 10) + "  " + number(counts.sentMonth, 10));
  };
  const bool settingsRead = found.settingsUnread.empty();
  for (std::size_t slot = 2; slot < kSlotCount; ++slot) {
    const EchoArea& area = found.table.slot(slot);
    // A blank slot is skipped but keeps its number, so a gap in the slot column shows a blank line
    // of echo.lst.
    if (area.tag.isBlank()) continue;
    // The viewer codes come from torva.cfg, so no break is shown when it could not be read.
    if (settingsRead && pageBreakBefore(slot, config.viewerCodes())) {
      line("        -- page break (@9) in the monthly bulletin --");
    }
    row(slot, std::string(trimmedRight(area.tag.view())));
  }
  // This row is printed even when its counts are zero or the log was not counted.
  row(kSlotCount, "(not listed)");
  line("  (page breaks in the monthly bulletin, with viewer codes Y only: before the rows of");
  line("  echo.lst lines 14, 34 and 44, blank lines counting, and none for a blank line)");
  if (settingsRead)
    line("  page breaks here: " + pageBreaksHere(found.table, config.viewerCodes()));
  line("");

  const ActivityTally& tally = found.tally;
  line("Today, " + std::string(trimmedRight(found.date.dateText.view())));
  // The reason replaces the month's totals as well, since both come from the same tally.
  if (!counted) {
    line("  " + found.logUnread);
  } else {
    line("  messages received  " + number(tally.receivedToday, 10) + "   last at " +
         timeText(tally.lastReceivedTime, tally.receivedTimeSet));
    line("  messages sent      " + number(tally.sentToday, 10) + "   last at " +
         timeText(tally.lastSentTime, tally.sentTimeSet));
    line("  duplicates killed  " + number(tally.dupesToday, 10));
    line("  bad packets        " + number(tally.badPacketsToday, 10));
    line("This month, " + std::string(trimmedRight(found.date.monthName.view())));
    line("  messages received  " + number(tally.receivedMonth, 10));
    line("  messages sent      " + number(tally.sentMonth, 10));
    line("  duplicates killed  " + number(tally.dupesMonth, 10));
    line("  bad packets        " + number(tally.badPacketsMonth, 10));
  }
  line("");

  line("Bulletins");
  if (!settingsRead) line("  not tried: torva.cfg, which names them, could not be read");
  for (const CheckedBulletin& bulletin : found.bulletins) {
    line("  " + padded(std::string(bulletin.label), 7) + "  " + bulletinText(bulletin));
  }
  line("");

  // Only a torva.cfg that names twins has them in its report.
  if (!found.twins.empty()) {
    line("Twins (line 10)");
    // Unlike bulletinText(), this tells only whether the twin can be written, not what kind of
    // file it is. The path follows the two padded columns because its length varies.
    for (const CheckedTwin& twin : found.twins) {
      line("  " + padded(std::string(twin.word), 4) + "  " + padded(std::string(twin.bulletin), 7) +
           "  " + twin.path + ": " +
           (twin.failure ? "cannot be written: " + twin.failure->explanation() : "can be written"));
    }
    line("");
  }

  line("Warnings");
  // An empty list is put in words, so that the report does not end on a bare heading.
  if (found.warnings.empty()) line("  none");
  for (const Warning& warning : found.warnings) line("  " + warning.describe());
}

}  // namespace torva
