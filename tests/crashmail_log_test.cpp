#include "log/crashmail_log.h"

#include <gtest/gtest.h>

#include "bulletin_twins.h"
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
  FixedClock clock({2025, 12, 30});
  test::FakeConsole console;
  ConsoleScreen screen(console, "FidoNet 1:234/567 - ThornNet 9:1/1");
  std::ostringstream out;
  std::ostringstream errors;
  RunDriver driver(clock, screen, out, ErrorChannel{errors, "\n", false});
  EXPECT_EQ(driver.check("\n"), 0);
  const std::string report = out.str();
  for (const char* shown : {
           "Log format\n  format            crashmail (CrashMail II), set on line 8 of torva.cfg\n"
           "  lines used\n    area line                                              3\n"
           "  lines ignored\n    other line                                             1\n"
           "  cannot give       sent netmail (its export lines name no area), counted zero\n",
           "  tosser.log: the tags A.VERY.LONG.AREA.ONE and A.VERY.LONG.AREA.TWO share their first "
           "15 characters",
       }) {
    EXPECT_NE(report.find(shown), std::string::npos) << shown << "\n" << report;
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

}  // namespace
}  // namespace torva
