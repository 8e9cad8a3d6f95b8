/*
 * Feeds small hpt logs to the reader from makeHptReader and compares the traffic it gives, written
 * as text, with what is expected. A run's header sets the date and the form of its stamps, a time
 * earlier than the one before it moves the day on, and a Start line or the line's key decides
 * whether a summary counts as received or sent. Other tests look at the kinds of lines counted, at
 * single lines recognised, at one month read alone and at agreement with a fixed-column log. Four
 * tests share kTwoRuns, so a change to it changes the figures they expect.
 */
#include "formats/hpt_log.h"

#include <gtest/gtest.h>

#include "foreign_log_support.h"

namespace torva {
namespace {

using Lines = std::vector<std::string>;

// Each record comes out as date, time, tag and received/sent/dupes, or as date, time and "bad" for
// a bad packet. The reader is a temporary that lives until the whole return expression is done, so
// each call starts with a fresh reader and no state passes from one log to the next.
Lines hptTraffic(const Lines& log) {
  return test::describeAll(test::readTraffic(*makeHptReader(), log));
}

// Two runs as hpt writes them: a toss across midnight with its noise, a bad
// packet, the toss and scan summaries told apart by their Start lines, then a
// run without Start lines, told apart by the keys.
const Lines kTwoRuns = {
    "----------  Tue 30 Dec 2025, hpt/lnx 1.9.0-cur 2024-03-02",
    "1 23:50:01  Start tossing...",
    "6 23:50:01  pkt: /var/spool/ftn/inb/5386f301.pkt [2:5020/1]",
    "A 23:55:02  pkt: /var/spool/ftn/inb/0a1b2c3d.pkt Password Error for 2:5020/9.0",
    "A 23:55:02  Renaming pkt/arc to .sec",
    "4 00:00:03  Statistics:",
    "4 00:00:03      arc:   0   netmail:   1   echomail:  14   CC:   0",
    "4 00:00:03     bad:   2   dupes:   3",
    "4 00:00:03  Areas summary:",
    "4 00:00:03  netmail area NETMAIL - 1 msgs",
    "4 00:00:03  dupe area DUPES - 3 msgs",
    "4 00:00:03  bad area BAD - 2 msgs",
    "4 00:00:03  echo area NET.DEV - 12 msgs",
    "4 00:00:03  local area LOCAL.SYSOP - 1 msgs",
    "1 00:00:04  Start scanning...",
    "4 00:00:04  Scanning area: NET.DEV",
    "4 00:00:05  Statistics",
    "4 00:00:05      areas:    3   msgs:     12",
    "4 00:00:05  Areas summary:",
    "4 00:00:05  echo area NET.DEV - 3 msgs",
    "4 00:00:05  echo area A.VERY.LONG.AREA.TAG - 4 msgs",
    "4 00:00:05  netmail area NETMAIL - 1 msgs",
    "",
    "----------  Wed 31 Dec 2025, hpt/lnx 1.9.0-cur 2024-03-02",
    "4 20:15:33  Areas summary:",
    "4 20:15:33  echo area NET.DEV - 12345 msgs",
    "E 20:20:00  Areas summary:",
    "E 20:20:00  echo area NET.DEV - 2 msgs",
    "",
};

// The header says 30 Dec, and the step from 23:55:02 back to 00:00:03 makes the summaries 31 Dec.
// After "Start scanning..." lines with key 4 count as sent; in the second run, which has no Start
// line, key 4 gives received and key E gives sent. The totals under Statistics add no records of
// their own, and the long area tag is cut to 15 characters.
TEST(HptLog, SummaryLinesAndBadPacketsGiveTheirTraffic) {
  EXPECT_EQ(hptTraffic(kTwoRuns), (Lines{
                                      "30 Dec 2025 23:55:02 bad",
                                      "31 Dec 2025 00:00:03 NETMAIL 1/0/0",
                                      "31 Dec 2025 00:00:03 DUPES 0/0/3",
                                      "31 Dec 2025 00:00:03 BAD 2/0/0",
                                      "31 Dec 2025 00:00:03 NET.DEV 12/0/0",
                                      "31 Dec 2025 00:00:03 LOCAL.SYSOP 1/0/0",
                                      "31 Dec 2025 00:00:05 NET.DEV 0/3/0",
                                      "31 Dec 2025 00:00:05 A.VERY.LONG.ARE 0/4/0",
                                      "31 Dec 2025 00:00:05 NETMAIL 0/1/0",
                                      "31 Dec 2025 20:15:33 NET.DEV 12345/0/0",
                                      "31 Dec 2025 20:20:00 NET.DEV 0/2/0",
                                  }));
}

// The log's plain stamps hold no date, so the day has to be worked out: it moves on by one when a
// time is earlier than the last valid time of the same run. Each case pins one edge of that rule,
// or a line that must give no traffic.
TEST(HptLog, DatesRollOverAndEndWithTheirRun) {
  struct Case {
    const char* name;
    Lines log;
    Lines traffic;
  };
  // In the case of times out of range, 24:00:00 must not be remembered: if it were, the 10:00:00
  // after it would look earlier and fall on 1 Jan. Only 09:59:59, compared with 10:00:00, moves
  // the day, and the second 09:59:59 stays on it because equal times do not.
  const Case cases[] = {
      {"a year's end and a leap day",
       {"----------  Wed 31 Dec 2025, hpt/lnx 1.9", "4 23:59:59  echo area A - 1 msgs",
        "4 00:00:00  echo area A - 2 msgs", "", "----------  Wed 28 Feb 2024, hpt/lnx 1.9",
        "4 12:00:00  echo area A - 3 msgs", "4 11:59:59  echo area A - 4 msgs"},
       {"31 Dec 2025 23:59:59 A 1/0/0", "01 Jan 2026 00:00:00 A 2/0/0",
        "28 Feb 2024 12:00:00 A 3/0/0", "29 Feb 2024 11:59:59 A 4/0/0"}},
      {"the same time is the same day",
       {"----------  Wed 31 Dec 2025, hpt/lnx 1.9", "4 10:00:00  echo area A - 1 msgs",
        "4 10:00:00  echo area A - 2 msgs"},
       {"31 Dec 2025 10:00:00 A 1/0/0", "31 Dec 2025 10:00:00 A 2/0/0"}},
      {"a new header starts the day afresh",
       {"----------  Wed 31 Dec 2025, hpt/lnx 1.9", "4 22:00:00  echo area A - 1 msgs",
        "----------  Wed 31 Dec 2025, hpt/lnx 1.9", "4 08:00:00  echo area A - 2 msgs"},
       {"31 Dec 2025 22:00:00 A 1/0/0", "31 Dec 2025 08:00:00 A 2/0/0"}},
      {"a new header forgets the time of the line before it",
       {"----------  Wed 31 Dec 2025, hpt/lnx 1.9", "4 10:00:00  echo area A - 1 msgs",
        "----------  Wed 31 Dec 2025, hpt/lnx 1.9", "4 10:00:00  echo area A - 2 msgs",
        "4 09:00:00  echo area A - 3 msgs"},
       {"31 Dec 2025 10:00:00 A 1/0/0", "31 Dec 2025 10:00:00 A 2/0/0",
        "01 Jan 2026 09:00:00 A 3/0/0"}},
      {"a time out of range is no time and leaves the one before it",
       {"----------  Wed 31 Dec 2025, hpt/lnx 1.9", "4 10:00:00  echo area A - 1 msgs",
        "4 24:00:00  echo area A - 2 msgs", "4 10:00:00  echo area A - 3 msgs",
        "4 10:0a:00  echo area A - 4 msgs", "4 09:59:59  echo area A - 5 msgs",
        "4 09:59:59  echo area A - 6 msgs"},
       {"31 Dec 2025 10:00:00 A 1/0/0", "31 Dec 2025 10:00:00 A 3/0/0",
        "01 Jan 2026 09:59:59 A 5/0/0", "01 Jan 2026 09:59:59 A 6/0/0"}},
      {"a time of a line with a CR before its line end",
       {"----------  Wed 31 Dec 2025, hpt/lnx 1.9\r", "4 23:00:00  echo area A - 1 msgs\r",
        "1 22:00:00  Start scanning...\r", "1 22:00:00  echo area A - 2 msgs\r"},
       {"31 Dec 2025 23:00:00 A 1/0/0", "01 Jan 2026 22:00:00 A 0/2/0"}},
      {"no line counts before a header or after the empty line closing a run",
       {"4 10:00:00  echo area A - 1 msgs", "----------  Wed 31 Dec 2025, hpt/lnx 1.9", "",
        "4 10:00:00  echo area A - 2 msgs"},
       {}},
      {"a line of dashes without a date leaves its run undated",
       {"----------  Wed 31 Dec 25, hpt/lnx 1.9", "4 10:00:00  echo area A - 1 msgs"},
       {}},
      {"a scan summary line of another area kind counts nothing",
       {"----------  Wed 31 Dec 2025, hpt/lnx 1.9", "E 10:00:00  local area L - 1 msgs"},
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(hptTraffic(c.log), c.traffic) << c.name;
}

// A reader not asked for the kinds of lines, once it has met a run and its
// figures, passes over what could count in a run of another month: what
// counts in each month stays the same, a run that rolls over into the month
// after a Start line of the month before included.
TEST(HptLog, LinesOfOtherMonthsPassedOverCountAsWhenReadWhole) {
  // A copy, since kTwoRuns is shared. Its last line is empty and closes the second run, so the run
  // added below starts cleanly from its own header.
  Lines log = kTwoRuns;
  for (const char* line : {
           "----------  Sun 30 Nov 2025, hpt/lnx 1.9.0-cur 2024-03-02",
           "A 23:58:02  Renaming pkt/arc to .sec",
           "1 23:59:00  Start scanning...",
           "4 23:59:30  Areas summary:",
           "4 23:59:30  echo area NET.DEV - 1 msgs",
           "4 00:00:10  echo area NET.DEV - 2 msgs",
           "",
       }) {
    log.push_back(line);
  }
  // A month to read for and the number of traffic records that must fall in it, so that two
  // readings which agree on nothing at all cannot pass.
  struct Month {
    int year;
    int month;
    std::size_t lines;  // that count in it
  };
  // December has the 11 records of kTwoRuns and one more, the 00:00:10 line of the run headed 30
  // Nov, which rolls over to 1 Dec. November keeps the bad packet of 23:58:02 and the summary line
  // of 23:59:30. No run reaches January 2026, so nothing may count there.
  for (const Month& m : {Month{2025, 12, 12}, {2025, 11, 2}, {2026, 1, 0}}) {
    // The comparison is given a way to make readers rather than one reader, as a reader keeps its
    // date and its counts of kinds from the lines it has read.
    const auto make = [] { return makeHptReader(); };
    EXPECT_EQ(test::expectSameWhenNotAskedForKinds(&kHptFormat, make, log, m.year, m.month).size(),
              m.lines)
        << m.year << "-" << m.month;
  }
}

// The header huskylib's openLog() writes with LogDateFormat set (src/log.c):
// "--", a dash for each character the format gave, one space, the date.
std::string headerOfStamp(std::size_t stampLength, const char* date = "Fri 16 Jan 2026") {
  // For an eight-character stamp this gives ten dashes, as many as in the plain header, but one
  // space before the date instead of two. The length passed must match the stamps of the lines
  // under it: 19 for "2026-01-16 00:00:01", 14 for "16.01.26 23:59".
  return "--" + std::string(stampLength, '-') + " " + date + ", hpt/lnx 1.9.0-cur 2024-03-02";
}

// Reads the log with a stamp format given, which parse must accept as holding a time. EXPECT_TRUE
// does not stop the helper, so after a format is refused the traffic is still read and compared,
// and the reason in why is printed first.
Lines hptTraffic(const Lines& log, const char* logDateFormat) {
  std::string why;
  const auto stamp = LogTimeFormat::parse(logDateFormat, why, LogTimeFormat::Needs::kTime);
  EXPECT_TRUE(stamp) << why;
  return test::describeAll(test::readTraffic(*makeHptReader(stamp), log));
}

// Each line as w_log() writes it with LogDateFormat (huskylib src/log.c):
// "K ", strftime(LogDateFormat), one space, the text; the summaries as
// hpt's src/toss.c and src/scan.c write them.
TEST(HptLog, LogDateFormatStampsGiveTheirTimes) {
  struct Case {
    const char* format;
    Lines log;
    Lines traffic;
  };
  // A stamp without seconds leaves the time at five characters, padded to eight in the text, hence
  // the wide gap after 23:59. The format with the time alone takes its date from the header.
  const Case cases[] = {
      {"%Y-%m-%d %H:%M:%S",
       {headerOfStamp(19), "1 2026-01-16 00:00:01 Start tossing...",
        "4 2026-01-16 00:00:03 echo area NET.DEV - 12 msgs",
        "4 2026-01-16 00:00:03 dupe area DUPES - 2 msgs",
        "A 2026-01-16 00:00:04 Renaming pkt/arc to .bad",
        "E 2026-01-16 00:00:05 netmail area NetmailArea - 2 msgs",
        "E 2026-01-16 00:00:05 echo area NET.DEV - 3 msgs", ""},
       {"16 Jan 2026 00:00:03 NET.DEV 12/0/0", "16 Jan 2026 00:00:03 DUPES 0/0/2",
        "16 Jan 2026 00:00:04 bad", "16 Jan 2026 00:00:05 NetmailArea 0/2/0",
        "16 Jan 2026 00:00:05 NET.DEV 0/3/0"}},
      {"%d.%m.%y %H:%M",
       {headerOfStamp(14), "4 16.01.26 23:59 echo area NET.DEV - 1 msgs",
        "4 17.01.26 00:01 echo area NET.DEV - 2 msgs"},
       {"16 Jan 2026 23:59    NET.DEV 1/0/0", "17 Jan 2026 00:01    NET.DEV 2/0/0"}},
      {"%H:%M:%S",
       {headerOfStamp(8), "4 20:15:33 echo area NET.DEV - 4 msgs"},
       {"16 Jan 2026 20:15:33 NET.DEV 4/0/0"}},
      {"%b %d %H:%M:%S",
       {headerOfStamp(15), "4 Jan 16 20:15:33 echo area NET.DEV - 4 msgs"},
       {"16 Jan 2026 20:15:33 NET.DEV 4/0/0"}},
  };
  // Each log must read the same without its format and with it, as these stamps keep one length
  // and hold a 24-hour time that can be found unaided.
  for (const Case& c : cases) {
    EXPECT_EQ(hptTraffic(c.log), c.traffic) << c.format;
    EXPECT_EQ(hptTraffic(c.log, c.format), c.traffic) << c.format << " on line 8";
    for (const std::string& line : c.log) {
      // The empty line that closes a run belongs to the log but is not recognised as an hpt line
      // by itself.
      if (!line.empty()) {
        EXPECT_TRUE(looksLikeHptLine(line)) << line;
      }
    }
  }
}

// A stamp whose time is not HH:MM in 24 hours, or whose length changes with
// the date, is read only with its format on line 8.
TEST(HptLog, StampsReadOnlyByTheirFormat) {
  // 12:00:03 AM is three seconds past midnight, so the hour must come out as 00, which takes the
  // %p of the format to tell.
  const Lines twelveHours = {headerOfStamp(11), "4 12:00:03 AM echo area NET.DEV - 5 msgs"};
  EXPECT_EQ(hptTraffic(twelveHours, "%I:%M:%S %p"), Lines{"16 Jan 2026 00:00:03 NET.DEV 5/0/0"});
  // "16 January 00:00" in the header's month, then a longer month's name.
  const Lines monthNames = {headerOfStamp(16, "Sun 31 Jan 2027"),
                            "4 31 January 23:50 echo area A - 1 msgs",
                            "4 01 February 00:10 echo area A - 2 msgs"};
  // The header's 18 dashes stand for a 16-character stamp, the length of "31 January 23:50". "01
  // February 00:10" has 17, so without the format that line gives no traffic; with it, both lines
  // count and the second carries its own date.
  EXPECT_EQ(hptTraffic(monthNames), (Lines{"31 Jan 2027 23:50    A 1/0/0"}));
  EXPECT_EQ(hptTraffic(monthNames, "%d %B %H:%M"),
            (Lines{"31 Jan 2027 23:50    A 1/0/0", "01 Feb 2027 00:10    A 2/0/0"}));

  // A reader kept by name, because its kinds are asked for after the reading. The February line
  // must be counted as ignored, not dropped silently, and that count must lead to a warning that
  // names the setting to use.
  const auto reader = makeHptReader();
  test::readTraffic(*reader, monthNames);
  EXPECT_EQ(reader->kinds().ignored.at("line whose stamp holds no time TORVA finds"), 1u);
  const auto warning = hiddenFiguresWarning(&kHptFormat, reader->kinds());
  // Stops here if there is no warning, as the next line dereferences it.
  ASSERT_TRUE(warning);
  EXPECT_NE(warning->find("hpt:FORMAT"), std::string::npos) << *warning;
}

// Each line stands alone under a good header, so its own flaw is the only cause for it to count
// nothing. The first would count under a header with a single space before its date, as the
// "%H:%M:%S" case above shows; here the header has two, and so must the line.
TEST(HptLog, NearMissesCountNothing) {
  for (const char* line : {
           "4 10:00:00 echo area A - 1 msgs",     // one space after the time
           "4 10:00:00  echo area A - 1 msg",     // not "msgs"
           "4 10:00:00  echo area A - 1x msgs",   // not a count
           "4 10:00:00  echo area A B - 1 msgs",  // a tag with a space
           "4 25:00:00  echo area A - 1 msgs",    // not a time
           "4 10:00:00  Echo area A - 1 msgs",    // another word
           "A 10:00:00  Renaming pkt/arc to .",   // no extension
           "A 10:00:00  Renaming 1.pkt to .bad",  // another text
       }) {
    EXPECT_EQ(hptTraffic({"----------  Wed 31 Dec 2025, hpt/lnx 1.9", line}), Lines{}) << line;
  }
}

// The six toss lines are five of the first run and the 20:15:33 line of the second; the four scan
// lines are three and the one with key E. With the bad packet they make the 11 records that
// kTwoRuns gives.
TEST(HptLog, KindsOfLinesAreCounted) {
  const auto reader = makeHptReader();
  test::readTraffic(*reader, kTwoRuns);
  const LineKinds& kinds = reader->kinds();
  EXPECT_EQ(kinds.used.at("run header"), 2u);
  EXPECT_EQ(kinds.used.at("toss summary line"), 6u);
  EXPECT_EQ(kinds.used.at("scan summary line"), 4u);
  EXPECT_EQ(kinds.used.at("bad packet line"), 1u);
}

// Lines are judged one at a time, with no header before them to help.
TEST(HptLog, RecognisesItsOwnLinesOnly) {
  for (const char* line :
       {"----------  Tue 30 Dec 2025, hpt/lnx 1.9.0-cur 2024-03-02", "1 23:50:01  Start tossing...",
        "E 00:00:05  echo area NET.DEV - 3 msgs", "A 23:55:02  Renaming pkt/arc to .bad"}) {
    EXPECT_TRUE(looksLikeHptLine(line)) << line;
  }
  // Refused are a header with an impossible day, lines of other shapes and the empty line. The
  // "pkt:" line with key 6 is refused too, though kTwoRuns holds one like it, so a refusal does
  // not mean that a line cannot stand in an hpt log.
  for (const char* line : {"----------  Tue 32 Dec 2025, hpt/lnx 1.9", "6 23:50:01  pkt: x.pkt",
                           ": 04 Jan 20:15:33 SQSH    NET.DEV        (Toss=0012)",
                           "= 30-Dec-25 20:15:33 Area NET.DEV -- 4 messages",
                           "+ Dec 30 2025 20:15 => Startup using mutil.ini", ""}) {
    EXPECT_FALSE(looksLikeHptLine(line)) << line;
  }
}

TEST(HptLog, CountsAsTheFixedColumnLogOfTheSameTraffic) {
  // A run of November goes in front, in order of time, so that the tallies also have traffic from
  // outside the month of the date given below.
  Lines log = kTwoRuns;
  log.insert(log.begin(), {"----------  Sat 29 Nov 2025, hpt/lnx 1.9",
                           "4 10:00:00  echo area NET.DEV - 7 msgs", ""});
  // Both logs must give the same tally for 31 Dec 2025. The fixed columns hold four digits, so
  // 12345 is split as 9999 + 2345 + 1. The DUPES line has 3 in its first column as well, where the
  // hpt line gives 0/0/3, and the tallies must still agree.
  test::expectSameTallyAsSquishLog(
      test::readTraffic(*makeHptReader(), log),
      {
          test::squishLine("29", "Nov", "10:00:00", "NET.DEV", "0007", "0000", "0000"),
          test::squishBadLine("30", "Dec", "23:55:02"),
          test::squishLine("31", "Dec", "00:00:03", "NETMAIL", "0001", "0000", "0000"),
          test::squishLine("31", "Dec", "00:00:03", "DUPES", "0003", "0000", "0003"),
          test::squishLine("31", "Dec", "00:00:03", "BAD", "0002", "0000", "0000"),
          test::squishLine("31", "Dec", "00:00:03", "NET.DEV", "0012", "0000", "0000"),
          test::squishLine("31", "Dec", "00:00:03", "LOCAL.SYSOP", "0001", "0000", "0000"),
          test::squishLine("31", "Dec", "00:00:05", "NET.DEV", "0000", "0003", "0000"),
          test::squishLine("31", "Dec", "00:00:05", "A.VERY.LONG.AREA.TAG", "0000", "0004", "0000"),
          test::squishLine("31", "Dec", "00:00:05", "NETMAIL", "0000", "0001", "0000"),
          // 12345 received: what three lines of the fixed columns hold.
          test::squishLine("31", "Dec", "20:15:33", "NET.DEV", "9999", "0000", "0000"),
          test::squishLine("31", "Dec", "20:15:33", "NET.DEV", "2345", "0000", "0000"),
          test::squishLine("31", "Dec", "20:15:33", "NET.DEV", "0001", "0000", "0000"),
          test::squishLine("31", "Dec", "20:20:00", "NET.DEV", "0000", "0002", "0000"),
      },
      {2025, 12, 31},
      {"NET.DEV        Network development", "BAD            Bad mail", "A.VERY.LONG.ARE"});
}

}  // namespace
}  // namespace torva
