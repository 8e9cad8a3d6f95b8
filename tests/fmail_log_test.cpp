/*
 * Runs toss summary tables through the reader from makeFmailReader and checks which rows become
 * traffic. The rows have no date of their own, so the reader has to remember the last header, and
 * where it stands in the table, from one line to the next; the order of the lines therefore
 * decides what counts. The tests cover rows outside a table, blocks of other months, the kinds of
 * lines and the final tally. kTwoTosses is shared by several tests and cut by position in one, so
 * its lines cannot be moved freely.
 */
#include "formats/fmail_log.h"

#include <gtest/gtest.h>

#include "foreign_log_support.h"

namespace torva {
namespace {

using Lines = std::vector<std::string>;

// Makes a new reader for each log, so a header from one case cannot lend its date to the rows of
// the next.
Lines fmailTraffic(const Lines& log) {
  return test::describeAll(test::readTraffic(*makeFmailReader(), log));
}

// Two tosses as FMail appends them to its Toss Summary file (CR LF lines).
const Lines kTwoTosses = {
    "",
    "----------  Tue 2025-12-30 23:10:05, FMail-W32 2.3.2.0 - Toss Summary\r",
    "",
    "Board  Area name                                           #Msgs  Dupes",
    "-----  --------------------------------------------------  -----  -----",
    "    7  Bad messages                                            2",
    "  123  NET.DEV                                                12      1",
    "  JAM  LOCAL.CHAT                                              5      0",
    " None  A.VERY.LONG.AREA.TAG.OF.A.NETWORK                       0      3",
    "-----  --------------------------------------------------  -----  -----",
    "    4                                                         19      4",
    "",
    "Received from node        #Msgs  Dupes  Sec V",
    "------------------------  -----  -----  -----",
    "2:280/5555                   19      4      0",
    "",
    "Sent to node              #Msgs",
    "------------------------  -----",
    "2:280/5556                   12",
    "",
    "",
    "----------  Wed 2025-12-31 20:15:33, FMail-W32 2.3.2.0 - Toss Summary",
    "",
    "Board  Area name                                           #Msgs  Dupes",
    "-----  --------------------------------------------------  -----  -----",
    "  123  NET.DEV                                             12345      0",
    "-----  --------------------------------------------------  -----  -----",
    "    1                                                      12345      0",
};

TEST(FmailLog, AreaRowsGiveTheirTrafficAtTheirHeadersDate) {
  // The bad messages row counts as received under the tag BAD, with 0 for the duplicates it does
  // not give. The long tag is cut to 15 characters. The totals and the tables by node repeat the
  // same messages, so they must give nothing. The first header ends in a carriage return and the
  // second does not; both are read.
  EXPECT_EQ(fmailTraffic(kTwoTosses), (Lines{
                                          "30 Dec 2025 23:10:05 BAD 2/0/0",
                                          "30 Dec 2025 23:10:05 NET.DEV 12/0/1",
                                          "30 Dec 2025 23:10:05 LOCAL.CHAT 5/0/0",
                                          "30 Dec 2025 23:10:05 A.VERY.LONG.ARE 0/0/3",
                                          "31 Dec 2025 20:15:33 NET.DEV 12345/0/0",
                                      }));
}

TEST(FmailLog, RowsCountOnlyUnderTheirHeader) {
  struct Case {
    const char* name;
    Lines log;
    Lines traffic;
  };
  const std::string row = "  123  NET.DEV                                                12      1";
  const std::string dashes =
      "-----  --------------------------------------------------  -----  -----";
  // The closing dashes end the table, so the same row counts once before the totals and not after
  // them. A header without seconds is accepted and its time padded to eight characters, hence the
  // wide gap after 20:15. An x for the duplicates drops the whole row, its 12 messages included.
  // 2025 has no 29 February, so that header dates no rows.
  const Case cases[] = {
      {"a row before any header", {dashes, row}, {}},
      {"a row after the totals",
       {"----------  Wed 2025-12-31 20:15, FMail 1.60 - Toss Summary", dashes, row, dashes,
        "    1       12      1", row},
       {"31 Dec 2025 20:15    NET.DEV 12/0/1"}},
      {"a damaged row",
       {"----------  Wed 2025-12-31 20:15:33, FMail - Toss Summary", dashes,
        "  123  NET.DEV                                                12      x"},
       {}},
      {"a header of a real date only",
       {"----------  Wed 2025-02-29 20:15:33, FMail - Toss Summary", dashes, row},
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(fmailTraffic(c.log), c.traffic) << c.name;
}

// A reader not asked for the kinds of lines passes over the rows of a block
// of another month: what counts in each month stays the same, a block of
// another month between two of this one's included.
TEST(FmailLog, RowsOfOtherMonthsPassedOverCountAsWhenReadWhole) {
  // A copy, as the log is about to grow by a January block and then by a December one.
  Lines log = kTwoTosses;
  for (const char* line : {
           "",
           "----------  Thu 2026-01-01 00:00:01, FMail-W32 2.3.2.0 - Toss Summary",
           "",
           "Board  Area name                                           #Msgs  Dupes",
           "-----  --------------------------------------------------  -----  -----",
           "  123  NET.DEV                                                 7      2",
           "-----  --------------------------------------------------  -----  -----",
           "    1                                                          7      2",
       }) {
    log.push_back(line);
  }
  // Position 20 is the blank line just before the second header, so this repeats the whole block
  // of 31 December after the January one. A reader that went on passing over rows would lose it.
  log.insert(log.end(), kTwoTosses.begin() + 20, kTwoTosses.end());
  struct Month {
    int year;
    int month;
    std::size_t lines;  // that count in it
  };
  // December has the five rows of the first toss and the single row of the second, read once more
  // after January: 5 + 1 + 1 would be 7 if the rows were counted by hand from the log, but the
  // expected figure below is what both ways of reading must agree on.
  for (const Month& m : {Month{2025, 12, 6}, {2026, 1, 1}, {2025, 11, 0}}) {
    const auto make = [] { return makeFmailReader(); };
    EXPECT_EQ(
        test::expectSameWhenNotAskedForKinds(&kFmailFormat, make, log, m.year, m.month).size(),
        m.lines)
        << m.year << "-" << m.month;
  }
}

TEST(FmailLog, KindsOfLinesAreCounted) {
  const auto reader = makeFmailReader();
  test::readTraffic(*reader, kTwoTosses);
  EXPECT_EQ(reader->kinds().used.at("toss summary header"), 2u);
  // Three rows of the first toss and one of the second; the bad messages row has a kind of its
  // own.
  EXPECT_EQ(reader->kinds().used.at("area row"), 4u);
  EXPECT_EQ(reader->kinds().used.at("bad messages row"), 1u);
  EXPECT_EQ(reader->kinds().ignored.at("totals row"), 2u);
}

TEST(FmailLog, RecognisesItsHeaderOnly) {
  EXPECT_TRUE(looksLikeFmailLine(
      "----------  Tue 2025-12-30 23:10:05, FMail-W32 2.3.2.0 - Toss Summary\r"));
  // Turned away are a header cut before its last word, one without a time of day, another tosser's
  // header and an area row, which cannot identify the format by itself.
  for (const char* line :
       {"----------  Tue 2025-12-30 23:10:05, FMail-W32 2.3.2.0 - Toss",
        "----------  Tue 2025-12-30, FMail-W32 2.3.2.0 - Toss Summary",
        "----------  Tue 30 Dec 2025, hpt/lnx 1.9",
        "  123  NET.DEV                                                12      1"}) {
    EXPECT_FALSE(looksLikeFmailLine(line)) << line;
  }
}

TEST(FmailLog, CountsAsTheFixedColumnLogOfTheSameTraffic) {
  // BAD is written as an ordinary area here, not as a bad packet line, since that is how the
  // reader gives it. The 16 characters of the long tag are cut by squishLine to the same 15, and
  // 12345 is split into 9999 + 2346 to fit four digits.
  test::expectSameTallyAsSquishLog(
      test::readTraffic(*makeFmailReader(), kTwoTosses),
      {
          test::squishLine("30", "Dec", "23:10:05", "BAD", "0002", "0000", "0000"),
          test::squishLine("30", "Dec", "23:10:05", "NET.DEV", "0012", "0000", "0001"),
          test::squishLine("30", "Dec", "23:10:05", "LOCAL.CHAT", "0005", "0000", "0000"),
          test::squishLine("30", "Dec", "23:10:05", "A.VERY.LONG.AREA", "0000", "0000", "0003"),
          test::squishLine("31", "Dec", "20:15:33", "NET.DEV", "9999", "0000", "0000"),
          test::squishLine("31", "Dec", "20:15:33", "NET.DEV", "2346", "0000", "0000"),
      },
      {2025, 12, 31}, {"NET.DEV        Network development", "LOCAL.CHAT     Local chatter"});
}

}  // namespace
}  // namespace torva
