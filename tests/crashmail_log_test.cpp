#include "formats/crashmail_log.h"

#include <gtest/gtest.h>

#include "bulletin_twins.h"
#include "driver_rig.h"
#include "foreign_log_support.h"

namespace torva {
namespace {

using Lines = std::vector<std::string>;

Lines crashMailTraffic(const Lines& log) {
  return test::describeAll(test::readTraffic(*makeCrashMailReader(), log));
}

std::string dataFile(const std::string& name) {
  return test::readFile(std::string(TORVA_TEST_DATA) + "/crashmail/" + name);
}

// The logs of the real CrashMail II under both DUPEMODEs against the
// fixed-column log of the same traffic, on each date the feed reaches: the
// same bulletins, with the format named on line 8 and with it detected.
TEST(CrashMailLog, RealLogsGiveTheBulletinsOfTheirFixedColumnTwins) {
  const std::string echoList =
      test::crlf({"NETMAIL        Netmail to the sysop", "BAD            Bad and unknown-area mail",
                  "NET.DEV        Network development", "LOCAL.CHAT     Local chat"});
  const CalendarDate dates[] = {{2025, 12, 31}, {2026, 1, 14}, {2026, 1, 15}, {2027, 1, 15}};
  for (const char* log : {"dupemode-bad.log", "dupemode-kill.log"}) {
    const std::string crashMail = dataFile(log);
    ASSERT_FALSE(crashMail.empty()) << log;
    for (const CalendarDate& today : dates) {
      const std::string twin = dataFile("twin-" + std::to_string(today.year) + ".log");
      for (const char* line8 : {"crashmail", ""}) {
        SCOPED_TRACE(std::string(log) + " on " + std::to_string(today.year) + "-" +
                     std::to_string(today.month) + "-" + std::to_string(today.day) +
                     (*line8 ? ", named" : ", detected"));
        test::expectSameBulletins(echoList, crashMail, line8, twin, today);
      }
    }
  }
}

// One run of each kind of line CrashMail writes around its figures.
const Lines kRun = {
    "- 30-Dec-25 20:15:33 CrashMail II 1.7 started successfully!",
    "^ 30-Dec-25 20:15:33 Tossing 00000001.pkt (0K) from 2:201/200.0 (30-Dec-25 20:15:33) / 4d",
    "! 30-Dec-25 20:15:33 Unknown area NO.SUCH",
    "! 30-Dec-25 20:15:33 Duplicate message in NET.DEV",
    "= 30-Dec-25 20:15:33 Old bad file found in inbound: 00000008.pkt.bad",
    "! 30-Dec-25 20:15:34 Packet header in in/0000000e.pkt is too short",
    "! 30-Dec-25 20:15:34 Renaming in/0000000e.pkt to .bad",
    "= 30-Dec-25 20:15:35 Area NETMAIL -- 1 messages",
    "= 30-Dec-25 20:15:35 Area BAD -- 3 messages",
    "= 30-Dec-25 20:15:35 Area NET.DEV -- 12345 messages (2 dupes)",
    "= 30-Dec-25 20:15:35 Area A.VERY.LONG.AREA.TAG -- 0 messages (1 dupes)",
    "= 30-Dec-25 20:15:35    Total ->     Read messages:      7     Written messages:      3",
    "= 30-Dec-25 20:15:35      Bad ->      Bad messages:      1   Duplicate messages:      3",
    "D 30-Dec-25 23:59:59 Scanning area NET.DEV",
    "= 30-Dec-25 23:59:59 Exporting message #5 from \"Sysop\" to \"All\" in NET.DEV",
    "= 31-Dec-25 00:00:01 Exporting message #3 from \"Sysop\" to \"John in Doe\" at 2:201/200",
    "= 31-Dec-25 00:00:02 Exporting message #2 from \"Sysop\" to \"All\" in DOS.PROG",
    "= 31-Dec-25 00:00:03 Exporting message #6 from \"Sysop\" to \"All\" in NET.DEV",
    "= 31-Dec-25 00:00:03 3 messages exported",
    "- 31-Dec-25 00:00:04 CrashMail end",
};

TEST(CrashMailLog, AreaLinesAtTheBadTotalExportsPerAreaAtTheRunsEnd) {
  EXPECT_EQ(crashMailTraffic(kRun), (Lines{
                                        "30 Dec 2025 20:15:34 bad",
                                        "30 Dec 2025 20:15:35 NETMAIL 1/0/0",
                                        "30 Dec 2025 20:15:35 BAD 1/0/0",
                                        "30 Dec 2025 20:15:35 NET.DEV 12345/0/2",
                                        "30 Dec 2025 20:15:35 A.VERY.LONG.ARE 0/0/1",
                                        "31 Dec 2025 00:00:02 DOS.PROG 0/1/0",
                                        "31 Dec 2025 00:00:03 NET.DEV 0/2/0",
                                    }));
}

// A run ends at "CrashMail end", at the next start or at the log's end; a
// run without its "Bad messages:" line keeps BAD's own count.
TEST(CrashMailLog, RunsEndAtTheirEndTheNextStartOrTheLogsEnd) {
  const Lines log = {
      "- 14-Jan-26 19:45:10 CrashMail II 1.7 started successfully!",
      "= 14-Jan-26 19:45:10 Exporting message #9 from \"Sysop\" to \"All\" in NET.DEV",
      "- 15-Jan-26 21:00:00 CrashMail II 1.7 started successfully!",
      "= 15-Jan-26 21:00:00 Area BAD -- 2 messages",
      "= 15-Jan-26 21:00:01 Exporting message #5 from \"Sysop\" to \"All\" in LOCAL.CHAT",
  };
  EXPECT_EQ(crashMailTraffic(log), (Lines{
                                       "14 Jan 2026 19:45:10 NET.DEV 0/1/0",
                                       "15 Jan 2026 21:00:00 BAD 2/0/0",
                                       "15 Jan 2026 21:00:01 LOCAL.CHAT 0/1/0",
                                   }));
}

// --check names the format and how it was chosen, counts the lines by kind
// and warns of tags that the bulletins can not tell apart.
TEST(CrashMailLog, CheckReportsTheFormatAndItsLines) {
  test::TempDir dir;
  dir.write("echo.lst", test::crlf({"NET.DEV        Network development"}));
  dir.write("torva.cfg",
            test::crlf({"Y", "", "tosser.log", "daily.ans", "monthly.ans", "", "", "crashmail"}));
  dir.write("tosser.log",
            "= 30-Dec-25 20:15:35 Area A.VERY.LONG.AREA.ONE -- 1 messages\n"
            "= 30-Dec-25 20:15:35 Area A.VERY.LONG.AREA.TWO -- 1 messages\n"
            "= 30-Dec-25 20:15:35 Area NET.DEV -- 1 messages\n"
            "^ 30-Dec-25 20:15:35 Scanning for orphan files\n");
  test::DriverRig rig;
  EXPECT_EQ(rig.check({2025, 12, 30}), 0);
  const std::string report = rig.out.str();
  for (const char* shown : {
           "Log format\n  format            crashmail (CrashMail II), set on line 8 of torva.cfg\n"
           "  lines used\n    area line                                              3\n"
           "  lines ignored\n    other line                                             1\n"
           "  cannot give       sent netmail (its export lines name no area) and echomail "
           "forwarded to other nodes while tossing (CrashMail logs the packets it sends, not their "
           "messages), counted zero\n",
           "  tosser.log: the tags A.VERY.LONG.AREA.ONE and A.VERY.LONG.AREA.TWO share their first "
           "15 characters",
       }) {
    EXPECT_NE(report.find(shown), std::string::npos) << shown << "\n" << report;
  }
}

// scan.c writes the run's exports as "1 message exported" for one and "N
// messages exported" for more: both are the total, and at LOGLEVEL 3, with no
// export line, both tell that the sent mail is hidden.
TEST(CrashMailLog, TheExportedTotalIsOneKindInTheSingularAndThePlural) {
  for (const char* total : {"1 message exported", "3 messages exported"}) {
    const auto reader = makeCrashMailReader();
    test::readTraffic(*reader, {"- 30-Dec-25 20:15:30 CrashMail II 1.7 started successfully!",
                                "= 30-Dec-25 20:15:33 Area NET.DEV -- 4 messages",
                                std::string("- 30-Dec-25 20:16:02 ") + total,
                                "- 30-Dec-25 20:16:06 CrashMail end"});
    EXPECT_EQ(reader->kinds().ignored.at("messages exported total"), 1u) << total;
    const auto hidden = hiddenFiguresWarning(&kCrashMailFormat, reader->kinds());
    ASSERT_TRUE(hidden) << total;
    EXPECT_NE(hidden->find("LOGLEVEL 4"), std::string::npos) << *hidden;
  }
}

TEST(CrashMailLog, NearMissesCountNothing) {
  for (const char* line : {
           "= 30-Dec-25 20:15:35 Area NET.DEV -- x messages",
           "= 30-Dec-25 20:15:35 Area NET.DEV -- 4 messages (1 dupe)",
           "= 30-Dec-25 20:15:35 Area NET DEV -- 4 messages",
           "= 31-Feb-25 20:15:35 Area NET.DEV -- 4 messages",
           "= 30-Dec-25 24:15:35 Area NET.DEV -- 4 messages",
           "= 30 Dec 25 20:15:35 Area NET.DEV -- 4 messages",
           "! 30-Dec-25 20:15:34 Renaming in/0000000e.pkt to .sec",
           "! 04 Jan 21:05:00 SQSH Bad pwd in packet",
           ": 04 Jan 20:15:33 SQSH    NET.DEV        (Toss=0012  Sent=0003  Dupe=0001)",
       }) {
    EXPECT_EQ(crashMailTraffic({line}), Lines{}) << line;
  }
}

TEST(CrashMailLog, RecognisesItsOwnLinesOnly) {
  EXPECT_TRUE(
      looksLikeCrashMailLine("- 30-Dec-25 20:15:33 CrashMail II 1.7 started successfully!"));
  EXPECT_TRUE(looksLikeCrashMailLine("! 30-Dec-25 20:15:33 Wrong password\r"));
  EXPECT_FALSE(looksLikeCrashMailLine("x 30-Dec-25 20:15:33 Wrong password"));
  EXPECT_FALSE(looksLikeCrashMailLine("! 30-Dec-25 20:15:33 "));
  EXPECT_FALSE(looksLikeCrashMailLine("! 04 Jan 21:05:00 SQSH Bad pwd in packet"));
}

std::string exportLine(std::string_view stamp, int number, std::string_view tag) {
  return "= " + std::string(stamp) + " Exporting message #" + std::to_string(number) +
         " from \"Sysop\" to \"All\" in " + std::string(tag);
}

// Runs that start in one month and go on into another, and what a run's
// exports of a month that does not count leave for its later ones.
Lines acrossMonths() {
  Lines log = {
      // Figures shown: a run of October.
      "- 30-Oct-25 10:00:00 CrashMail II 1.7 started successfully!",
      "= 30-Oct-25 10:00:01 Area NET.DEV -- 2 messages",
      exportLine("30-Oct-25 10:00:02", 1, "NET.DEV"),
      "- 30-Oct-25 10:00:03 CrashMail end",
      // A run of November whose exports go on into December.
      "- 30-Nov-25 23:59:50 CrashMail II 1.7 started successfully!",
      "= 30-Nov-25 23:59:51 Area NET.DEV -- 3 messages (1 dupes)",
      "= 30-Nov-25 23:59:51 Area BAD -- 4 messages",
      "! 30-Nov-25 23:59:52 Renaming in/0000000e.pkt to .bad",
      "= 30-Nov-25 23:59:53      Bad ->      Bad messages:      1   Duplicate messages:      3",
      exportLine("30-Nov-25 23:59:58", 2, "NET.DEV") + "\r",
      exportLine("30-Nov-25 23:59:58", 3, "DOS.PROG"),
      "= 30-Nov-25 23:59:58 Exporting message #4 from \"" + std::string(20000, 'x') +
          "\" to \"All\" in NET.DEV",
      exportLine("31-Nov-25 23:59:59", 4, "DOS.PROG"),
      exportLine("01-Dec-25 00:00:01", 5, "NET.DEV"),
      "- 01-Dec-25 00:00:02 CrashMail end",
      // A run started in November whose areas fall in December, ended by
      // the next start.
      "- 30-Nov-25 23:59:59 CrashMail II 1.7 started successfully!",
      "= 31-Nov-25 00:00:09 Area NET.DEV -- 9 messages",
      "= 01-Dec-25 00:00:10 Area LOCAL.CHAT -- 5 messages",
      "= 01-Dec-25 00:00:10 Area BAD -- 2 messages",
      "= 01-Dec-25 00:00:11      Bad ->      Bad messages:      1   Duplicate messages:      1",
      "! 01-Dec-25 00:00:12 Renaming in/0000000f.pkt to .bad",
      // A run of December across the year's end.
      "- 31-Dec-25 23:59:59 CrashMail II 1.7 started successfully!",
      exportLine("31-Dec-25 23:59:59", 6, "NET.DEV"),
      "= 01-Jan-26 00:00:00 Area NET.DEV -- 1 messages",
      exportLine("01-Jan-26 00:00:01", 7, "NET.DEV"),
      "- 01-Jan-26 00:00:02 CrashMail end",
      // A run of January whose stamps go back to December: an export of
      // December between two of January.
      "- 02-Jan-26 08:00:00 CrashMail II 1.7 started successfully!",
      "= 02-Dec-25 08:00:01 Area DOS.PROG -- 7 messages",
      "= 02-Jan-26 08:00:02      Bad ->      Bad messages:      0   Duplicate messages:      0",
      exportLine("02-Jan-26 08:00:03", 8, "LOCAL.CHAT"),
      exportLine("02-Dec-25 08:00:04", 9, "LOCAL.CHAT"),
      exportLine("02-Jan-26 08:00:05", 10, "LOCAL.CHAT"),
      exportLine("02-Dec-25 08:00:06", 11, "DOS.PROG"),
      "- 02-Jan-26 08:00:07 CrashMail end",
      // A run of January with an export of December before the last of
      // the same area, of January.
      "- 05-Jan-26 08:00:00 CrashMail II 1.7 started successfully!",
      exportLine("05-Dec-25 08:00:01", 12, "LOCAL.CHAT"),
      exportLine("05-Jan-26 08:00:02", 13, "LOCAL.CHAT"),
      "- 05-Jan-26 08:00:03 CrashMail end",
      // Two long runs of November, more exports than are kept while
      // skimming: the first goes on into December, the second does not.
      "- 15-Nov-25 08:00:00 CrashMail II 1.7 started successfully!",
  };
  for (int n = 0; n < 600; ++n) {
    log.push_back(exportLine("15-Nov-25 08:00:01", n, "AREA." + std::to_string(n % 3)));
  }
  log.push_back(exportLine("03-Dec-25 09:00:00", 1, "AREA.1"));
  log.push_back("- 16-Nov-25 08:00:00 CrashMail II 1.7 started successfully!");
  for (int n = 0; n < 600; ++n) {
    log.push_back(exportLine("16-Nov-25 08:00:01", n, "AREA." + std::to_string(n % 2)));
  }
  return log;
}

// A reader not asked for the kinds of lines skims the runs that start or
// end in a month that does not count: what counts in each month stays the
// same.
TEST(CrashMailLog, RunsOfOtherMonthsSkimmedCountAsWhenReadWhole) {
  const Lines log = acrossMonths();
  EXPECT_EQ(test::expectSameWhenNotAskedForKinds(&kCrashMailFormat, log, 2025, 12),
            (Lines{
                "01 Dec 2025 00:00:01 NET.DEV 0/3/0",
                "01 Dec 2025 00:00:10 LOCAL.CHAT 5/0/0",
                "01 Dec 2025 00:00:10 BAD 1/0/0",
                "01 Dec 2025 00:00:12 bad",
                "02 Dec 2025 08:00:01 DOS.PROG 7/0/0",
                "02 Dec 2025 08:00:06 DOS.PROG 0/1/0",
                "03 Dec 2025 09:00:00 AREA.1 0/201/0",
            }));
  EXPECT_EQ(test::expectSameWhenNotAskedForKinds(&kCrashMailFormat, log, 2026, 1),
            (Lines{
                "01 Jan 2026 00:00:00 NET.DEV 1/0/0",
                "01 Jan 2026 00:00:01 NET.DEV 0/2/0",
                "02 Jan 2026 08:00:05 LOCAL.CHAT 0/3/0",
                "05 Jan 2026 08:00:02 LOCAL.CHAT 0/2/0",
            }));
  EXPECT_EQ(test::expectSameWhenNotAskedForKinds(&kCrashMailFormat, log, 2025, 11).size(), 8u);
  EXPECT_EQ(test::expectSameWhenNotAskedForKinds(&kCrashMailFormat, log, 2024, 12), Lines{});
  // The warnings of hidden figures stay as they are: of exports without
  // export lines (LOGLEVEL 3), not where the first export line is in a run
  // of another month.
  for (const Lines& few : {
           Lines{"- 30-Nov-25 10:00:00 CrashMail II 1.7 started successfully!",
                 "= 30-Nov-25 10:00:01 Area NET.DEV -- 2 messages",
                 "- 30-Nov-25 10:00:02 CrashMail end",
                 "- 30-Nov-25 11:00:00 CrashMail II 1.7 started successfully!",
                 "- 30-Nov-25 11:00:01 3 messages exported", "- 30-Nov-25 11:00:02 CrashMail end"},
           Lines{"- 30-Nov-25 10:00:00 CrashMail II 1.7 started successfully!",
                 "= 30-Nov-25 10:00:01 Area NET.DEV -- 2 messages",
                 "- 30-Nov-25 10:00:02 CrashMail end",
                 "- 30-Nov-25 11:00:00 CrashMail II 1.7 started successfully!",
                 exportLine("30-Nov-25 11:00:01", 1, "NET.DEV"),
                 "- 30-Nov-25 11:00:01 1 messages exported", "- 30-Nov-25 11:00:02 CrashMail end"},
       }) {
    test::expectSameWhenNotAskedForKinds(&kCrashMailFormat, few, 2025, 12);
  }
}

}  // namespace
}  // namespace torva
