/*
 * Lays out the daily bulletin as compile-time line templates and writes them in a fixed order from
 * top to bottom. The date and the tally are only read: their values are copied into the fields of
 * a template's copy, and the finished line goes straight to the sink. The same two figure lines
 * serve twice, first for today's counts and then for the month's.
 */
#include "bulletin/daily_bulletin.h"

#include "bulletin/bulletin_lines.h"

namespace torva {
namespace {

constexpr std::size_t kFigureWidth = 7;
constexpr std::size_t kTimeWidth = 8;
// formatFigure() sizes its text by the mask. In a narrower field fill() would cut the low digits
// off on the right, and in a wider one the figure would stand off its column.
static_assert(kTotalMask.width() == kFigureWidth);

// Every content line opens with the frame's left edge, indented by five
// columns on both sides, and ends with its right edge.
constexpr std::string_view kContentOpen = "     \xBA     ";
// No colour code comes before the left edge: it takes the red in which the line above ended, so
// each content line switches back to red before its right edge.
static_assert(kContentOpen.size() == 11 && kContentOpen[5] == kDoubleVertical);

// The length counts the colour codes too: 105 bytes less four codes of 7 bytes leave 77 columns,
// so the right edge falls in column 77.
constexpr auto kDailyTitleLine = makeLine<105, 1>(
    {bytes(kContentOpen), bytes(kBrightBlue), bytes("Daily Echo/Net mail Activity for "),
     bytes(kBrightCyan), field(kDateTextWidth), spaces(11), bytes(kBrightBlue), spaces(10),
     bytes(kRed), glyph(kDoubleVertical)});
constexpr auto kTimesLine = makeLine<112, 2>(
    {bytes(kContentOpen), bytes(kBrightBlue), bytes("Last Recieved Time: "), bytes(kBrightCyan),
     field(kTimeWidth), spaces(5), bytes(kBrightBlue), bytes("Last Sent Time    : "),
     bytes(kBrightCyan), field(kTimeWidth), bytes(kRed), spaces(4), glyph(kDoubleVertical)});
constexpr auto kMessagesLine = makeLine<112, 2>(
    {bytes(kContentOpen), bytes(kBrightBlue), bytes("Messages Recieved : "), bytes(kBrightCyan),
     field(kFigureWidth), spaces(6), bytes(kBrightBlue), bytes("Messages Sent     : "),
     bytes(kBrightCyan), field(kFigureWidth), bytes(kRed), spaces(5), glyph(kDoubleVertical)});
constexpr auto kDuplicatesLine = makeLine<112, 2>(
    {bytes(kContentOpen), bytes(kBrightBlue), bytes("Duplicates Killed : "), bytes(kBrightCyan),
     field(kFigureWidth), spaces(6), bytes(kBrightBlue), bytes("Bad Pkts Recieved : "),
     bytes(kBrightCyan), field(kFigureWidth), bytes(kRed), spaces(5), glyph(kDoubleVertical)});
constexpr auto kMonthTitleLine = makeLine<98, 1>(
    {bytes(kContentOpen), bytes(kBrightBlue), bytes("Monthly Echo/Net mail Activity for "),
     bytes(kBrightCyan), field(kMonthNameWidth), bytes(kRed), spaces(20), glyph(kDoubleVertical)});

template <typename Line>
void writeFigures(LineSink& file, const Line& line, std::uint64_t left, std::uint64_t right) {
  // The view points into the temporary FilledLine, which lives until the end of this statement, so
  // the line has to be written within it.
  writeBulletinLine(file, FilledLine(line)
                              .fill(0, formatFigure(left, kTotalMask))
                              .fill(1, formatFigure(right, kTotalMask))
                              .view());
}

}  // namespace

void writeDailyBulletin(LineSink& file, const ReportDate& date, const ActivityTally& tally,
                        ViewerCodes viewerCodes) {
  const bool codes = viewerCodes != ViewerCodes::kOff;
  if (codes) writeBulletinLine(file, "@!");
  writeBulletinLine(file, kFrameClearLine.view());
  writeBulletinLine(file, kFrameTopLine.view());
  writeBulletinLine(file, kFrameEmptyLine.view());
  writeBulletinLine(file, FilledLine(kDailyTitleLine).fill(0, date.dateText.view()).view());
  writeBulletinLine(file, FilledLine(kTimesLine)
                              .fill(0, tally.lastReceivedTime.view())
                              .fill(1, tally.lastSentTime.view())
                              .view());
  writeFigures(file, kMessagesLine, tally.receivedToday, tally.sentToday);
  writeFigures(file, kDuplicatesLine, tally.dupesToday, tally.badPacketsToday);
  writeBulletinLine(file, kFrameEmptyLine.view());
  writeBulletinLine(file, FilledLine(kMonthTitleLine).fill(0, date.monthName.view()).view());
  writeFigures(file, kMessagesLine, tally.receivedMonth, tally.sentMonth);
  writeFigures(file, kDuplicatesLine, tally.dupesMonth, tally.badPacketsMonth);
  writeBulletinLine(file, kFrameEmptyLine.view());
  // This line ends with the attributes off, so the frame's red does not run on into what is shown
  // next.
  writeBulletinLine(file, kFrameBottomLine.view());
  if (codes) writeBulletinLine(file, "@9");
}

}  // namespace torva
