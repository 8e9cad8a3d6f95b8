#include <gtest/gtest.h>

#include <string>

#include "base/fixed_text.h"
#include "bulletin/bulletin_twins.h"
#include "bulletin/figures_json.h"
#include "bulletin/html_twin.h"
#include "bulletin_test_support.h"

namespace torva {
namespace {

using test::crlf;
using test::golden;

// Each twin of the golden bulletins, byte for byte: the plain-ASCII and UTF-8
// ones as tests/data/make_golden.py spells them out from the bulletins, the
// page as it was checked with tidy and in a browser.
TEST(BulletinTwins, MatchTheGoldenFiles) {
  for (const std::string name : {"daily_example", "monthly_example"}) {
    SCOPED_TRACE(name);
    const std::string ans = golden((name + ".ans").c_str());
    EXPECT_EQ(asciiTwin(ans), golden((name + ".asc").c_str()));
    EXPECT_EQ(utf8Twin(ans), golden((name + ".utf8.ans").c_str()));
    EXPECT_EQ(htmlTwin(ans, "Example"), golden((name + ".html").c_str()));
  }
}

// What each kind of CP437 byte becomes in each twin: the frame's glyphs,
// shades and blocks, letters, signs, and bytes below 0x80.
TEST(BulletinTwins, GlyphsMapToTheirAsciiAndUnicode) {
  const struct {
    unsigned char byte;
    char ascii;
    std::string utf8;
  } cases[] = {
      {0xBA, '|', "\xe2\x95\x91"},  // double vertical
      {0xB3, '|', "\xe2\x94\x82"},  // single vertical
      {0xCD, '=', "\xe2\x95\x90"},  // double horizontal
      {0xC4, '-', "\xe2\x94\x80"},  // single horizontal
      {0xC9, '+', "\xe2\x95\x94"},  // double down and right
      {0xBC, '+', "\xe2\x95\x9d"},  // double up and left
      {0xC5, '+', "\xe2\x94\xbc"},  // single cross
      {0xCE, '+', "\xe2\x95\xac"},  // double cross
      {0xDA, '+', "\xe2\x94\x8c"},  // single down and right
      {0xB0, '#', "\xe2\x96\x91"},  // light shade
      {0xDB, '#', "\xe2\x96\x88"},  // full block
      {0xDF, '#', "\xe2\x96\x80"},  // upper half block
      {0x81, 'u', "\xc3\xbc"},      // u umlaut
      {0x8E, 'A', "\xc3\x84"},      // A umlaut
      {0xA5, 'N', "\xc3\x91"},      // N tilde
      {0xE1, 'B', "\xc3\x9f"},      // sharp s
      {0xF8, 'o', "\xc2\xb0"},      // degree sign
      {0xFE, '#', "\xe2\x96\xa0"},  // black square
      {0xFF, ' ', "\xc2\xa0"},      // no-break space
      {'A', 'A', "A"},
      {'~', '~', "~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(asciiOfCp437(c.byte), c.ascii);
    // A trailing no-break space is a trailing space.
    std::string line = "x";
    line += byte;
    std::string ascii = "x";
    ascii += c.ascii;
    EXPECT_EQ(asciiTwin(crlf({line})), crlf({std::string(trimmedRight(ascii))}));
    EXPECT_EQ(utf8Twin(byte), c.utf8);
    const std::string page = htmlTwin(crlf({byte + "x"}), "t");
    EXPECT_NE(page.find(c.utf8, page.find("<pre>")), std::string::npos);
  }
  // Every glyph is one printable ASCII character, so that every column stays.
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const char ascii = asciiOfCp437(static_cast<unsigned char>(byte));
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << byte;
  }
}

// A select-graphic-rendition sequence as the class of the text after it:
// "f" and the CGA colour of the text, bright with bold, "b" and that of the
// background; the terminal's own white on black has none.
TEST(HtmlTwin, ColoursAreTheCgaPaletteAsClasses) {
  const struct {
    const char* sequences;
    const char* classes;  // empty: no span at all
  } cases[] = {
      {"\x1b[0;31m", "f1"},
      {"\x1b[1;34m", "f12"},
      {"\x1b[1;36m", "f14"},
      {"\x1b[1;37m", "f15"},
      {"\x1b[0;36m", "f6"},
      {"\x1b[0;34m", "f4"},
      {"\x1b[0;37m", ""},
      {"\x1b[33m", "f3"},
      {"\x1b[1m\x1b[32m", "f10"},
      {"\x1b[1;31m\x1b[22m", "f1"},
      {"\x1b[1;31m\x1b[39m", "f15"},
      {"\x1b[31m\x1b[0m", ""},
      {"\x1b[31m\x1b[m", ""},
      {"\x1b[44;33m", "f3 b4"},
      {"\x1b[47m\x1b[49m", ""},
      {"\x1b[0;30m", "f0"},
      {"\x1b[1;30m", "f8"},
      {"\x1b[5;35m", "f5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequences);
    const std::string page = htmlTwin(crlf({std::string(c.sequences) + "Text"}), "t");
    const std::string expected =
        *c.classes == '\0'
            ? "<pre>\nText\n</pre>"
            : "<pre>\n<span class=\"" + std::string(c.classes) + "\">Text</span>\n</pre>";
    EXPECT_NE(page.find(expected), std::string::npos) << page;
  }
  const char* const palette[] = {"#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa",
                                 "#00aaaa", "#aaaaaa", "#555555", "#ff5555", "#55ff55", "#ffff55",
                                 "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};
  const std::string page = htmlTwin("", "t");
  for (unsigned n = 0; n < 16; ++n) {
    EXPECT_EQ(cgaColour(n), palette[n]);
    const std::string rule = ".f" + std::to_string(n) + " { color: " + palette[n] + "; }";
    EXPECT_NE(page.find(rule), std::string::npos) << rule;
  }
}

// The page lays the bytes out as a terminal of 80 columns does, and holds
// only text the page can show.
TEST(HtmlTwin, LaysTheTextOutAsATerminal) {
  const struct {
    const char* name;
    std::string ans;
    std::string text;  // what the <pre> holds
  } cases[] = {
      {"a clear screen drops what came before", crlf({"old", "\x1b[2J\x1b[3;1Hnew"}), "\n\nnew\n"},
      {"the cursor moved into a row", crlf({"\x1b[2;5Hx"}), "\n    x\n"},
      {"a row past the screen's 25 is its last", crlf({"\x1b[99;1Hx"}),
       std::string(24, '\n') + "x\n"},
      {"a line past 80 columns goes on in the next row", crlf({std::string(80, 'a') + "bc"}),
       std::string(80, 'a') + "\nbc\n"},
      {"viewer codes are left out", crlf({"@!", "text", "@9", "@8 @7 @!"}), "text\n"},
      {"an empty line stays", crlf({"a", "", "b"}), "a\n\nb\n"},
      {"markup in the text is text", crlf({"<b>&amp;</b>"}), "&lt;b&gt;&amp;amp;&lt;/b&gt;\n"},
      {"a control byte after its NUL shows as ?", crlf({std::string("a\0\x07z", 4)}), "a?z\n"},
      {"a stray ESC and other sequences leave nothing",
       crlf({"a\x1b"
             "cb\x1b[5Ac"}),
       "abc\n"},
      {"trailing blanks go, coloured background stays", crlf({"a   \x1b[41m  \x1b[0m   "}),
       "a   <span class=\"b1\">  </span>\n"},
      {"a blank keeps the run it is in", crlf({"\x1b[31mx \x1b[0m \x1b[31my"}),
       "<span class=\"f1\">x  y</span>\n"},
      {"the frame is hidden from screen readers", crlf({"\x1b[31m\xba x \xba"}),
       "<span class=\"f1\" aria-hidden=\"true\">\xe2\x95\x91 </span><span class=\"f1\">x </span>"
       "<span class=\"f1\" aria-hidden=\"true\">\xe2\x95\x91</span>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = htmlTwin(c.ans, "t");
    const std::size_t begin = page.find("<pre>\n") + 6;
    EXPECT_EQ(page.substr(begin, page.find("</pre>") - begin), c.text);
  }
  EXPECT_NE(
      htmlTwin("", "Daily for 5 Jan & \x81").find("<title>Daily for 5 Jan &amp; \xc3\xbc</title>"),
      std::string::npos);
}

TEST(BulletinTwins, ViewerCodeLinesAreWordsOfAnAtAndOneCharacter) {
  for (const char* line : {"@!", "@9", "@8 @7 @!", " @9 "}) EXPECT_TRUE(isViewerCodeLine(line));
  for (const char* line : {"", "   ", "@", "@99", "a@!", "@! x", "\x1b[0m@9"}) {
    EXPECT_FALSE(isViewerCodeLine(line)) << line;
  }
}

// The plain-ASCII twin: the same lines in the same columns, viewer codes and
// page breaks kept, with no escape sequence and no byte a terminal without
// ANSI would act on.
TEST(BulletinTwins, AsciiKeepsTheLinesAndColumns) {
  const struct {
    const char* name;
    std::string ans;
    std::string asc;
  } cases[] = {
      {"sequences go, their columns with them", crlf({"\x1b[0;31m  \xba\x1b[1;34mab\x1b[0m"}),
       crlf({"  |ab"})},
      {"a line of sequences alone is empty", crlf({"\x1b[0m\x1b[2J\x1b[2;1H", "x"}),
       crlf({"", "x"})},
      {"viewer codes and page breaks stay", crlf({"@!", "x", "@9"}), crlf({"@!", "x", "@9"})},
      {"control bytes after their NUL, a stray ESC, DEL",
       crlf({std::string("a\0\x07\0\x0d", 5) + "\x1b"
                                               "cb\x7f"}),
       crlf({"a??b?"})},
      {"trailing spaces left by a sequence go", crlf({"ab  \x1b[0m"}), crlf({"ab"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(asciiTwin(c.ans), c.asc);
  }
}

// The UTF-8 twin changes nothing below 0x80: escape sequences, the NUL before
// a control byte and the line ends stay.
TEST(BulletinTwins, Utf8KeepsEveryByteBelow0x80) {
  const std::string ans = crlf({"\x1b[0;31m\xc9\xcd", std::string("a\0\x07", 3)});
  EXPECT_EQ(utf8Twin(ans), crlf({"\x1b[0;31m\xe2\x95\x94\xe2\x95\x90", std::string("a\0\x07", 3)}));
}

TEST(FiguresJson, TextIsUtf8WithControlsEscaped) {
  const struct {
    std::string cp437;
    std::string json;
  } cases[] = {
      {"", "\"\""},
      {"NET.DEV", "\"NET.DEV\""},
      {"a \"b\" \\ c", "\"a \\\"b\\\" \\\\ c\""},
      {"B\x81ro \xcd", "\"B\xc3\xbcro \xe2\x95\x90\""},
      {std::string("\x01\x1b\x7f\0", 4), "\"\\u0001\\u001b\\u007f\\u0000\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.cp437), c.json) << c.json;
}

// The figures of the golden bulletins, field by field as the README shows
// the format.
TEST(FiguresJson, MatchesTheGoldenFile) {
  EchoAreaTable table;
  test::LineSource list({"LOCAL.CHAT     Local chat for users of the board",
                         "NET.DEV        Network developers", "", "SYSOP.TALK     Sysop talk"});
  Warnings warnings;
  table.load(list, warnings);
  ActivityTally tally;
  tally.receivedToday = 123;
  tally.sentToday = 45;
  tally.dupesToday = 2;
  tally.receivedMonth = 1234;
  tally.sentMonth = 567;
  tally.dupesMonth = 12;
  tally.badPacketsMonth = 1;
  tally.lastReceivedTime.assign("23:15:02");
  tally.receivedTimeSet = true;
  tally.area(2) = {3, 45, 1, 12};
  tally.area(3) = {0, 7, 0, 2};
  tally.area(5) = {12, 12345, 4, 1098};
  tally.area(kUnlistedSlot) = {108, 1180, 40, 18446744073709551615u};
  const ReportDate date = makeReportDate({1995, 1, 5});
  EXPECT_EQ(figuresJson({date, tally, table, "squish", true}), golden("example.json"));
}

}  // namespace
}  // namespace torva
