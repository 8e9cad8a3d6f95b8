/*
 * Writes the echo areas as a framed listing, with a row for each slot whose tag is not blank. The
 * slot number ties the parts together: it picks the area from the table, its counts from the tally
 * and the places where a page may break. A row is filled in a fresh copy of one compile-time
 * template and written before the next slot is looked at. Headings and frame are written even when
 * no slot has a tag.
 */
#include "bulletin/monthly_bulletin.h"

#include <string>

#include "bulletin/bulletin_lines.h"

namespace torva {
namespace {

constexpr std::size_t kCountWidth = 5;
constexpr std::size_t kShownDescriptionWidth = 25;
// A count text wider than its column would lose its last digits in fill(), which cuts on the
// right.
static_assert(kAreaMask.width() == kCountWidth);
// The field is never wider than the stored description, of which fill() keeps the first 25
// characters and drops the rest.
static_assert(kShownDescriptionWidth <= kDescriptionWidth);

constexpr std::string_view kListingOpen = "     \xBA  ";
static_assert(kListingOpen[5] == kDoubleVertical);

// The 16 spaces span the tag column ("Echo Tag" and 8 spaces in the line below), so "Rcvd" and
// "Sent" stand over "Today" and "Month".
constexpr auto kListingHeadLine =
    makeLine<91>({bytes(kListingOpen), bytes(kBrightWhite), spaces(16), bytes("Rcvd "), spaces(2),
                  bytes("Rcvd "), spaces(2), bytes("Sent "), spaces(2), bytes("Sent "), bytes(kRed),
                  spaces(26), glyph(kDoubleVertical)});
constexpr auto kListingColumnLine = makeLine<91>(
    {bytes(kListingOpen), bytes(kBrightWhite), bytes("Echo Tag"), spaces(8), bytes("Today"),
     spaces(2), bytes("Month"), spaces(2), bytes("Today"), spaces(2), bytes("Month"), spaces(2),
     bytes("Echo Description"), spaces(2), bytes(kRed), spaces(6), glyph(kDoubleVertical)});

// The indexes for fill(), in the order of the field() pieces below. Moving a field there without
// moving its name here would still compile, but put values in the wrong columns.
enum AreaRowField { kTag, kReceivedToday, kReceivedMonth, kSentToday, kSentMonth, kDescription };
constexpr auto kAreaRowLine = makeLine<133, 6>({spaces(5),
                                                bytes(kRed),
                                                glyph(kDoubleVertical),
                                                spaces(2),
                                                bytes(kWhite),
                                                field(kTagWidth),
                                                spaces(1),
                                                bytes(kBrightCyan),
                                                field(kCountWidth),
                                                spaces(2),
                                                bytes(kCyan),
                                                field(kCountWidth),
                                                spaces(2),
                                                bytes(kBrightBlue),
                                                field(kCountWidth),
                                                spaces(2),
                                                bytes(kBlue),
                                                field(kCountWidth),
                                                bytes(kWhite),
                                                field(kShownDescriptionWidth),
                                                bytes(kRed),
                                                spaces(1),
                                                glyph(kDoubleVertical)});

// A record of spaces only, which the file holds as an empty line.
constexpr auto kListingBlankLine = makeLine<70>({spaces(70)});

}  // namespace

bool pageBreakBefore(std::size_t slot, ViewerCodes viewerCodes) {
  // Breaks go by slot number, not by rows written, so blank slots before slot 15 make the first
  // page shorter.
  return viewerCodes == ViewerCodes::kCodesAndPageBreaks &&
         (slot == 15 || slot == 35 || slot == 45);
}

void writeMonthlyBulletin(LineSink& file, const EchoAreaTable& table, const ActivityTally& tally,
                          ViewerCodes viewerCodes) {
  const bool codes = viewerCodes != ViewerCodes::kOff;
  if (codes) writeBulletinLine(file, "@8 @7 @!");
  writeBulletinLine(file, kFrameClearLine.view());
  writeBulletinLine(file, kFrameTopLine.view());
  writeBulletinLine(file, kListingHeadLine.view());
  writeBulletinLine(file, kListingColumnLine.view());
  writeBulletinLine(file, kFrameEmptyLine.view());

  for (std::size_t slot = 1; slot <= kSlotCount; ++slot) {
    const EchoArea& area = table.slot(slot);
    // This test comes before the page break, so a blank slot 15 writes no "@9" and slot 16 does
    // not make up for it: the next break can only come at slot 35.
    if (area.tag.isBlank()) continue;
    if (pageBreakBefore(slot, viewerCodes)) writeBulletinLine(file, "@9");
    const AreaCounts& counts = tally.area(slot);
    writeBulletinLine(file, FilledLine(kAreaRowLine)
                                .fill(kTag, area.tag.view())
                                .fill(kReceivedToday, formatFigure(counts.receivedToday, kAreaMask))
                                .fill(kReceivedMonth, formatFigure(counts.receivedMonth, kAreaMask))
                                .fill(kSentToday, formatFigure(counts.sentToday, kAreaMask))
                                .fill(kSentMonth, formatFigure(counts.sentMonth, kAreaMask))
                                .fill(kDescription, area.description.view())
                                .view());
  }

  writeBulletinLine(file, kFrameEmptyLine.view());
  writeBulletinLine(file, kFrameBottomLine.view());
  // Follows the bottom line, which has turned the attributes off, so these spaces carry none of
  // the frame's colour.
  writeBulletinLine(file, kListingBlankLine.view());
  if (codes) writeBulletinLine(file, "@9");
}

}  // namespace torva
