/*
 * Checks the console panel at two levels. A fake console records the calls ConsoleScreen makes,
 * with text still in CP437 bytes, which pins down positions, colours and order. TerminalConsole
 * writes into a string stream, which pins down the escape sequences, the conversion to UTF-8 and
 * the line ends. The last tests join the two and look at the bytes a whole panel produces, on a
 * terminal and as plain lines.
 */
#include "console/console_screen.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fake_console.h"
#include "traffic/report_date.h"

namespace torva {
namespace {

// Exactly 34 characters, the most a configured line keeps: from column 4 it ends in column 37,
// inside the 40-column panel.
constexpr std::string_view kNetwork = "FidoNet 1:234/567 - ThornNet 9:1/1";

std::vector<std::string> panelFor(CalendarDate date) {
  test::FakeConsole console;
  ConsoleScreen screen(console, kNetwork);
  screen.showPanel(makeReportDate(date).dateText, screen.linesFor({}, {}));
  return console.calls;
}

TEST(ConsoleScreen, DrawsThePanelInOrder) {
  const std::string band(40, ' ');
  // The order matters, since later writes lie over earlier ones: 70 blanks clear row 1 before the
  // edge covers its first 40 columns, and the bands of rows 2 to 5 come before their text. The
  // 25-character label at column 3 ends in column 27, so the day starts at 28. Columns 30 and 34,
  // between the parts of the date, are not written again and keep the band's colour.
  const std::vector<std::string> expected = {
      "clear",
      "1,1 fg-1 bg-1 [" + std::string(70, ' ') + "]",
      "1,1 fg1 bg-1 bright [" + std::string(40, '\xDC') + "]",
      "2,1 fg-1 bg7 [" + band + "]",
      "3,1 fg-1 bg7 [" + band + "]",
      "4,1 fg-1 bg7 [" + band + "]",
      "5,1 fg-1 bg7 [" + band + "]",
      "6,1 fg1 bg-1 [" + std::string(40, '\xDF') + "]",
      "2,6 fg1 bg7 [KVB Development -- TORVA V1.00]",
      "3,6 fg1 bg7 [From The Thornvale BBS]",
      "4,4 fg1 bg7 [FidoNet 1:234/567 - ThornNet 9:1/1]",
      "5,3 fg1 bg7 [Echo/Net mail report for ]",
      "5,28 fg1 bg7 [22]",
      "5,31 fg1 bg7 [Dec]",
      "5,35 fg1 bg7 [2026]",
      "cursor 7,1",
  };
  EXPECT_EQ(panelFor({2026, 12, 22}), expected);
}

TEST(ConsoleScreen, OneDigitDayLeavesColumn28Blank) {
  // Entries 12 to 14 are the parts of the date, after the clear, seven frame writes and four
  // texts. The day is padded in front to two characters, so month and year keep their columns.
  const auto calls = panelFor({1995, 1, 5});
  EXPECT_EQ(calls[12], "5,28 fg1 bg7 [ 5]");
  EXPECT_EQ(calls[13], "5,31 fg1 bg7 [Jan]");
  EXPECT_EQ(calls[14], "5,35 fg1 bg7 [1995]");
}

TEST(ConsoleScreen, ClosingBlanksRowTen) {
  test::FakeConsole console;
  ConsoleScreen screen(console, kNetwork);
  screen.showClosing();
  // Writing 70 blanks would leave the cursor in column 71, so it is moved back to the start of the
  // row.
  EXPECT_EQ(console.calls, (std::vector<std::string>{
                               "10,1 fg-1 bg-1 [" + std::string(70, ' ') + "]", "cursor 10,1"}));
}

TEST(ConsoleScreen, PlainConsoleGetsFourLinesAndNoClosing) {
  // Without a terminal nothing can be placed, so the date joins its label in one line; the padded
  // day gives the two spaces before the 5.
  test::FakeConsole console(/*terminal=*/false);
  ConsoleScreen screen(console, "Net 1:1/1");
  screen.showPanel(makeReportDate({1995, 1, 5}).dateText, screen.linesFor({}, {}));
  screen.showClosing();
  EXPECT_EQ(console.calls, (std::vector<std::string>{
                               "line [KVB Development -- TORVA V1.00]",
                               "line [From The Thornvale BBS]",
                               "line [Net 1:1/1]",
                               "line [Echo/Net mail report for  5 Jan 1995]",
                           }));
}

// The sysop's own lines from torva.cfg take the built-in ones' places; no
// control byte of theirs reaches the terminal.
TEST(ConsoleScreen, ConfiguredLinesTakeTheBuiltInPlaces) {
  const struct {
    const char* name;
    std::string board;
    std::string network;
    std::string boardShown;
    std::string networkShown;
  } cases[] = {
      {"none", "", "", "From The Thornvale BBS", std::string(kNetwork)},
      {"both", "The Lighthouse BBS", "FidoNet 2:280/464", "The Lighthouse BBS",
       "FidoNet 2:280/464"},
      {"control bytes as spaces", std::string("Bad\x1b[2Jboard\x7F\x01", 14), "Net\tline",
       "Bad [2Jboard  ", "Net line"},
      {"CP437 bytes kept", "\xDB\xB2 Board \xB2\xDB", "", "\xDB\xB2 Board \xB2\xDB",
       std::string(kNetwork)},
      {"cut to 34", std::string(40, 'b'), std::string(40, 'n'), std::string(34, 'b'),
       std::string(34, 'n')},
  };
  // A control byte becomes one space and is not dropped, so the 14 bytes of
  // "Bad\x1b[2Jboard\x7F\x01" stay 14 columns; the "[2J" left without its ESC is plain text. A
  // board line cut to 34 starts in column 6 and ends in column 39, still on the band.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeConsole console;
    ConsoleScreen screen(console, kNetwork);
    screen.showPanel(makeReportDate({2026, 12, 22}).dateText, screen.linesFor(c.board, c.network));
    EXPECT_EQ(console.calls[9], "3,6 fg1 bg7 [" + c.boardShown + "]");
    EXPECT_EQ(console.calls[10], "4,4 fg1 bg7 [" + c.networkShown + "]");

    // The plain console has to show the same cleaned and cut text; its title is entry 0, so the
    // two lines are entries 1 and 2.
    test::FakeConsole plain(/*terminal=*/false);
    ConsoleScreen plainScreen(plain, kNetwork);
    plainScreen.showPanel(makeReportDate({2026, 12, 22}).dateText,
                          plainScreen.linesFor(c.board, c.network));
    EXPECT_EQ(plain.calls[1], "line [" + c.boardShown + "]");
    EXPECT_EQ(plain.calls[2], "line [" + c.networkShown + "]");
  }
}

// A UTF-8 terminal gets every CP437 glyph as its Unicode character.
TEST(TerminalConsole, Cp437BytesReachAUtf8TerminalAsTheirGlyphs) {
  std::ostringstream out;
  TerminalConsole console(out, false);
  console.writeLine("\x80\x9B\xB0\xC9\xDB\xE1\xFE\xFF");
  EXPECT_EQ(out.str(), "\u00C7\u00A2\u2591\u2554\u2588\u00DF\u25A0\u00A0\n");
}

TEST(TerminalConsole, WritesEcma48AndUtf8HalfBlocks) {
  std::ostringstream out;
  TerminalConsole console(out, true);
  console.clear();
  console.writeAt(1, 1, "\xDC\xDF", colour::kBlue, colour::kDefault, true);
  console.writeAt(5, 28, "22", colour::kBlue, colour::kWhite, false);
  console.moveCursor(7, 1);
  // The clear resets the attributes before erasing, as many terminals erase in the current
  // background, and then homes the cursor, which an erase leaves in place. Each write begins its
  // colours with 0 and ends with a reset, so nothing carries over to the next. Blue is 1 in the
  // recorded calls but 34 here, and the default colour adds no code.
  EXPECT_EQ(out.str(),
            "\x1b[0m\x1b[2J\x1b[1;1H"
            "\x1b[1;1H\x1b[0;1;34m\u2584\u2580\x1b[0m"
            "\x1b[5;28H\x1b[0;34;47m22\x1b[0m"
            "\x1b[7;1H");
}

// A Windows console set to code page 437 for the run takes the PC's bytes.
TEST(TerminalConsole, Cp437ConsoleGetsTheHalfBlocksAsTheyAre) {
  std::ostringstream out;
  // The glyph choice changes only the text bytes; the escape sequences are the same as for UTF-8,
  // and writeAt adds no line end.
  TerminalConsole console(out, true, "\r\n", TerminalConsole::Glyphs::kCp437);
  console.writeAt(1, 1, "\xDC\xDF", colour::kBlue, colour::kDefault, true);
  EXPECT_EQ(out.str(), "\x1b[1;1H\x1b[0;1;34m\xDC\xDF\x1b[0m");
}

TEST(TerminalConsole, PlainLinesEndAsTheSystemEndsThem) {
  std::ostringstream out;
  TerminalConsole console(out, false, "\r\n", TerminalConsole::Glyphs::kCp437);
  console.writeLine("From The Thornvale BBS");
  EXPECT_EQ(out.str(), "From The Thornvale BBS\r\n");
}

TEST(TerminalConsole, PanelByteStreamForOneDate) {
  std::ostringstream out;
  TerminalConsole console(out, true);
  ConsoleScreen screen(console, kNetwork);
  screen.showPanel(makeReportDate({2026, 12, 22}).dateText, screen.linesFor({}, {}));
  const std::string s = out.str();
  std::string topEdge;
  for (int i = 0; i < 40; ++i) topEdge += "\u2584";
  // Searching backwards from position 0 can match only there, so a result of 0 means that the
  // output begins with these bytes.
  EXPECT_EQ(s.rfind("\x1b[0m\x1b[2J\x1b[1;1H\x1b[1;1H\x1b[0m" + std::string(70, ' ') + "\x1b[0m" +
                        "\x1b[1;1H\x1b[0;1;34m" + topEdge + "\x1b[0m",
                    0),
            0u);
  // One unbroken run of bytes: the label, the three date parts and the final cursor move, with
  // nothing written between them.
  EXPECT_NE(s.find("\x1b[5;3H\x1b[0;34;47mEcho/Net mail report for \x1b[0m"
                   "\x1b[5;28H\x1b[0;34;47m22\x1b[0m\x1b[5;31H\x1b[0;34;47mDec\x1b[0m"
                   "\x1b[5;35H\x1b[0;34;47m2026\x1b[0m\x1b[7;1H"),
            std::string::npos);
  // The half blocks are E2 96 84 and E2 96 80 in UTF-8 and the other text is ASCII, so a DC byte
  // could only be one left unconverted.
  EXPECT_EQ(s.find('\xDC'), std::string::npos);  // no raw CP437 reaches the terminal
}

TEST(TerminalConsole, PlainLinesCarryNoEscapes) {
  std::ostringstream out;
  TerminalConsole console(out, false);
  ConsoleScreen screen(console, kNetwork);
  screen.showPanel(makeReportDate({2026, 12, 22}).dateText, screen.linesFor({}, {}));
  screen.showClosing();
  EXPECT_EQ(out.str(),
            "KVB Development -- TORVA V1.00\nFrom The Thornvale BBS\n"
            "FidoNet 1:234/567 - ThornNet 9:1/1\nEcho/Net mail report for 22 Dec 2026\n");
}

}  // namespace
}  // namespace torva
