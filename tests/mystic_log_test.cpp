#include "formats/mystic_log.h"

#include <gtest/gtest.h>

#include "bulletin_twins.h"
#include "foreign_log_support.h"

namespace torva {
namespace {

using Lines = std::vector<std::string>;

Lines mysticTraffic(const Lines& log) {
  return test::describeAll(test::readTraffic(*makeMysticReader(), log));
}

// Two runs of mutil at log level 3: the first across midnight, the second
// ended by the log's end.
const Lines kTwoRuns = {
    "+ Dec 30 2025 23:58 => Startup using mutil.ini",
    "+ Dec 30 2025 23:58 Process: Importing EchoMail",
    "+ Dec 30 2025 23:58 Importing 5386F301.PKT (2:5020/1 to 2:5020/2)",
    "+ Dec 30 2025 23:58     Added Msg #101 to General Chat",
    "+ Dec 30 2025 23:58     Added Msg #44 to FidoNet NET.DEV Discussion",
    "+ Dec 30 2025 23:59     Added Msg #102 to General Chat",
    "!  Dec 30 2025 23:59    This line is not of mutil's layout",
    "! Dec 30 2025 23:59       Duplicate message found in NET.DEV",
    "+ Dec 31 2025 00:01     Added Msg #45 to FidoNet NET.DEV Discussion",
    "! Dec 31 2025 00:01 0A1B2C3D.PKT is not valid PKT",
    "! Dec 31 2025 00:01 0A1B2C3E.PKT does not match an AKA",
    "+ Dec 31 2025 00:02 Results: Total 3 echo 3 net 0 dupe 1",
    "+ Dec 31 2025 20:15 => Startup using mutil.ini",
    "+ Dec 31 2025 20:15     Added Msg #103 to General Chat",
    "+ Dec 31 2025 20:16 Process: Exporting EchoMail",
    "+ Dec 31 2025 20:16     Export #46 to 2:5020/1",
};

TEST(MysticLog, AddedMessagesAreCountedPerBaseAndHandedOverAtTheRunsEnd) {
  EXPECT_EQ(mysticTraffic(kTwoRuns), (Lines{
                                         "30 Dec 2025 23:59    NET.DEV 0/0/1",
                                         "31 Dec 2025 00:01    bad",
                                         "31 Dec 2025 00:01    bad",
                                         "30 Dec 2025 23:59    General Chat 2/0/0",
                                         "31 Dec 2025 00:01    FidoNet NET.DEV 2/0/0",
                                         "31 Dec 2025 20:15    General Chat 1/0/0",
                                     }));
}

// Netmail as mutil_echoimport.pas logs it at level 2: one "Netmail from ...
// to ..." per message, with no Added line; each counts one received under
// NETMAIL, handed over with the run's bases.
TEST(MysticLog, NetmailLinesCountAsReceivedUnderNetmail) {
  const Lines log = {
      "+ Dec 31 2025 20:15 => Startup using mutil.ini",
      "+ Dec 31 2025 20:15       Netmail from John Doe to Sysop",
      "+ Dec 31 2025 20:15       Added Msg #103 to General Chat",
      "+ Dec 31 2025 20:16       Netmail from Areafix to Jane Roe",
      "+ Dec 31 2025 20:16       Netmail from nobody",
  };
  EXPECT_EQ(mysticTraffic(log), (Lines{"31 Dec 2025 20:15    General Chat 1/0/0",
                                       "31 Dec 2025 20:16    NETMAIL 2/0/0"}));
  const auto reader = makeMysticReader();
  test::readTraffic(*reader, log);
  EXPECT_EQ(reader->kinds().used.at("netmail line"), 2u);
  // Netmail alone shows that mutil writes its figures.
  const auto netmailOnly = makeMysticReader();
  test::readTraffic(*netmailOnly, {log[0], log[1]});
  EXPECT_FALSE(hiddenFiguresWarning(&kMysticFormat, netmailOnly->kinds()));
  test::expectSameTallyAsSquishLog(
      test::readTraffic(*makeMysticReader(), log),
      {test::squishLine("31", "Dec", "20:15", "General Chat", "0001", "0000", "0000"),
       test::squishLine("31", "Dec", "20:16", "NETMAIL", "0002", "0000", "0000")},
      {2025, 12, 31}, {"NETMAIL        Netmail", "General Chat   General chatter"});
}

// Mystic names its areas by their base names, which hold spaces: echo.lst
// lists them so, without a warning, whether line 8 names the format or the
// log tells it; in a log of another format such a tag is still a mistake.
TEST(MysticLog, BaseNamesWithSpacesInEchoLstAreNoMistake) {
  const std::string echoList = test::crlf({"General Chat   General chatter", "NET.DEV"});
  const std::string log =
      "+ Dec 31 2025 20:15 => Startup using mutil.ini\r\n"
      "+ Dec 31 2025 20:15       Added Msg #103 to General Chat\r\n";
  for (const char* line8 : {"mystic", ""}) {
    const test::RunOutcome run = test::runOnLog(echoList, log, line8, {2025, 12, 31});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "") << line8;
  }
  const test::RunOutcome squish = test::runOnLog(
      echoList, ": 31 Dec 20:15:33 SQSH    NET.DEV        (Toss=0012)\r\n", "", {2025, 12, 31});
  EXPECT_NE(squish.errors.find("the tag \"General Chat\" has a space in it"), std::string::npos)
      << squish.errors;
}

TEST(MysticLog, NearMissesCountNothing) {
  for (const char* line : {
           "+ Dec 31 2025 20:15 Added Msg #x to General Chat",
           "+ Dec 31 2025 20:15 Added Msg #1 to ",
           "+ Dec 31 2025 20:15:00 Added Msg #1 to General Chat",
           "+ DEC 31 2025 20:15 Added Msg #1 to General Chat",
           "+ Dec 32 2025 20:15 Added Msg #1 to General Chat",
           "+ Dec 31 25 20:15 Added Msg #1 to General Chat",
           "! Dec 31 2025 20:15 Duplicate message found in ",
           "! Dec 31 2025 20:15 is not valid PKT",
       }) {
    EXPECT_EQ(mysticTraffic({line}), Lines{}) << line;
  }
}

TEST(MysticLog, KindsOfLinesAreCounted) {
  const auto reader = makeMysticReader();
  test::readTraffic(*reader, kTwoRuns);
  EXPECT_EQ(reader->kinds().used.at("run start"), 2u);
  EXPECT_EQ(reader->kinds().used.at("added message line"), 5u);
  EXPECT_EQ(reader->kinds().used.at("duplicate line"), 1u);
  EXPECT_EQ(reader->kinds().used.at("bad packet line"), 2u);
  EXPECT_EQ(reader->kinds().ignored.at("other line"), 1u);
}

TEST(MysticLog, RecognisesItsOwnLinesOnly) {
  for (const char* line : {"+ Dec 30 2025 23:58 => Startup using mutil.ini",
                           "! Dec 30 2025 23:59       Duplicate message found in NET.DEV",
                           "+ Jan  5 2026 08:00 Results: Total 3 echo 3 net 0 dupe 1"}) {
    EXPECT_TRUE(looksLikeMysticLine(line)) << line;
  }
  for (const char* line : {"- Dec 30 2025 23:58 => Startup using mutil.ini", "+ Dec 30 2025 23:58",
                           "! 04 Jan 21:05:00 SQSH Bad pwd in packet",
                           "+ 30-Dec-25 20:15:33 CrashMail II 1.7 started successfully!"}) {
    EXPECT_FALSE(looksLikeMysticLine(line)) << line;
  }
}

TEST(MysticLog, CountsAsTheFixedColumnLogOfTheSameTraffic) {
  Lines log = {"+ Nov 30 2025 10:00 => Startup using mutil.ini",
               "+ Nov 30 2025 10:00 Added Msg #9 to General Chat"};
  log.insert(log.end(), kTwoRuns.begin(), kTwoRuns.end());
  test::expectSameTallyAsSquishLog(
      test::readTraffic(*makeMysticReader(), log),
      {
          test::squishLine("30", "Nov", "10:00", "General Chat", "0001", "0000", "0000"),
          test::squishLine("30", "Dec", "23:59", "NET.DEV", "0000", "0000", "0001"),
          test::squishBadLine("31", "Dec", "00:01"),
          test::squishBadLine("31", "Dec", "00:01"),
          test::squishLine("30", "Dec", "23:59", "General Chat", "0002", "0000", "0000"),
          test::squishLine("31", "Dec", "00:01", "FidoNet NET.DEV Discussion", "0002", "0000",
                           "0000"),
          test::squishLine("31", "Dec", "20:15", "General Chat", "0001", "0000", "0000"),
      },
      {2025, 12, 31}, {"General Chat   General chatter", "FidoNet NET.DEVNetwork development"});
}

// Runs that start in one month and go on into another, and what a run's
// Added lines of a month that does not count leave for its later lines.
Lines acrossMonths() {
  Lines log = {
      // Figures shown: a run of October.
      "+ Oct 30 2025 10:00 => Startup using mutil.ini",
      "+ Oct 30 2025 10:00     Added Msg #1 to General Chat",
      // A run of November that goes on into December, through a start
      // without a real date, which starts no run.
      "+ Nov 30 2025 23:58 => Startup using mutil.ini",
      "+ Nov 30 2025 23:58     Added Msg #2 to General Chat\r",
      "+ Nov 30 2025 23:58     Added Msg #3 to NET.DEV",
      "+ Nov 30 2025 23:58       Netmail from John Doe to Sysop",
      "! Nov 30 2025 23:59       Duplicate message found in NET.DEV",
      "+ Nov 32 2025 23:59 => Startup using mutil.ini",
      "+ Nov 31 2025 23:59     Added Msg #4 to General Chat",
      "+ Nov 30 2025 23:59  Added Msg #5 to General Chat",
      "+ Nov 30 2025 23:59     Added Msg #13 to General Chat" + std::string(20000, ' '),
      "+ Dec 01 2025 00:00     Added Msg #6 to General Chat",
      "+ Dec 01 2025 00:00       Netmail from Areafix to Sysop",
      "! Dec 01 2025 00:00 0A1B2C3D.PKT is not valid PKT",
      // A run of December across the year's end.
      "+ Dec 31 2025 23:59 => Startup using mutil.ini",
      "+ Dec 31 2025 23:59     Added Msg #7 to General Chat",
      "+ Dec 31 2025 23:59     Added Msg #8 to NET.DEV",
      "+ Jan 01 2026 00:00     Added Msg #9 to General Chat",
      // A run of January whose stamps go back to December.
      "+ Jan 02 2026 08:00 => Startup using mutil.ini",
      "+ Jan 02 2026 08:00     Added Msg #10 to NET.DEV",
      "+ Dec 02 2025 08:01     Added Msg #11 to NET.DEV",
      "! Dec 02 2025 08:01       Duplicate message found in General Chat",
      "+ Jan 02 2026 08:02     Added Msg #12 to General Chat",
      "+ Jan 02 2026 08:03 Results: Total 3 echo 3 net 0 dupe 1",
      // Two long runs of November, more Added lines than are kept while
      // skimming: the first goes on into December, the second does not.
      "+ Nov 15 2025 08:00 => Startup using mutil.ini",
  };
  for (int n = 0; n < 1200; ++n) {
    log.push_back("+ Nov 15 2025 08:01     Added Msg #" + std::to_string(n) + " to Base " +
                  std::to_string(n % 3));
  }
  log.push_back("+ Dec 03 2025 09:00     Added Msg #1 to Base 1");
  log.push_back("+ Nov 16 2025 08:00 => Startup using mutil.ini");
  for (int n = 0; n < 1200; ++n) {
    log.push_back("+ Nov 16 2025 08:01     Added Msg #" + std::to_string(n) + " to Base " +
                  std::to_string(n % 2));
  }
  return log;
}

// A reader not asked for the kinds of lines skims the runs that start in a
// month that does not count: what counts in each month stays the same.
TEST(MysticLog, RunsOfOtherMonthsSkimmedCountAsWhenReadWhole) {
  const Lines log = acrossMonths();
  EXPECT_EQ(test::expectSameWhenNotAskedForKinds(&kMysticFormat, log, 2025, 12),
            (Lines{
                "01 Dec 2025 00:00    bad",
                "01 Dec 2025 00:00    General Chat 4/0/0",
                "01 Dec 2025 00:00    NETMAIL 2/0/0",
                "31 Dec 2025 23:59    NET.DEV 1/0/0",
                "02 Dec 2025 08:01    General Chat 0/0/1",
                "02 Dec 2025 08:01    NET.DEV 2/0/0",
                "03 Dec 2025 09:00    Base 1 401/0/0",
            }));
  EXPECT_EQ(test::expectSameWhenNotAskedForKinds(&kMysticFormat, log, 2026, 1),
            (Lines{
                "01 Jan 2026 00:00    General Chat 2/0/0",
                "02 Jan 2026 08:02    General Chat 1/0/0",
            }));
  EXPECT_EQ(test::expectSameWhenNotAskedForKinds(&kMysticFormat, log, 2025, 11).size(), 6u);
  EXPECT_EQ(test::expectSameWhenNotAskedForKinds(&kMysticFormat, log, 2024, 12), Lines{});
  // The warning of hidden figures stays as it is: given where mutil ran at
  // log level 1, not where the one Added line is in a run of another month.
  for (const Lines& few : {
           Lines{"+ Nov 30 2025 23:58 => Startup using mutil.ini",
                 "+ Nov 30 2025 23:58 Results: Total 3 echo 3 net 0 dupe 1",
                 "+ Dec 01 2025 10:00 => Startup using mutil.ini"},
           Lines{"+ Nov 30 2025 23:58 => Startup using mutil.ini",
                 "+ Nov 30 2025 23:58     Added Msg #1 to General Chat",
                 "+ Nov 30 2025 23:59 => Startup using mutil.ini"},
       }) {
    test::expectSameWhenNotAskedForKinds(&kMysticFormat, few, 2025, 12);
  }
}

}  // namespace
}  // namespace torva
