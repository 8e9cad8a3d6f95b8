#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/decimal_field.h"
#include "base/line_io.h"
#include "base/program_title.h"
#include "bulletin/line_template.h"

namespace torva {

inline constexpr std::size_t kBulletinRecordLength = 135;

// CP437 frame characters.
inline constexpr char kTopLeft = '\xC9';
inline constexpr char kTopRight = '\xBB';
inline constexpr char kBottomLeft = '\xC8';
inline constexpr char kBottomRight = '\xBC';
inline constexpr char kDoubleHorizontal = '\xCD';
inline constexpr char kDoubleVertical = '\xBA';

// ANSI select graphic rendition and screen control.
inline constexpr std::string_view kAttributesOff = "\x1b[0m";
inline constexpr std::string_view kClearScreen = "\x1b[2J";
inline constexpr std::string_view kCursorToRow2 = "\x1b[2;1H";
inline constexpr std::string_view kRed = "\x1b[0;31m";
inline constexpr std::string_view kBrightBlue = "\x1b[1;34m";
inline constexpr std::string_view kBrightCyan = "\x1b[1;36m";
inline constexpr std::string_view kBrightWhite = "\x1b[1;37m";
inline constexpr std::string_view kWhite = "\x1b[0;37m";
inline constexpr std::string_view kCyan = "\x1b[0;36m";
inline constexpr std::string_view kBlue = "\x1b[0;34m";

// The frame both bulletins are drawn in: 5 spaces, the edge in column 6, a
// 70-column inside and the edge in column 77.
inline constexpr auto kFrameClearLine =
    makeLine<14>({bytes(kAttributesOff), bytes(kClearScreen), bytes(kCursorToRow2)});
inline constexpr auto kFrameTopLine = makeLine<84>(
    {spaces(5), bytes(kRed), glyph(kTopLeft), repeat(kDoubleHorizontal, 19), spaces(1),
     bytes(kProgramTitle), spaces(1), repeat(kDoubleHorizontal, 19), glyph(kTopRight)});
inline constexpr auto kFrameEmptyLine = makeLine<84>(
    {bytes(kRed), spaces(5), glyph(kDoubleVertical), spaces(70), glyph(kDoubleVertical)});
inline constexpr auto kFrameBottomLine =
    makeLine<88>({bytes(kRed), spaces(5), glyph(kBottomLeft), repeat(kDoubleHorizontal, 70),
                  glyph(kBottomRight), bytes(kAttributesOff)});

// Writes `line` (at most kBulletinRecordLength bytes) as one bulletin record.
inline void writeBulletinLine(LineSink& file, std::string_view line) { file.writeLine(line); }

// What the viewer-code switch asks of the bulletins: "Y" frames both with
// the lines of codes for the board's display-file viewer and breaks the
// monthly listing into pages, "y" frames them without page breaks, any other
// character leaves the codes off.
enum class ViewerCodes { kOff, kCodes, kCodesAndPageBreaks };

constexpr ViewerCodes viewerCodesOf(char viewerSwitch) {
  if (viewerSwitch == 'Y') return ViewerCodes::kCodesAndPageBreaks;
  if (viewerSwitch == 'y') return ViewerCodes::kCodes;
  return ViewerCodes::kOff;
}

// A count as a bulletin shows it: through `mask` when it fits the mask's
// digits; a larger count as its plain digits, right-aligned, when they fit the
// field; otherwise the field full of asterisks. A bulletin never shows a wrong
// number.
std::string formatFigure(std::uint64_t value, const EditMask& mask);

}  // namespace torva
