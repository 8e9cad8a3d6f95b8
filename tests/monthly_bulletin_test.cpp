/*
 * Checks what writeMonthlyBulletin() writes for a given echo area list, tally and viewer code. The
 * helpers form a chain: tableOf() loads list lines into a table, monthlyLines() renders it and
 * splits the bytes into lines, and breakPositions() finds the page breaks among the rows. The
 * tests compare either whole bytes with golden files or the places and number of lines.
 */
#include "bulletin/monthly_bulletin.h"

#include <gtest/gtest.h>

#include "bulletin/bulletin_lines.h"
#include "bulletin_test_support.h"

namespace torva {
namespace {

using test::bulletinBytes;
using test::linesOf;

// The table an echo.lst of the given lines loads.
EchoAreaTable tableOf(const std::vector<std::string>& lines) {
  test::LineSource list(lines);
  EchoAreaTable table;
  // Collected because the loader needs somewhere to put them; no test here looks at them.
  Warnings warnings;
  loadEchoAreaList(list, table, warnings);
  return table;
}

std::vector<std::string> areas(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("AREA." + std::to_string(i));
  return lines;
}

std::vector<std::string> monthlyLines(const EchoAreaTable& table, char codes,
                                      const ActivityTally& tally = {}) {
  return linesOf(bulletinBytes(
      [&](LineSink& f) { writeMonthlyBulletin(f, table, tally, viewerCodesOf(codes)); }));
}

// Where the "@9" lines stand among the area rows: the number of rows before each.
std::vector<int> breakPositions(const std::vector<std::string>& lines) {
  std::vector<int> positions;
  int rows = 0;
  // Leaves out the first and last lines, since a framed bulletin ends in an "@9" that is no break
  // between rows. Writing i + 1 < size keeps an empty list from wrapping around.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    if (lines[i] == "@9") positions.push_back(rows);
    if (lines[i].find("\x1b[0;37m") != std::string::npos) ++rows;
  }
  return positions;
}

// Whole bulletins, byte for byte, against the golden files.
TEST(MonthlyBulletin, MatchesTheGoldenFiles) {
  ActivityTally example;
  // Tally indexes are slots, and the first line of the list lies in slot 2, so these three are
  // LOCAL.CHAT, NET.DEV and SYSOP.TALK.
  example.area(2) = {3, 45, 1, 12};
  example.area(3) = {0, 7, 0, 2};
  example.area(4) = {12, 12345, 4, 1098};
  const struct {
    const char* golden;
    std::vector<std::string> echoList;
    ActivityTally tally;
    char codes;
  } cases[] = {
      {"monthly_example.ans",
       {"LOCAL.CHAT     Local chat for users of the board", "NET.DEV        Network developers",
        "SYSOP.TALK     Sysop talk"},
       example,
       'Y'},
      {"monthly_empty.ans", {}, ActivityTally(), 'n'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const EchoAreaTable table = tableOf(c.echoList);
    const std::string bytes = bulletinBytes(
        [&](LineSink& f) { writeMonthlyBulletin(f, table, c.tally, viewerCodesOf(c.codes)); });
    EXPECT_EQ(bytes, test::golden(c.golden));
  }
}

TEST(MonthlyBulletin, ViewerCodeMatrix) {
  const EchoAreaTable table = tableOf(areas(48));
  struct Case {
    char codes;
    bool framed;
    std::vector<int> breaks;
  };
  // Slots 15, 35 and 45 hold the list's 14th, 34th and 44th lines.
  const Case cases[] = {{'Y', true, {13, 33, 43}}, {'y', true, {}}, {'N', false, {}}};
  for (const Case& c : cases) {
    const auto lines = monthlyLines(table, c.codes);
    SCOPED_TRACE(c.codes);
    EXPECT_EQ(lines.front() == "@8 @7 @!", c.framed);
    EXPECT_EQ(lines.back() == "@9", c.framed);
    EXPECT_EQ(breakPositions(lines), c.breaks);
    // Eight fixed lines and 48 rows, then the frame's two and the breaks: 61 lines for 'Y', 58 for
    // 'y' and 56 for 'N'.
    EXPECT_EQ(lines.size(), 8u + 48u + (c.framed ? 2u : 0u) + c.breaks.size());
  }
}

TEST(MonthlyBulletin, ShortListHasNoBreaks) {
  // Thirteen areas fill slots 2 to 14 and stop short of slot 15; a fourteenth reaches it and gets
  // a break with 13 rows before it.
  EXPECT_EQ(breakPositions(monthlyLines(tableOf(areas(13)), 'Y')), std::vector<int>{});
  EXPECT_EQ(breakPositions(monthlyLines(tableOf(areas(14)), 'Y')), std::vector<int>{13});
}

TEST(MonthlyBulletin, BlankLineOnSlot15GivesNoRowAndNoBreak) {
  std::vector<std::string> lines = areas(20);
  lines[13] = "";  // the 14th line of the list lands in slot 15
  const auto bulletin = monthlyLines(tableOf(lines), 'Y');
  EXPECT_EQ(breakPositions(bulletin), std::vector<int>{});
  // The frame, the fixed lines and 19 rows: the blank line takes up its slot but adds no line.
  EXPECT_EQ(bulletin.size(), 2u + 8u + 19u);
}

TEST(MonthlyBulletin, RowShowsCountsAndCutDescription) {
  const EchoAreaTable table = tableOf({"SYSOP.TALK     Sysop talk about everything under the sun"});
  ActivityTally tally;
  tally.area(2) = {0, 0, 0, 1098};
  const auto lines = monthlyLines(table, 'N', tally);
  ASSERT_GT(lines.size(), 5u);
  // Without a frame, five of the fixed lines come before the first row.
  const std::string& row = lines[5];
  EXPECT_EQ(row.size(), 133u);
  // Each count is five wide, with a comma in the thousands, and the description is cut to 25
  // characters, in the middle of "everything".
  EXPECT_NE(row.find("    0  \x1b[0;36m    0  \x1b[1;34m    0  \x1b[0;34m1,098\x1b[0;37m"
                     "Sysop talk about everythi\x1b[0;31m \xBA"),
            std::string::npos);
}

TEST(MonthlyBulletin, ControlByteInDescriptionIsNulEscaped) {
  const EchoAreaTable table = tableOf({"BELL.AREA      Ring\x07ring"});
  const std::string bytes = bulletinBytes(
      [&](LineSink& f) { writeMonthlyBulletin(f, table, ActivityTally(), ViewerCodes::kOff); });
  // The length is given because the text holds a NUL, at which a plain string literal would end:
  // four letters, NUL, the control byte and four letters make 10.
  EXPECT_NE(bytes.find(std::string("Ring\0\x07ring", 10)), std::string::npos);
}

}  // namespace
}  // namespace torva
