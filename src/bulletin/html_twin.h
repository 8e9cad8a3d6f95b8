#pragma once

#include <string>
#include <string_view>

namespace torva {

// A bulletin as one small web page that looks as the bulletin does on a PC's
// ANSI terminal: a block of monospace text, 80 columns wide, in the colours
// of the CGA palette, with no script and nothing fetched from elsewhere.

// The CSS colour of the CGA palette for an ANSI colour (0 black, 1 red, 2
// green, 3 brown, 4 blue, 5 magenta, 6 cyan, 7 white) and 8 more for the
// bright ones that bold gives: "#aa0000" for 1, "#ff5555" for 9.
std::string_view cgaColour(unsigned ansiColour);

// The page of the bulletin `ans`, as the record writer leaves it in its .ans
// file, titled `title` (CP437 bytes): the lines of viewer codes are left out,
// as the board's viewer shows nothing of them; the rest is laid out as a
// terminal of 80 columns lays it out (a clear screen, the cursor moved, a
// line end, a line that fills the row), every glyph as its Unicode character
// and each colour of the select-graphic-rendition sequences as a class: "f"
// and the colour of the text (bold makes it bright), "b" and that of the
// background. The frame's box drawing is hidden from screen readers, which
// read the text. A control byte from a file shows as '?'. UTF-8, lines
// ending with LF.
std::string htmlTwin(std::string_view ans, std::string_view title);

}  // namespace torva
